/*
 * Tests how module frames are created, placed, wired to data and destroyed, using a fake shell and
 * a fake data manager. The fakes and TestFrame append to the shared Trace list, so a test can
 * check the order of their calls. Before each test, init clears that state, installs both fakes
 * into the global ModuleManager and DataManager and sets the skin; cleanup removes them and the
 * text translator. TestFrame builds its controls in its constructor, while TDeferredFrame builds
 * them only at its first showing or use, with a listener that counts entries meanwhile. One test
 * swaps in the real web interface client.
 */
#include "dxControlsSkinHelper.h"
#include "nukFakeModuleManager.h"
#include "nukModuleTabletFrame.h"
#include "nukWebInterfaceClient.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// Shared by every test; init clears it, and tests compare it whole, so any extra entry fails them.
QStringList Trace;

// The shell's side: records what frames ask of it, registrations also in
// the order of the other calls.
class FakeModuleManager : public TnukFakeModuleManager
{
public:
    // Logs before handing over to the base, which keeps the Modules list and the registration
    // counts that the tests read.
    void RegisterModule(InukModule *aModule) override
    {
        Trace << QStringLiteral("register");
        TnukFakeModuleManager::RegisterModule(aModule);
    }
    void UnregisterModule(InukModule *aModule) override
    {
        Trace << QStringLiteral("unregister");
        TnukFakeModuleManager::UnregisterModule(aModule);
    }
};

// The data manager's side: keeps subscribers and delivers, as the real one
// does, only to those that answer they are selected.
class FakeDataManager : public InukDataManager
{
public:
    // Kept in subscription order; unsubscribing removes every copy of the pointer.
    QList<InukWebInterfaceSignals *> Subscribers;

    void subscribeToSignals(InukWebInterfaceSignals *aSubscriber) override
    {
        Trace << QStringLiteral("subscribe");
        Subscribers << aSubscriber;
    }
    void unsubscribeToSignals(InukWebInterfaceSignals *aSubscriber) override
    {
        Trace << QStringLiteral("unsubscribe");
        Subscribers.removeAll(aSubscriber);
    }
    // Iterates over a copy, so a subscriber that unsubscribes inside its callback cannot disturb
    // the loop. Selection is asked at delivery time, so the same subscriber can be skipped on one
    // call and served on the next.
    void Deliver(TwisItemType aKind, int anID = 0)
    {
        const auto subscribers = Subscribers;
        for (InukWebInterfaceSignals *s : subscribers) {
            if (s->WebInterfaceIsSelected())
                s->WebInterfaceSignalChanged(this, aKind, anID);
        }
    }

    // The rest do nothing and return empty or null; only subscription and Deliver have any effect
    // in these tests.
    void DoSystemStateReset() override {}
    void DoGetPreparedExercises() override {}
    void DoGetPlayers(int) override {}
    void DoGetPlayerPicture(int) override {}
    void DoStartRecording(int, int) override {}
    void DoStopRecording() override {}
    void DoStartExercise(const QString &, TDateTime, const QString &) override {}
    void DoStopExercise(TDateTime, const QString &) override {}
    void DoSetExerciseRemark(const QString &, const QString &) override {}
    void DoAddMarker(const QString &, TDateTime, const QString &, int) override {}
    void DoPingServer(const TnukAvailableServer *, TnukPingResult) override {}
    void DoPing() override {}
    void DoChangeEventTimestamp(const QString &, int) override {}
    void DoFollowAthletes(const QString &, const QString &) override {}
    void DoAddExercise(int, const QString &) override {}
    void AskNotForData() override {}
    void AskForState() override {}
    void DoGetState() override {}
    void AskForPositions() override {}
    void DoGetPositions() override {}
    void AskForSpeedAndHeartbeat() override {}
    void DoGetSpeedAndHeartbeat() override {}
    void AskForExerciseInfo(bool) override {}
    void DoGetExerciseInfo() override {}
    void DoGetExerciseInfoOnly() override {}
    void DoGetEvents() override {}
    void DoSetPanTiltZoomSpeed(const QString &, int, int, int) override {}
    void DoSetCameraPreset(const QString &, const QString &) override {}
    void DoSetTransponderState(int, bool) override {}
    void DoGetHeatmap() override {}
    void DoSaveHeatmap() override {}
    void DoGetPitchEvents() override {}
    void DoSetPitchEvent(int, bool, bool, bool) override {}
    void DoAddPitchEvent(const QString &, int, int, bool, bool, bool) override {}
    void DoSavePitchEvents() override {}
    void ProcessNow() override {}
    QString GetDataSetGUID() const override { return {}; }
    TnukDataSetInfo *GetDataSetInfo() const override { return nullptr; }
    TnukEventInfo *GetEventInfo() const override { return nullptr; }
    QString GetLastError() const override { return {}; }
    QString GetLastMessage() const override { return {}; }
    TnukPreparationInfo *GetPreparations() const override { return nullptr; }
    int GetPreparationID() const override { return 0; }
    TnukPreparedExerciseInfo *GetPreparedExerciseInfo() const override { return nullptr; }
    TnukSpeedAndHeartbeatInfo *GetSpeedAndHeartbeatInfo() const override { return nullptr; }
    TnukStateObject *GetSystemState() const override { return nullptr; }
    TnukExerciseNames *GetExerciseNames() const override { return nullptr; }
    TnukPositionsInfo *GetPositions() const override { return nullptr; }
    TnukPlayers *GetPlayers() const override { return nullptr; }
    TnukPitchRepairHeatmap *GetHeatmap() const override { return nullptr; }
    TnukPitchRepairEvents *GetPitchEvents() const override { return nullptr; }
    TnukPitchRepairLiveStreams *GetPitchLiveStreams() const override { return nullptr; }
    void SetLastError(const QString &) override {}
    void SetDataSetGUID(const QString &) override {}
    void SetPreparationID(int) override {}
};

// A frame with a label, an editable field, a read-only field, a spin box and a button, enough to
// check skin, translation and touch keyboard handling. Its controls exist as soon as the
// constructor ends, before the creation sequence runs.
class TestFrame : public TnukTableModuleFrame
{
public:
    explicit TestFrame(QWidget *anOwner, bool aDoNotRegister = false)
        : TnukTableModuleFrame(anOwner)
        , FNoRegister(aDoNotRegister)
    {
        // Parented to the frame, so the controls fill it and the whole set is reachable from it.
        auto *layout = new QVBoxLayout(this);
        lblCaption = new QLabel(QStringLiteral("Athlete"), this);
        edtName = new QLineEdit(this);
        edtReadOnly = new QLineEdit(this);
        edtReadOnly->setReadOnly(true);
        edtPort = new QSpinBox(this);
        btnOK = new QPushButton(QStringLiteral("Start"), this);
        for (QWidget *w : {static_cast<QWidget *>(lblCaption), static_cast<QWidget *>(edtName),
                           static_cast<QWidget *>(edtReadOnly), static_cast<QWidget *>(edtPort),
                           static_cast<QWidget *>(btnOK)})
            layout->addWidget(w);
    }

    // Logs Creating() as a number; creationOrderAndLifetime expects 1, showing that the hook runs
    // while the creation flag is still set.
    void DoCreateModule() override
    {
        Trace << QStringLiteral("DoCreateModule creating=%1").arg(Creating());
    }
    // Logs the skin already on the frame when asked, which shows the skin is applied before the
    // registration question is put.
    bool GetDoNotRegister() override
    {
        Trace << QStringLiteral("GetDoNotRegister skin=%1")
                     .arg(property(TdxControlsSkinHelper::SkinNameProperty).toString());
        return FNoRegister;
    }
    // Takes every item type that arrives; filtering by selection is left to the data manager.
    void WebInterfaceSignalChanged(const void *, TwisItemType anItemType, int) override
    {
        Received << anItemType;
    }
    // Counts first, then optionally re-enters or throws. With Reenter set, one DoUpdateModule must
    // still leave Updates at 1, because the nested call is refused; a throw still counts the
    // update.
    void updateModule() override
    {
        ++Updates;
        if (Reenter)
            DoUpdateModule();
        if (Throw)
            throw std::runtime_error("update failed");
    }

    QList<TwisItemType> Received;
    int Updates = 0;
    bool Reenter = false;
    bool Throw = false;
    QLabel *lblCaption;
    QLineEdit *edtName;
    QLineEdit *edtReadOnly;
    QSpinBox *edtPort;
    QPushButton *btnOK;

private:
    // Handed back by GetDoNotRegister; true skips registration with the module manager.
    bool FNoRegister;
};

// A page that builds its controls at its first showing, with a listener of
// the data manager set up at creation: it counts the held entries also while
// never shown, and its label shows the count once there is one.
class TDeferredFrame : public TnukTableModuleFrame
{
public:
    // A separate subscriber that always answers selected, so the page keeps its held count while
    // never selected or shown. Only witHeldEntries reaches the frame.
    class TListener : public InukWebInterfaceSignals
    {
    public:
        explicit TListener(TDeferredFrame *aFrame)
            : FFrame(aFrame)
        {}
        void WebInterfaceSignalChanged(const void *, TwisItemType anItemType, int) override
        {
            if (anItemType == witHeldEntries)
                FFrame->HeldEntriesChanged();
        }
        bool WebInterfaceIsSelected() override { return true; }

    private:
        TDeferredFrame *FFrame;
    };

    // The build closure runs once, at first showing or first EnsureBuilt; Builds counts its runs.
    // It ends with ShowHeld so that a count gathered before the build shows at once.
    explicit TDeferredFrame(QWidget *anOwner)
        : TnukTableModuleFrame(anOwner)
        , FListener(this)
    {
        DeferBuild([this] {
            ++Builds;
            auto *layout = new QVBoxLayout(this);
            lblHeld = new QLabel(QStringLiteral("Athlete"), this);
            edtName = new QLineEdit(this);
            layout->addWidget(lblHeld);
            layout->addWidget(edtName);
            ShowHeld();
        });
    }
    // Shuts down here, while FListener still exists, so the data manager drops the listener before
    // it is destroyed.
    ~TDeferredFrame() override { ShutdownModule(); }

    // Base initialisation first, then the listener; deferredBuildAtFirstShowing therefore counts
    // two subscribers, the frame and its listener. Without a DataManager no listener is
    // subscribed.
    void InitialiseModule() override
    {
        TnukTableModuleFrame::InitialiseModule();
        if (DataManager)
            DataManager->subscribeToSignals(&FListener);
    }
    // Unsubscribes the listener before the base shutdown, the reverse of InitialiseModule.
    void ShutdownModule() override
    {
        if (DataManager)
            DataManager->unsubscribeToSignals(&FListener);
        TnukTableModuleFrame::ShutdownModule();
    }

    // EnsureBuilt builds the controls on the first call, so the label returned is never null;
    // later calls do not rebuild.
    QLabel *HeldLabel() const
    {
        EnsureBuilt();
        return lblHeld;
    }
    // Always counts, but touches the label only once built, since lblHeld is null until then. Two
    // deliveries before showing leave FHeld at 2; the build shows "2 held", and a third delivery
    // shows "3 held".
    void HeldEntriesChanged()
    {
        ++FHeld;
        if (Built())
            ShowHeld();
    }

    int Builds = 0;
    QLabel *lblHeld = nullptr;
    QLineEdit *edtName = nullptr;

private:
    // At zero the label keeps its translated caption, which is why the build test still reads
    // "Sportler".
    void ShowHeld()
    {
        if (FHeld > 0)
            lblHeld->setText(QStringLiteral("%1 held").arg(FHeld));
    }

    TListener FListener;
    // Count of witHeldEntries deliveries since creation, kept outside the controls so it survives
    // until the build.
    int FHeld = 0;
};

} // namespace

// FManager lives as long as the test object and is reset per test. FData does not own its object:
// it points into DataManager and is stale once that is reset or replaced.
class TestModuleFrames : public QObject
{
    Q_OBJECT

    FakeModuleManager FManager;
    FakeDataManager *FData = nullptr;

private Q_SLOTS:
    // ModuleManager holds a plain pointer to FManager, while DataManager takes ownership of the
    // fake. The Metropolis skin is what the tests expect to find on controls.
    void init()
    {
        Trace.clear();
        FManager.Reset();
        ModuleManager.store(&FManager);
        auto data = std::make_unique<FakeDataManager>();
        FData = data.get();
        DataManager = std::move(data);
        RootLookAndFeel().SetSkinName(QStringLiteral("Metropolis"));
    }

    // Drops the translator so it cannot leak into the next test's texts.
    void cleanup()
    {
        DataManager.reset();
        ModuleManager.store(nullptr);
        TnukBaseModuleFrame::SetTextTranslator({});
    }

    // The sequence runs with the derived overrides in place, in the order:
    // hook, skin, registration, then the subscription.
    void creationOrderAndLifetime()
    {
        // No owner and no parent, so the frame is a top-level widget the test deletes itself.
        auto *frame = CreateModuleFrame<TestFrame>(nullptr, nullptr);
        QCOMPARE(Trace, QStringList({QStringLiteral("DoCreateModule creating=1"),
                                     QStringLiteral("GetDoNotRegister skin=Metropolis"),
                                     QStringLiteral("register"), QStringLiteral("subscribe")}));
        QVERIFY(!frame->Creating());
        QVERIFY(!frame->DoNotRegister());
        QCOMPARE(FManager.Modules, QList<InukModule *>({frame}));
        // The frame must be reachable as InukModule through qobject_cast, the way a caller holding
        // only a QObject would look for it.
        QCOMPARE(qobject_cast<InukModule *>(frame), static_cast<InukModule *>(frame));
        QCOMPARE(frame->getGUI(), frame);
        QCOMPARE(frame->btnOK->property(TdxControlsSkinHelper::SkinNameProperty).toString(),
                 QStringLiteral("Metropolis"));
        Trace.clear();
        // Destruction unsubscribes before it unregisters, the reverse of creation.
        delete frame;
        QCOMPARE(Trace, QStringList({QStringLiteral("unsubscribe"), QStringLiteral("unregister")}));
        QVERIFY(FManager.Modules.isEmpty());
        QVERIFY(FData->Subscribers.isEmpty());
    }

    void doNotRegisterStillSubscribes()
    {
        // The extra true reaches FNoRegister: no registration and no unregistration, yet
        // subscription and unsubscription still happen.
        auto *frame = CreateModuleFrame<TestFrame>(nullptr, nullptr, true);
        QVERIFY(frame->DoNotRegister());
        QCOMPARE(FManager.Registrations, 0);
        QCOMPARE(FData->Subscribers.size(), 1);
        delete frame;
        QCOMPARE(FManager.Unregistrations, 0);
        QVERIFY(FData->Subscribers.isEmpty());
    }

    void frameIsOwnedByItsPage()
    {
        auto page = std::make_unique<QWidget>();
        // The frame is not kept; deleting the page must destroy it and undo its registration and
        // subscription.
        CreateModuleFrame<TestFrame>(page.get(), page.get());
        QCOMPARE(FManager.Modules.size(), 1);
        page.reset();
        QVERIFY(FManager.Modules.isEmpty());
        QVERIFY(FData->Subscribers.isEmpty());
    }

    void signalsOnlyWhileSelected()
    {
        std::unique_ptr<TestFrame> frame(CreateModuleFrame<TestFrame>(nullptr, nullptr));
        // A new frame is not selected, so this delivery is dropped.
        FData->Deliver(witSystemState);
        QVERIFY(frame->Received.isEmpty());
        frame->signalModuleSelect(nullptr);
        QVERIFY(frame->Selected());
        QVERIFY(frame->WebInterfaceIsSelected());
        FData->Deliver(witExerciseInfo);
        FData->Deliver(witHeatmap);
        frame->signalModuleUnselect(nullptr);
        // After unselecting, this delivery is dropped, so only the two between select and unselect
        // remain.
        FData->Deliver(witPitchEvents);
        QCOMPARE(frame->Received, QList<TwisItemType>({witExerciseInfo, witHeatmap}));
        QVERIFY(!frame->WebInterfaceIsSelected());
    }

    void placedIntoItsParent()
    {
        QWidget owner;
        QWidget page;
        page.resize(400, 300);
        // The owner and the parent differ: OldParent keeps the owner while the frame sits in the
        // page.
        auto *frame = CreateModuleFrame<TestFrame>(&owner, &page);
        QCOMPARE(frame->OldParent(), &owner);
        QCOMPARE(frame->parentWidget(), &page);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Polled, since the frame reaches the page's size only once layout runs in the event loop.
        QTRY_COMPARE(frame->geometry(), page.rect());
        // Without a parent the frame stays where it is and is not laid out.
        auto *loose = CreateModuleFrame<TestFrame>(&owner, nullptr);
        QCOMPARE(loose->parentWidget(), &owner);
        QCOMPARE(loose->OldParent(), &owner);
        QVERIFY(!owner.layout());
    }

    void updateModuleIsNotReentered()
    {
        std::unique_ptr<TestFrame> frame(CreateModuleFrame<TestFrame>(nullptr, nullptr));
        frame->Reenter = true;
        // The nested update from inside updateModule is refused, so one call counts one update.
        frame->DoUpdateModule();
        QCOMPARE(frame->Updates, 1);
        // A failing update leaves the guard open for the next one.
        frame->Throw = true;
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, frame->DoUpdateModule());
        frame->Throw = false;
        frame->DoUpdateModule();
        // One from the re-entered call, one from the throwing call and one from this call, making
        // 3; the last shows the guard was reset after the throw.
        QCOMPARE(frame->Updates, 3);
    }

    void textsAreTranslatedOnCreation()
    {
        // Only "Athlete" changes; "Start" passes through unchanged.
        TnukBaseModuleFrame::SetTextTranslator([](const QString &t) {
            return t == QStringLiteral("Athlete") ? QStringLiteral("Sportler") : t;
        });
        std::unique_ptr<TestFrame> frame(CreateModuleFrame<TestFrame>(nullptr, nullptr));
        QCOMPARE(frame->lblCaption->text(), QStringLiteral("Sportler"));
        QCOMPARE(frame->btnOK->text(), QStringLiteral("Start"));
    }

    // Entering an edit field brings up the touch keyboard and leaving it takes
    // it away; read-only fields and buttons do neither. Entering the frame
    // tells the module manager.
    void editFieldsDriveTheTouchKeyboard()
    {
        QWidget window;
        auto *outside = new QPushButton(QStringLiteral("outside"), &window);
        // window.layout() is used right after, so placing a frame into a parent gives that parent
        // a layout.
        auto *frame = CreateModuleFrame<TestFrame>(&window, &window);
        window.layout()->addWidget(outside);
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        // Focus starts outside the frame, so moving into edtName is a real entry into the frame.
        outside->setFocus();
        QTRY_VERIFY(outside->hasFocus());
        const int entered = FManager.Entered;
        frame->edtName->setFocus();
        QTRY_COMPARE(FManager.Keyboard, QList<bool>({true}));
        QVERIFY(FManager.Entered > entered);
        frame->edtPort->setFocus();
        // Moving from one field to another hides and shows again; the spin box counts as an edit
        // field.
        QTRY_COMPARE(FManager.Keyboard, QList<bool>({true, false, true}));
        frame->edtReadOnly->setFocus();
        // A read-only field hides the keyboard without showing it again.
        QTRY_COMPARE(FManager.Keyboard, QList<bool>({true, false, true, false}));
        frame->btnOK->setFocus();
        QTRY_VERIFY(frame->btnOK->hasFocus());
        // The button leaves the keyboard list untouched at four entries.
        QCOMPARE(FManager.Keyboard.size(), 4);
    }

    // With the real data manager: a frame takes its signals while selected
    // and is out of the subscriber list once it is gone.
    void realDataManager()
    {
        // The real client takes DataManager's place; FData is stale from here and is not used.
        DataManager.reset();
        CreateWebInterfaceClient();
        QVERIFY(DataManager);
        auto *frame = CreateModuleFrame<TestFrame>(nullptr, nullptr);
        DataManager->DoSystemStateReset();
        // The real manager delivers through the event loop, so the test waits before checking
        // nothing arrived.
        QTest::qWait(50);
        QVERIFY(frame->Received.isEmpty());
        frame->signalModuleSelect(nullptr);
        DataManager->DoSystemStateReset();
        // The reset reports the emptied system state and positions.
        QTRY_COMPARE(frame->Received, QList<TwisItemType>({witSystemState, witPlayerData}));
        frame->signalModuleUnselect(nullptr);
        DataManager->DoSystemStateReset();
        QTest::qWait(50);
        QCOMPARE(frame->Received.size(), 2);
        // Selected again before deletion, so a delivery after deletion would reach the frame if it
        // were still subscribed.
        frame->signalModuleSelect(nullptr);
        delete frame;
        DataManager->DoSystemStateReset();
        QTest::qWait(50);
        DataManager.reset();
    }

    // A page built at its first showing is registered and subscribed from
    // its creation, like any other; at the build its controls get the skin,
    // the translation and the touch keyboard, and the shell hears of it once.
    void deferredBuildAtFirstShowing()
    {
        TnukBaseModuleFrame::SetTextTranslator([](const QString &aText) {
            return aText == "Athlete" ? QStringLiteral("Sportler") : aText;
        });
        QWidget page;
        auto *frame = CreateModuleFrame<TDeferredFrame>(&page, &page);
        // Spies from before showing so that every ControlsBuilt emission is counted.
        QSignalSpy built(frame, &TnukBaseModuleFrame::ControlsBuilt);
        QVERIFY(!frame->Built());
        QCOMPARE(frame->Builds, 0);
        QVERIFY(!frame->lblHeld);
        QCOMPARE(FManager.Modules, QList<InukModule *>({frame}));
        QCOMPARE(FData->Subscribers.size(), 2);

        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QVERIFY(frame->Built());
        QCOMPARE(frame->Builds, 1);
        QCOMPARE(built.count(), 1);
        QVERIFY(frame->lblHeld->isVisible());
        QVERIFY(frame->edtName->isVisible());
        // FHeld is 0, so ShowHeld leaves the translated caption in place.
        QCOMPARE(frame->lblHeld->text(), QStringLiteral("Sportler"));
        QCOMPARE(frame->edtName->property(TdxControlsSkinHelper::SkinNameProperty).toString(),
                 QStringLiteral("Metropolis"));
        // Bound to the touch keyboard as the creation binds the fields.
        QVERIFY(frame->edtName->property("nukOnScreenKeyboard").toBool());

        page.hide();
        // A second showing must not run the build closure or emit ControlsBuilt again.
        page.show();
        QCOMPARE(frame->Builds, 1);
        QCOMPARE(built.count(), 1);
    }

    // Used before it was ever shown, the page builds then, once.
    void deferredBuildAtFirstUse()
    {
        std::unique_ptr<TDeferredFrame> frame(CreateModuleFrame<TDeferredFrame>(nullptr, nullptr));
        QVERIFY(!frame->Built());
        // Builds here, on first use, without the frame ever being shown.
        QVERIFY(frame->HeldLabel());
        QVERIFY(frame->Built());
        QVERIFY(frame->HeldLabel());
        QCOMPARE(frame->Builds, 1);
    }

    // What a page must hear while hidden reaches it before its controls
    // exist, and its controls show it when they are built.
    void hiddenPageHearsItsDataBeforeItsBuild()
    {
        QWidget page;
        auto *frame = CreateModuleFrame<TDeferredFrame>(&page, &page);
        // Both deliveries reach the listener before any control exists, so only FHeld changes.
        FData->Deliver(witHeldEntries);
        FData->Deliver(witHeldEntries);
        QVERIFY(!frame->Built());
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        QCOMPARE(frame->lblHeld->text(), QStringLiteral("2 held"));
        FData->Deliver(witHeldEntries);
        QCOMPARE(frame->lblHeld->text(), QStringLiteral("3 held"));
    }

    void worksWithoutManagers()
    {
        DataManager.reset();
        ModuleManager.store(nullptr);
        // With both managers null, creation, the keyboard call, selection and updates must still
        // run.
        auto *frame = CreateModuleFrame<TestFrame>(nullptr, nullptr);
        frame->DoShowOnScreenKeyboard(frame);
        frame->signalModuleSelect(nullptr);
        QVERIFY(frame->Selected());
        frame->DoUpdateModule();
        QCOMPARE(frame->Updates, 1);
        // Never registered, so a manager that comes later is not told of its end.
        FakeModuleManager late;
        ModuleManager.store(&late);
        delete frame;
        QCOMPARE(late.Unregistrations, 0);
        QCOMPARE(late.Modules.size(), 0);
        ModuleManager.store(nullptr);
    }
};

NUK_TEST_MAIN(TestModuleFrames)
#include "tst_nukModuleFrames.moc"
