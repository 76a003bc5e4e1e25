// The exercises-and-markers page against the fake tracking server on
// loopback: starting and stopping exercises, markers and remarks with their
// exact request texts, the merge of the data set's exercises into the
// prepared ones, the marker grid, a marker placed while the server is
// offline, failed commands shown as failed, and a marker the server never
// took sent again.

#include "modMarkers.h"

#include "dlgInputText.h"
#include "dlgMarkerProperties.h"
#include "modMarkersModel.h"
#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukHeldEntriesBar.h"
#include "nukJSONUtils.h"
#include "nukPageTestEnvironment.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyleOptionComboBox>
#include <QTableView>
#include <QtTest>

#include <array>
#include <functional>
#include <memory>

namespace {

// Milliseconds that each QTRY wait in these tests, and the dialog wait in WhenOpen, may take
// before the test fails.
const int kWait = 20000;
// Rondo's GUID in the sample data set, without braces, as request bodies carry it; rows keep it in
// braces, so the tests compare them through AddGUIDBraces.
const QString kRondo = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
// A double quote, a backslash and two non-ASCII characters, so every request that carries this
// text must escape all three kinds.
const QString kTricky = QString::fromUtf8("Say \"hi\" \\ to Jos\u00e9 \u20ac");
const QByteArray kTrickyJson = R"(Say \"hi\" \\ to Jos\u00E9 \u20AC)";

// Returns the first visible top-level widget of type T, or nullptr when there is none.
template <class T> T *OpenWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Hidden widgets of the same type are skipped, so a dialog that has already closed is
        // never handed to the action.
        if (auto *d = qobject_cast<T *>(w); d && d->isVisible())
            return d;
    }
    return nullptr;
}

// Runs aAct on the dialog of type T once it is up.
template <class T> void WhenOpen(const std::function<void(T *)> &aAct)
{
    // Queued before the call that opens the dialog, so the action runs once that call processes
    // events, as a dialog's own event loop does. Calling it afterwards would come too late if that
    // call blocks until the dialog closes.
    QTimer::singleShot(0, qApp, [aAct] {
        // If this wait times out, the failure is recorded and the lambda returns without acting,
        // so aAct is never called with nullptr.
        QTRY_VERIFY_WITH_TIMEOUT(OpenWindow<T>() != nullptr, kWait);
        // Looked up again because the QTRY macro does not hand back the widget it found.
        aAct(OpenWindow<T>());
    });
}

// One exercise of a data set, for the merge cases.
struct TExercise
{
    // Passed to ExerciseInfoAdd, which makes this the key that the merge matches first.
    QString GUID;
    QString Name;
    int ID = 0;
    // 0 means no begin time; such exercises sort after the begun ones, each at kUnbegunSorting
    // plus its position.
    int BeginMS = 0;
    // Each entry fills part p + 1, named "P" plus that number, with its duration, end and rest
    // time in milliseconds, in that order.
    std::vector<std::array<int, 3>> Parts; // duration, end, rest time
};

// Used to check that a failure text names its exercise in double quotes.
QString Quoted(const QString &aText)
{
    return QLatin1Char('"') + aText + QLatin1Char('"');
}

// The rows as text: name|GUID|ID|sorting|parts as name:duration:rest.
QStringList Describe(const std::vector<TmodMarkersExercise> &aRows)
{
    // For example "A|{G1}|5|1000|P1:5:00:" is exercise A with GUID {G1}, ID 5, sorting 1000, and
    // part P1 with a duration of 5:00 and no rest time. An empty time gives an empty field, as
    // MarkersTimeText returns for an empty value.
    QStringList out;
    for (const auto &row : aRows) {
        QStringList parts;
        for (const auto &p : row.Parts)
            parts << p.Name + QLatin1Char(':') + MarkersTimeText(p.DurationMS) + QLatin1Char(':')
                         + MarkersTimeText(p.RestTimeMS);
        // The two-argument arg fills %1 and %2 in a single pass, so a name that itself contains
        // "%3" is not substituted again by the next arg.
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(row.Name, row.GUID)
                   .arg(row.ID)
                   .arg(row.Sorting)
                   .arg(parts.join(QLatin1Char(',')));
    }
    return out;
}

} // namespace

// Needed so that QTest::addColumn and QFETCH accept the vector types used by mergeRule.
Q_DECLARE_METATYPE(std::vector<TmodMarkersExercise>)
Q_DECLARE_METATYPE(std::vector<TExercise>)

class tst_modMarkers : public QObject
{
    Q_OBJECT

private:
    // Starts the fake tracking server and the client once for the whole case; the server is reset
    // in init.
    TnukPageTestEnvironment FEnv;
    TnukFakeTrackingServer *FServer = nullptr;
    // A QPointer, so cleanup can tell when the frame is already gone and deletes nothing twice.
    QPointer<TmodMarkersFrame> FFrame;
    // These check the frame's two models against the item-model rules during every test and report
    // breaches as QtTest failures.
    std::unique_ptr<QAbstractItemModelTester> FExercisesTester;
    std::unique_ptr<QAbstractItemModelTester> FMarkersTester;
    // The page's clock in TDateTime days. PlaceMarker moves it while the dialog is open, so the
    // time of the tap and the time of OK can be told apart.
    TDateTime FNow = 0;

    TmodExercisesModel *Exercises() const { return FFrame->ExercisesModel(); }
    // Returns the index in the exercise list, which is not a model row; use RowOfExercise for the
    // row. With duplicate names it returns the first one, and -1 when none matches.
    int ExerciseNamed(const QString &aName) const
    {
        const auto &rows = Exercises()->Exercises();
        for (int e = 0; e < int(rows.size()); ++e) {
            if (rows[size_t(e)].Name == aName)
                return e;
        }
        return -1;
    }
    // Precondition: the name exists. Callers first wait for it with ExerciseNamed, because -1
    // would index past the end.
    const TmodMarkersExercise &Row(const QString &aName) const
    {
        return Exercises()->Exercises()[size_t(ExerciseNamed(aName))];
    }
    // The page shown with the data set's exercise merged in.
    void ShowPage()
    {
        FFrame->show();
        // Selecting the module starts the page's requests; the two waits below cover the data
        // set's exercises and the sample's single marker.
        FFrame->signalModuleSelect(nullptr);
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(QStringLiteral("Rondo")) >= 0, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->MarkersModel()->rowCount(), 1, kWait);
    }
    QJsonObject LastArgument(const QString &aCommand) const
    {
        // Each body has the form {"Command":{...}}; the object under the command's key is
        // returned. When no body was sent, an empty object is returned, whose values read as
        // undefined.
        const QByteArrayList bodies = FServer->bodies(aCommand);
        return bodies.isEmpty()
                   ? QJsonObject()
                   : QJsonDocument::fromJson(bodies.last()).object().value(aCommand).toObject();
    }
    // Places a marker through the dialog, which stays open for an hour of
    // the page's clock; returns the time of the tap.
    TDateTime PlaceMarker(const QString &aDescription, int aSymbol)
    {
        // Taken before the dialog opens, so it is the moment of the tap.
        const TDateTime tapped = FNow;
        WhenOpen<TdlgMarkerPropertiesForm>(
            [this, aDescription, aSymbol](TdlgMarkerPropertiesForm *d) {
                // Advances the clock by one hour (1/24 of a day) before OK. A timestamp taken at
                // OK would therefore differ from tapped by an hour.
                FNow += 1.0 / 24;
                d->DescriptionMemo()->setPlainText(aDescription);
                d->SelectSymbol(aSymbol);
                d->OKButton()->click();
            });
        // Opens the dialog; the queued action fills it in and confirms it.
        FFrame->btnMarkerClick();
        return tapped;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // If the environment fails to start, initTestCase fails and every test is skipped.
        QVERIFY(FEnv.Start());
        FServer = FEnv.Server.get();
    }
    void cleanupTestCase() { FEnv.Stop(); }
    void init()
    {
        // Every test starts from the same sample state. The calls below undo the ping-only mode,
        // injected failures and reply overrides that earlier tests may have left behind.
        FServer->loadSample();
        FServer->setPingOnly(false);
        FServer->clearFailures();
        FServer->clearReplyOverrides();
        // Pings report a recording in progress, with a data set GUID; ShowPage and the tests rely
        // on this to get data set replies.
        FServer->setPingState(QStringLiteral("Recording"), QString(),
                              QStringLiteral("A1B2C3D4-0000-0000-0000-000000000001"));
        FServer->withState([](nuksim::TSimState &s) {
            s.recording = true;
            // Recording began ten minutes (600000 ms) before now.
            s.recordingStartEpochMS = QDateTime::currentMSecsSinceEpoch() - 600000;
            // A test that starts without prepared exercises has them gone
            // before its data manager starts: a list it fetched before the
            // test could empty it would arrive late and add rows.
            if (qstrcmp(QTest::currentTestFunction(), "mergeOrRebuild") == 0)
                s.preparedExercises.clear();
            else
                s.preparedExercises.push_back({3, QStringLiteral("Sprints"), 3, 0});
        });
        // Cleared after the setup above, so bodies() counts only the requests this test causes.
        FServer->clearRequests();
        // A data manager of its own per test, so no data set carries over.
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        // Starts the page's clock at the real current time. The tests move it only on purpose, so
        // request timestamps can be predicted from FNow.
        FNow = NowDateTime();
        FFrame = CreateModuleFrame<TmodMarkersFrame>(nullptr, nullptr);
        // The page reads its time from FNow instead of the wall clock, which makes
        // DateTimeToISO(FNow) the exact timestamp that requests carry.
        FFrame->SetClock([this] { return FNow; });
        FFrame->resize(1200, 700);
        // Attached right after the frame is created, so that every later change to the models is
        // checked.
        FExercisesTester = std::make_unique<QAbstractItemModelTester>(
            FFrame->ExercisesModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        FMarkersTester = std::make_unique<QAbstractItemModelTester>(
            FFrame->MarkersModel(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    }
    void cleanup()
    {
        // Torn down in reverse of init: the testers, then the unselected frame, then the data
        // manager, so that a later test's data manager never sees this one's data set.
        FExercisesTester.reset();
        FMarkersTester.reset();
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
        DataManager.reset();
    }

    void preparedExercisesAsRowsOrChoices()
    {
        ShowPage();
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(QStringLiteral("Small-sided game")) >= 0, kWait);
        // Without parts only a choice of "Add custom exercise".
        QCOMPARE(FFrame->ExerciseBox()->count(), 1);
        QCOMPARE(FFrame->ExerciseBox()->itemText(0), QStringLiteral("Sprints"));
        QCOMPARE(ExerciseNamed(QStringLiteral("Sprints")), -1);
        // A prepared exercise that has not begun: no GUID, ID 0, sorting kUnbegunSorting plus its
        // position, and three parts with empty times.
        QCOMPARE(Describe({Row(QStringLiteral("Small-sided game"))}),
                 QStringList{QStringLiteral("Small-sided game||0|%1|Part 1::,Part 2::,Part 3::")
                                 .arg(kUnbegunSorting + 1)});
        // The begun exercise first; its parts and remark from the server.
        QCOMPARE(ExerciseNamed(QStringLiteral("Rondo")), 0);
        // The begun exercise takes its GUID in braces, ID 1 and sorting 60000 from the data set,
        // with two parts of 7:30 and 1:00 of rest.
        QCOMPARE(Describe({Row(QStringLiteral("Rondo"))}),
                 QStringList{QStringLiteral("Rondo|{%1}|1|60000|Part 1:7:30:1:00,Part 2:7:30:1:00")
                                 .arg(kRondo)});
        // Model row 0 is Rondo itself; its remark is held under RemarkRole.
        const QModelIndex rondo = Exercises()->index(0, TmodExercisesModel::ecName);
        QCOMPARE(rondo.data(TmodExercisesModel::RemarkRole).toString(),
                 QStringLiteral("Good intensity"));
        // The remark as a preview row under its exercise, then the parts.
        QCOMPARE(Exercises()->index(1, TmodExercisesModel::ecName).data().toString(),
                 QStringLiteral("Good intensity"));
        // Model row 2 is Rondo's first part, below the remark's preview row.
        QCOMPARE(Exercises()->index(2, TmodExercisesModel::ecStart).data().toString(),
                 QStringLiteral("7:30"));
        // The marker with the exercise it falls in.
        const QAbstractItemModel *markers = FFrame->MarkersModel();
        QCOMPARE(markers->index(0, TmodMarkersModel::mcName).data().toString(),
                 QStringLiteral("Goal"));
        QCOMPARE(markers->index(0, TmodMarkersModel::mcSymbol).data(TmodMarkersModel::SymbolRole),
                 QVariant(5));
        QCOMPARE(markers->index(0, TmodMarkersModel::mcTime).data().toString(),
                 QStringLiteral("5:00"));
        QCOMPARE(markers->index(0, TmodMarkersModel::mcPart).data().toString(),
                 QStringLiteral("Rondo"));
        // The marker is at 5:00 (300000 ms) and Rondo begins at 60000 ms, so the time into Rondo
        // is 240000 ms, shown as 4:00.
        QCOMPARE(markers->index(0, TmodMarkersModel::mcPartTime).data().toString(),
                 QStringLiteral("4:00"));
    }

    void startAndStopAnExercise()
    {
        ShowPage();
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(QStringLiteral("Warm-up")) >= 0, kWait);
        // FocusExercise takes an index in the exercise list, and the start and stop actions act on
        // the exercise it focuses.
        FFrame->FocusExercise(ExerciseNamed(QStringLiteral("Warm-up")));
        FFrame->actStartExecute();
        // The prepared Warm-up row had no GUID before; starting it gives it one.
        const QString guid = Row(QStringLiteral("Warm-up")).GUID;
        QVERIFY(!guid.isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetStartExercise")).size(), 1,
                                  kWait);
        // FNow does not move in this test, so the start and stop bodies both carry this timestamp.
        const QString stamp = DateTimeToISO(FNow);
        // The exact body: the GUID without braces and a space before the final closing brace.
        QCOMPARE(FServer->bodies(QStringLiteral("SetStartExercise")).first(),
                 QStringLiteral("{\"SetStartExercise\":{\"Timestamp\":\"%1\",\"GUID\":\"%2\","
                                "\"Description\":\"Warm-up\"} }")
                     .arg(stamp, StripGUIDBraces(guid))
                     .toUtf8());
        // The command image reaches WaitDone only after the server has answered.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone), kWait);
        // The server's exercise fills the prepared row.
        QTRY_VERIFY_WITH_TIMEOUT(Row(QStringLiteral("Warm-up")).ID != 0, kWait);
        QVERIFY(SameGUID(Row(QStringLiteral("Warm-up")).GUID, guid));

        // Started again while it is the latest: the same exercise goes on.
        FFrame->FocusExercise(ExerciseNamed(QStringLiteral("Warm-up")));
        FFrame->actStartExecute();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetStartExercise")).size(), 2,
                                  kWait);
        // A second start of the latest exercise sends the same GUID again rather than a fresh one.
        QVERIFY(SameGUID(LastArgument(QStringLiteral("SetStartExercise"))
                             .value(QStringLiteral("GUID"))
                             .toString(),
                         StripGUIDBraces(guid)));

        FFrame->FocusExercise(ExerciseNamed(QStringLiteral("Warm-up")));
        FFrame->actStopExecute();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetStopExercise")).size(), 1,
                                  kWait);
        QCOMPARE(FServer->bodies(QStringLiteral("SetStopExercise")).first(),
                 QStringLiteral("{\"SetStopExercise\":{\"Timestamp\":\"%1\",\"GUID\":\"%2\"} }")
                     .arg(stamp, StripGUIDBraces(Row(QStringLiteral("Warm-up")).GUID))
                     .toUtf8());
        // No command is left waiting for an answer.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->PendingCommands(), 0, kWait);
        QCOMPARE(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone));
        // withState hands the lambda's return value back, so the server's own record shows that
        // the exercise has ended.
        const bool stopped = FServer->withState([&](nuksim::TSimState &s) {
            const nuksim::TSimExercise *x = s.exerciseByGuid(StripGUIDBraces(guid));
            return x && x->endMS > 0;
        });
        QVERIFY(stopped);

        // Rondo is no longer the latest: starting it begins a new exercise
        // under its name, and its row keeps its GUID.
        FFrame->FocusExercise(ExerciseNamed(QStringLiteral("Rondo")));
        FFrame->actStartExecute();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetStartExercise")).size(), 3,
                                  kWait);
        const QString sent = LastArgument(QStringLiteral("SetStartExercise"))
                                 .value(QStringLiteral("GUID"))
                                 .toString();
        // Rondo is no longer the latest exercise, so its start carries a fresh GUID while the
        // Description keeps Rondo's name.
        QVERIFY(!SameGUID(sent, kRondo));
        QCOMPARE(LastArgument(QStringLiteral("SetStartExercise"))
                     .value(QStringLiteral("Description"))
                     .toString(),
                 QStringLiteral("Rondo"));
        // The row keeps the data set's GUID in braces and does not take the new one.
        QVERIFY(SameGUID(Row(QStringLiteral("Rondo")).GUID, AddGUIDBraces(kRondo)));

        // A typed exercise starts under a fresh GUID; the box keeps its text.
        FFrame->ExerciseBox()->setEditText(kTricky);
        FFrame->btnAddClick();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetStartExercise")).size(), 4,
                                  kWait);
        // The typed name appears JSON-escaped in the body.
        QVERIFY(FServer->bodies(QStringLiteral("SetStartExercise"))
                    .last()
                    .contains("\"Description\":\"" + kTrickyJson + "\"} }"));
        QCOMPARE(FFrame->ExerciseBox()->currentText(), kTricky);
        // The typed exercise gets a row once the data set reply lists it.
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(kTricky) >= 0, kWait);
    }

    void markerRequestTextAndList()
    {
        ShowPage();
        // The time stamp is the moment of the tap, not of the dialog's OK.
        const TDateTime tapped = PlaceMarker(kTricky, 12);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetMarker")).size(), 1, kWait);
        const QString guid
            = LastArgument(QStringLiteral("SetMarker")).value(QStringLiteral("GUID")).toString();
        // A fresh GUID, sent without braces.
        QVERIFY(!guid.isEmpty() && !guid.startsWith(QLatin1Char('{')));
        // Unlike the start body, this one has a space after the comma before "Symbol".
        QCOMPARE(FServer->bodies(QStringLiteral("SetMarker")).first(),
                 "{\"SetMarker\":{\"Timestamp\":\"" + DateTimeToISO(tapped).toUtf8()
                     + "\",\"GUID\":\"" + guid.toUtf8() + "\",\"Description\":\"" + kTrickyJson
                     + "\", \"Symbol\":12} }");
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone), kWait);
        // The next events reply lists it, with the symbol's picture.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->MarkersModel()->rowCount(), 2, kWait);
        const QAbstractItemModel *markers = FFrame->MarkersModel();
        QCOMPARE(markers->index(1, TmodMarkersModel::mcName).data().toString(), kTricky);
        QCOMPARE(markers->index(1, TmodMarkersModel::mcSymbol).data(TmodMarkersModel::SymbolRole),
                 QVariant(12));
        // The symbol's picture is the decoration of the symbol cell.
        QVERIFY(!markers->index(1, TmodMarkersModel::mcSymbol)
                     .data(Qt::DecorationRole)
                     .value<QIcon>()
                     .isNull());

        // Cancel sends nothing.
        WhenOpen<TdlgMarkerPropertiesForm>(
            [](TdlgMarkerPropertiesForm *d) { d->CancelButton()->click(); });
        FFrame->btnMarkerClick();
        // Gives a wrongly sent request time to reach the server before the count is checked.
        QTest::qWait(300);
        QCOMPARE(FServer->bodies(QStringLiteral("SetMarker")).size(), 1);
    }

    void remarkRequestText()
    {
        ShowPage();
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(QStringLiteral("Warm-up")) >= 0, kWait);
        // A prepared exercise not started yet takes no remark.
        FFrame->FocusExercise(ExerciseNamed(QStringLiteral("Warm-up")));
        // The message box blocks inside actRemarkExecute, so the check and the Ok click are queued
        // before that call.
        QTimer::singleShot(0, qApp, [] {
            QTRY_VERIFY_WITH_TIMEOUT(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()),
                                     kWait);
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QCOMPARE(box->text(), QStringLiteral("You can only add remarks on existing exercises"));
            box->button(QMessageBox::Ok)->click();
        });
        FFrame->actRemarkExecute();

        FFrame->FocusExercise(ExerciseNamed(QStringLiteral("Rondo")));
        WhenOpen<TdlgInputTextForm>([](TdlgInputTextForm *d) {
            // The dialog opens filled with the exercise's current remark.
            QCOMPARE(d->InputEdit()->text(), QStringLiteral("Good intensity"));
            d->InputEdit()->setText(kTricky);
            d->OKButton()->click();
        });
        FFrame->actRemarkExecute();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetExerciseRemark")).size(), 1,
                                  kWait);
        // The exact body: the GUID without braces and, unlike the start and marker bodies, no
        // space between the closing braces.
        QCOMPARE(FServer->bodies(QStringLiteral("SetExerciseRemark")).first(),
                 "{\"SetExerciseRemark\":{\"GUID\":\"" + kRondo.toUtf8() + "\",\"Remark\":\""
                     + kTrickyJson + "\"}}");
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone), kWait);
        // The row takes the new remark from a later data set reply.
        QTRY_COMPARE_WITH_TIMEOUT(Row(QStringLiteral("Rondo")).Remark, kTricky, kWait);
    }

    void visibleToggleChangesOnlyTheDataSet()
    {
        ShowPage();
        // Maps the exercise index to its model row; remark and part rows lie between exercise
        // rows.
        const int row = Exercises()->RowOfExercise(ExerciseNamed(QStringLiteral("Rondo")));
        const QModelIndex cell = Exercises()->index(row, TmodExercisesModel::ecVisible);
        QVERIFY(Exercises()->setData(cell, Qt::Unchecked, Qt::CheckStateRole));
        // The switch changes the Visible flag of the data set's exercise with ID 1, which is
        // Rondo, on the client side.
        const TnukExerciseInfo *rondo = DataManager->GetDataSetInfo()->ExerciseInfoByID(1);
        QVERIFY(rondo && !rondo->Visible());
        // It holds across the next replies, and nothing was sent.
        const int replies = FServer->bodies(QStringLiteral("GetExerciseInfo")).size();
        // Waits for at least two more GetExerciseInfo requests after the toggle, so a reply
        // fetched after the toggle has had its chance to reset the flag.
        QTRY_VERIFY_WITH_TIMEOUT(
            FServer->bodies(QStringLiteral("GetExerciseInfo")).size() > replies + 1, kWait);
        // Lets the last reply be processed before the cell is read.
        QTest::qWait(100);
        QCOMPARE(Exercises()->index(row, TmodExercisesModel::ecVisible).data(Qt::CheckStateRole),
                 QVariant(Qt::Unchecked));
        for (const QString &command :
             {QStringLiteral("SetStartExercise"), QStringLiteral("SetStopExercise"),
              QStringLiteral("SetExerciseRemark")})
            QCOMPARE(FServer->bodies(command).size(), 0);
    }

    void markerPlacedOfflineReachesTheServerWhenItIsBack()
    {
        ShowPage();
        // Kept so the server can be restarted on the same port the client still uses.
        const int port = FServer->port();
        FServer->stop();
        // Waits until the client counts itself as offline before the marker is placed.
        QTRY_VERIFY_WITH_TIMEOUT(FEnv.Client()->OnlineCounter() <= 0, kWait);
        const TDateTime tapped = PlaceMarker(QStringLiteral("Offside"), 20);
        QCOMPARE(FFrame->PendingCommands(), 1);
        // An image from 0 up to, but not including, WaitDone is a waiting state, neither done nor
        // failed.
        QVERIFY(FFrame->CommandImage() >= 0 && FFrame->CommandImage() < TdmGuiUtils::WaitDone);
        QVERIFY(FFrame->CommandStateLabel()->text().contains(QStringLiteral("waiting")));
        // Half a second offline leaves the marker still queued, neither dropped nor failed.
        QTest::qWait(500);
        QCOMPARE(FFrame->PendingCommands(), 1);
        QVERIFY(FServer->start(QStringLiteral("127.0.0.1"), port));
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetMarker")).size(), 1, kWait);
        // The timestamp is the time of the tap, not the time of sending, which came at least half
        // a second later and an hour later on the page's clock.
        QCOMPARE(LastArgument(QStringLiteral("SetMarker")).value(QStringLiteral("Timestamp")),
                 QJsonValue(DateTimeToISO(tapped)));
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone), kWait);
        QCOMPARE(FFrame->PendingCommands(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->MarkersModel()->rowCount(), 2, kWait);
    }

    // A command that waits long is still waiting, not failed: the data
    // manager keeps it until the server answers.
    void longWaitIsShownAsKept()
    {
        ShowPage();
        // Shortens to 300 ms the wait after which the label reports that the command is kept.
        FFrame->SetNoAnswerMs(300);
        const int port = FServer->port();
        FServer->stop();
        QTRY_VERIFY_WITH_TIMEOUT(FEnv.Client()->OnlineCounter() <= 0, kWait);
        PlaceMarker(QStringLiteral("Offside"), 20);
        QTRY_VERIFY_WITH_TIMEOUT(
            FFrame->CommandStateLabel()->text().contains(QStringLiteral("It is kept")), kWait);
        QVERIFY(FFrame->CommandImage() >= 0 && FFrame->CommandImage() < TdmGuiUtils::WaitDone);
        QCOMPARE(FFrame->PendingCommands(), 1);
        QVERIFY(FServer->start(QStringLiteral("127.0.0.1"), port));
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetMarker")).size(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone), kWait);
        // Once the marker is done, the label names it by its description.
        QVERIFY(
            FFrame->CommandStateLabel()->text().startsWith(QStringLiteral("Marker \"Offside\"")));
    }

    // A server that answers pings but drops every command: the marker is
    // given up on, shown as failed with the reason, and stays on the page
    // with its time until one tap sends it again.
    void givenUpMarkerIsSentAgainWithOneTap()
    {
        ShowPage();
        // The server answers pings but drops every command, so the client stays online while the
        // marker never gets an answer.
        FServer->setPingOnly(true);
        const TDateTime tapped = PlaceMarker(QStringLiteral("Offside"), 20);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitFailed), kWait);
        // QVERIFY2 prints the label on failure, which shows the actual reason text.
        QVERIFY2(FFrame->CommandStateLabel()->text().contains(QStringLiteral("No answer to 11")),
                 qPrintable(FFrame->CommandStateLabel()->text()));
        TnukHeldEntriesBar *held = FFrame->HeldEntriesBar();
        // The held-entries bar offers the given-up marker again.
        QTRY_VERIFY_WITH_TIMEOUT(held->isVisibleTo(FFrame), kWait);
        QVERIFY2(held->TextLabel()->text().contains(QStringLiteral("Marker \"Offside\" at ")),
                 qPrintable(held->TextLabel()->text()));
        // A given-up command no longer counts as pending.
        QCOMPARE(FFrame->PendingCommands(), 0);

        FServer->setPingOnly(false);
        // Cleared so that the count below covers only the resend.
        FServer->clearRequests();
        held->SendAgainButton()->click();
        // One tap hides the bar and queues the marker again.
        QVERIFY(!held->isVisibleTo(FFrame));
        QCOMPARE(FFrame->PendingCommands(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone), kWait);
        QCOMPARE(FServer->bodies(QStringLiteral("SetMarker")).size(), 1);
        // With the time of the tap it was first made at.
        QCOMPARE(LastArgument(QStringLiteral("SetMarker")).value(QStringLiteral("Timestamp")),
                 QJsonValue(DateTimeToISO(tapped)));
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->MarkersModel()->rowCount(), 2, kWait);
    }

    void failedCommandShownAsFailed_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("exercise");
        // A non-empty value replaces the command's reply with this JSON.
        QTest::addColumn<QByteArray>("reply"); // the command's reply value; empty: the server's own
        QTest::addColumn<bool>("malformed");
        QTest::addColumn<QString>("reason"); // shown with the failure
        // A prepared row without GUID is stopped under a fresh one: the
        // server knows no such exercise.
        QTest::newRow("stop refused by the server")
            << QStringLiteral("SetStopExercise") << QStringLiteral("Warm-up") << QByteArray()
            << false << QString();
        // Malformed makes the server answer with text that is not JSON; the page shows the parse
        // error as the reason.
        QTest::newRow("start answered with no JSON")
            << QStringLiteral("SetStartExercise") << QStringLiteral("Warm-up") << QByteArray()
            << true << QStringLiteral("JSON parse error");
        // An error reply's Reason is shown in parentheses, followed by a full stop.
        QTest::newRow("remark refused by the server")
            << QStringLiteral("SetExerciseRemark") << QStringLiteral("Rondo")
            << QByteArray(R"({"State":"Error","Reason":"Locked"})") << false
            << QStringLiteral("(Locked).");
        // The line break inside the reason becomes a space: "No data set\nopen" is shown as "(No
        // data set open).".
        QTest::newRow("marker refused, reason on two lines")
            << QStringLiteral("SetMarker") << QString()
            << QByteArray(R"({"State":"Error","Reason":"No data set\nopen"})") << false
            << QStringLiteral("(No data set open).");
    }
    void failedCommandShownAsFailed()
    {
        QFETCH(QString, command);
        QFETCH(QString, exercise);
        QFETCH(QByteArray, reply);
        QFETCH(bool, malformed);
        QFETCH(QString, reason);
        ShowPage();
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(QStringLiteral("Warm-up")) >= 0, kWait);
        // Failure injection and reply override are set before the command is sent, so its first
        // answer is already affected.
        if (malformed)
            FServer->setFailure(command, nuksim::TSimFailure::Malformed);
        if (!reply.isEmpty())
            FServer->setReplyValue(command, reply);
        // A marker needs no focused exercise, which is why its row leaves exercise empty.
        if (command == QLatin1String("SetMarker")) {
            PlaceMarker(QStringLiteral("Corner"), 0);
        } else {
            FFrame->FocusExercise(ExerciseNamed(exercise));
            if (command == QLatin1String("SetStopExercise")) {
                FFrame->actStopExecute();
            } else if (command == QLatin1String("SetStartExercise")) {
                FFrame->actStartExecute();
            } else {
                // Confirms the remark dialog with its prefilled text.
                WhenOpen<TdlgInputTextForm>([](TdlgInputTextForm *d) { d->OKButton()->click(); });
                FFrame->actRemarkExecute();
            }
        }
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitFailed), kWait);
        // The failed command was sent once, and no second body has arrived by now.
        QCOMPARE(FServer->bodies(command).size(), 1);
        const QString text = FFrame->CommandStateLabel()->text();
        // The text must say "failed", name the exercise in quotes when there is one, and contain
        // the reason; an empty reason is always contained.
        QVERIFY2(text.contains(QStringLiteral("failed"))
                     && (exercise.isEmpty() || text.contains(Quoted(exercise)))
                     && text.contains(reason),
                 qPrintable(text));
        // A later success does not hide it; the next command does.
        FServer->clearFailures();
        FServer->clearReplyOverrides();
        // After the server is healthy again the failed image stays for 200 ms; only the next
        // command replaces it.
        QTest::qWait(200);
        QCOMPARE(FFrame->CommandImage(), int(TdmGuiUtils::WaitFailed));
        PlaceMarker(QStringLiteral("Next"), 0);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->CommandImage(), int(TdmGuiUtils::WaitDone), kWait);
    }

    void mergeRule_data()
    {
        QTest::addColumn<std::vector<TmodMarkersExercise>>("rows");
        QTest::addColumn<std::vector<TExercise>>("dataSet");
        QTest::addColumn<QStringList>("expected");

        // Builds a prepared row with sorting kUnbegunSorting plus aPosition and parts "Part 1" to
        // "Part aParts" without times.
        const auto prepared = [](const QString &aName, int aParts, qint64 aPosition,
                                 const QString &aGUID = QString()) {
            TmodMarkersExercise row;
            row.Name = aName;
            row.GUID = aGUID;
            row.Sorting = kUnbegunSorting + aPosition;
            for (int j = 1; j <= aParts; ++j)
                row.Parts.push_back({j, QStringLiteral("Part %1").arg(j), {}, {}});
            return row;
        };
        // The sorting texts of the first and second rows without a begin time.
        const QString u = QString::number(kUnbegunSorting);
        const QString u1 = QString::number(kUnbegunSorting + 1);

        // The data set's A fills the row of the same name, taking its GUID, ID, begin time as
        // sorting and part 1 as P1; parts 2 and 3 stay as prepared.
        QTest::newRow("prepared row filled by name, placeholders stay")
            << std::vector{prepared(QStringLiteral("A"), 3, 0)}
            << std::vector<TExercise>{{QStringLiteral("{G1}"),
                                       QStringLiteral("A"),
                                       5,
                                       1000,
                                       {{300000, 0, 0}}}}
            << QStringList{QStringLiteral("A|{G1}|5|1000|P1:5:00:,Part 2::,Part 3::")};
        // A row takes only one exercise: the second A, with no parts, gets a row of its own.
        QTest::newRow("a second exercise of that name gets a row of its own")
            << std::vector{prepared(QStringLiteral("A"), 1, 0)}
            << std::vector<TExercise>{{QStringLiteral("{G1}"), QStringLiteral("A"), 1, 1000, {}},
                                      {QStringLiteral("{G2}"), QStringLiteral("A"), 2, 2000, {}}}
            << QStringList{QStringLiteral("A|{G1}|1|1000|Part 1::"),
                           QStringLiteral("A|{G2}|2|2000|")};
        // A row that already has a different GUID is not matched by name; it stays as prepared,
        // and the exercise gets a new row.
        QTest::newRow("a row of that name with another GUID is passed over")
            << std::vector{prepared(QStringLiteral("A"), 0, 0, QStringLiteral("{OWN}"))}
            << std::vector<TExercise>{{QStringLiteral("{G1}"), QStringLiteral("A"), 1, 1000, {}}}
            << QStringList{QStringLiteral("A|{G1}|1|1000|"),
                           QStringLiteral("A|{OWN}|0|") + u + QStringLiteral("|")};
        // {ab-1} matches {AB-1} despite the case: the row keeps its name "Old name" but takes the
        // data set's GUID spelling, ID and sorting. Row B stays unmatched, because its namesake
        // was already taken by GUID.
        QTest::newRow("GUID first, whatever the case and the name")
            << std::vector{prepared(QStringLiteral("Old name"), 0, 0, QStringLiteral("{ab-1}")),
                           prepared(QStringLiteral("B"), 0, 1)}
            << std::vector<TExercise>{{QStringLiteral("{AB-1}"), QStringLiteral("B"), 7, 500, {}}}
            << QStringList{QStringLiteral("Old name|{AB-1}|7|500|"),
                           QStringLiteral("B||0|") + u1 + QStringLiteral("|")};
        // Begun exercises come first (Z at 9000); X and Y, which have no begin time, follow at
        // kUnbegunSorting and kUnbegunSorting + 1 in data set order.
        QTest::newRow("without begin time after the begun ones, in list order")
            << std::vector<TmodMarkersExercise>{}
            << std::vector<TExercise>{{QStringLiteral("{X}"), QStringLiteral("X"), 1, 0, {}},
                                      {QStringLiteral("{Y}"), QStringLiteral("Y"), 2, 0, {}},
                                      {QStringLiteral("{Z}"), QStringLiteral("Z"), 3, 9000, {}}}
            << QStringList{QStringLiteral("Z|{Z}|3|9000|"),
                           QStringLiteral("X|{X}|1|") + u + QStringLiteral("|"),
                           QStringLiteral("Y|{Y}|2|") + u1 + QStringLiteral("|")};
        // The prepared row plans 45 s of rest for both parts.
        TmodMarkersExercise withRest = prepared(QStringLiteral("R"), 2, 0, QStringLiteral("{R}"));
        withRest.Parts[0].RestTimeMS = 45000;
        withRest.Parts[1].RestTimeMS = 45000;
        // Part 1 has neither ended nor rested (end 0, rest 0), so it keeps the planned 0:45. Part
        // 2 ended at 200000 ms, so the data set's rest of 0 replaces the plan and shows as 0:00.
        QTest::newRow("rest time only once the part ended or rested")
            << std::vector{withRest}
            << std::vector<TExercise>{{QStringLiteral("{R}"),
                                       QStringLiteral("R"),
                                       1,
                                       100,
                                       {{60000, 0, 0}, {60000, 200000, 0}}}}
            << QStringList{QStringLiteral("R|{R}|1|100|P1:1:00:0:45,P2:1:00:0:00")};
    }
    void mergeRule()
    {
        QFETCH(std::vector<TmodMarkersExercise>, rows);
        QFETCH(std::vector<TExercise>, dataSet);
        QFETCH(QStringList, expected);
        // A data set built locally, with no server involved.
        TnukDataSetInfo info;
        for (const TExercise &e : dataSet) {
            TnukExerciseInfo *x = info.ExerciseInfoAdd(e.GUID);
            x->SetExerciseName(e.Name);
            x->SetID(e.ID);
            x->SetBeginTimeInMS(e.BeginMS);
            for (int p = 0; p < int(e.Parts.size()); ++p) {
                // Part numbers count from 1.
                TnukExercisePartData *part = x->PartAdd(p + 1);
                part->SetPartName(QStringLiteral("P%1").arg(p + 1));
                part->SetDurationInMS(e.Parts[size_t(p)][0]);
                part->SetEndTimeInMS(e.Parts[size_t(p)][1]);
                part->SetRestTimeInMS(e.Parts[size_t(p)][2]);
            }
        }
        // Merges into rows in place; the model then shows the result.
        MergeExercises(rows, info);
        TmodExercisesModel model;
        QAbstractItemModelTester tester(&model);
        model.SetExercises(rows);
        QCOMPARE(Describe(model.Exercises()), expected);
        // Merging the same data set again changes nothing.
        std::vector<TmodMarkersExercise> again = model.Exercises();
        MergeExercises(again, info);
        model.SetExercises(again);
        QCOMPARE(Describe(model.Exercises()), expected);
    }

    void mergeOrRebuild()
    {
        // As many rows as the data set has exercises: a reply merges, and
        // a part the server no longer reports stays in the grid. (Started
        // without prepared exercises, see init.)
        ShowPage();
        // The data manager fetches the prepared exercises once at its start,
        // and that list rebuilds the rows: it must be in before the part goes.
        QTRY_VERIFY_WITH_TIMEOUT(DataManager->GetPreparedExerciseInfo()->Received(), kWait);
        // Lets the queued update from the prepared list reach the model before the count is read.
        QCoreApplication::processEvents();
        // Only Rondo, since this test has no prepared exercises.
        QCOMPARE(Exercises()->ExerciseCount(), 1);
        // Neither the merge nor the rebuild below may reset the whole model.
        QSignalSpy resets(Exercises(), &QAbstractItemModel::modelReset);
        FServer->withState([](nuksim::TSimState &s) { s.exercises[0].parts.pop_back(); });
        // Waits until the client's data set shows the part as gone.
        QTRY_COMPARE_WITH_TIMEOUT(DataManager->GetDataSetInfo()->GetExerciseInfo(0)->PartCount(), 1,
                                  kWait);
        const int replies = FServer->bodies(QStringLiteral("GetExerciseInfo")).size();
        // Two more replies, so at least one of them has been merged since the part went.
        QTRY_VERIFY_WITH_TIMEOUT(
            FServer->bodies(QStringLiteral("GetExerciseInfo")).size() > replies + 1, kWait);
        // The merge keeps the part that the server no longer reports.
        QCOMPARE(int(Row(QStringLiteral("Rondo")).Parts.size()), 2);

        // A prepared row as well: two rows, one exercise, so the next reply
        // rebuilds; the part goes, and so does a GUID kept in the prepared row.
        FServer->withState([](nuksim::TSimState &s) {
            s.preparedExercises = {{4, QStringLiteral("Shooting"), 1, 2}};
        });
        // A fresh prepared list gives two rows for one exercise, so the next reply rebuilds the
        // rows instead of merging.
        DataManager->DoGetPreparedExercises();
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(QStringLiteral("Shooting")) >= 0, kWait);
        // The rebuild drops the part the server stopped reporting.
        QTRY_COMPARE_WITH_TIMEOUT(int(Row(QStringLiteral("Rondo")).Parts.size()), 1, kWait);
        FFrame->FocusExercise(ExerciseNamed(QStringLiteral("Shooting")));
        FFrame->actStopExecute(); // keeps a fresh GUID in the row
        QVERIFY(!Row(QStringLiteral("Shooting")).GUID.isEmpty());
        // The next rebuild clears that GUID, because the data set knows no exercise with it.
        QTRY_VERIFY_WITH_TIMEOUT(Row(QStringLiteral("Shooting")).GUID.isEmpty(), kWait);
        QCOMPARE(resets.count(), 0);
    }

    // Empty, non-numeric and negative values give empty text. Seconds are cut, not rounded (59999
    // ms gives 0:59). Hours appear from 3600000 ms and do not wrap at a day (90000000 ms gives
    // 25:00:00).
    void timeTexts_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QVariant() << QString();
        QTest::newRow("no number") << QVariant(QStringLiteral("x")) << QString();
        QTest::newRow("negative") << QVariant(-1) << QString();
        QTest::newRow("zero") << QVariant(0) << QStringLiteral("0:00");
        QTest::newRow("just under a minute") << QVariant(59999) << QStringLiteral("0:59");
        QTest::newRow("90 s") << QVariant(90000) << QStringLiteral("1:30");
        QTest::newRow("just under an hour") << QVariant(3599999) << QStringLiteral("59:59");
        QTest::newRow("an hour") << QVariant(3600000) << QStringLiteral("1:00:00");
        QTest::newRow("past a day") << QVariant(90000000) << QStringLiteral("25:00:00");
    }
    void timeTexts()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, text);
        QCOMPARE(MarkersTimeText(value), text);
    }

    void markerParts()
    {
        TnukEventInfo events;
        const auto add = [&](TnukEventTypes aType, const QString &aText, int aMS, int aSymbol) {
            TnukEventData *e = events.DataAdd();
            e->SetEventType(aType);
            e->SetDescription(aText);
            e->SetBeginTimeMS(aMS);
            e->SetSymbol(aSymbol);
        };
        // Events are added out of time order to check that MarkerRows sorts them.
        add(evtMarker, QStringLiteral("Late"), 700000, 3);
        add(evtStartExercise, QStringLiteral("Rondo"), 600000, 0);
        add(evtMarker, QStringLiteral("Early"), 5000, 1);
        add(evtEndExercise, QStringLiteral("Rondo end"), 650000, 0);
        add(evtMarker, QStringLiteral("Mid"), 690000, 2);
        // Each marker belongs to the latest start or end event before it, or to "Begin dataset"
        // when there is none. Mid at 690000 ms, 40000 ms after "Rondo end" at 650000 ms, gives
        // 0:40.
        const std::vector<TmodMarkerRow> rows = MarkerRows(events);
        QStringList out;
        for (const TmodMarkerRow &r : rows)
            out << QStringLiteral("%1|%2|%3|%4")
                       .arg(r.Name, r.Part, MarkersTimeText(r.PartTimeMS))
                       .arg(r.Symbol);
        QCOMPARE(out, (QStringList{QStringLiteral("Early|Begin dataset|0:05|1"),
                                   QStringLiteral("Mid|Rondo end|0:40|2"),
                                   QStringLiteral("Late|Rondo end|0:50|3")}));
        // The data manager's list itself is now in time order.
        QCOMPARE(events.GetData(0)->Description(), QStringLiteral("Early"));
        // Checks the symbol list's size and its entries at a few fixed positions.
        const std::vector<int> symbols = MarkerSymbolItems();
        QCOMPARE(int(symbols.size()), 33);
        QCOMPARE(symbols.front(), 26);
        QCOMPARE(symbols[7], 0);
        QCOMPARE(symbols.back(), 25);
    }

    // A remark is a line of its own under its exercise, across the whole
    // grid: it wraps there, not in the narrow name cell, it is never cut,
    // and the exercise row with its "Visible" switch keeps its size.
    void remarkIsALineAcrossTheGrid_data()
    {
        QTest::addColumn<bool>("large");
        QTest::newRow("normal") << false;
        QTest::newRow("large mode") << true;
    }
    void remarkIsALineAcrossTheGrid()
    {
        QFETCH(bool, large);
        // Long enough to wrap across the full width of the grid.
        const QString remark = QStringLiteral(
            "Good intensity in the first half; the left back ran short of breath after "
            "the third repetition and should rest longer next time");
        // Set on the server before ShowPage, so the first reply already carries the remark.
        FServer->withState([&](nuksim::TSimState &s) { s.exercises[0].remark = remark; });
        ShowPage();
        // Large mode doubles the font and signals a scale of 2.
        if (large) {
            QFont font = FFrame->font();
            font.setPointSizeF(font.pointSizeF() * 2);
            FFrame->setFont(font);
            FFrame->signalAfterScaling(2.0);
        }
        QTRY_COMPARE_WITH_TIMEOUT(Row(QStringLiteral("Rondo")).Remark, remark, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(ExerciseNamed(QStringLiteral("Small-sided game")) >= 0, kWait);
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        QTableView *view = FFrame->ExerciseView();
        const int rondo = Exercises()->RowOfExercise(ExerciseNamed(QStringLiteral("Rondo")));
        const int plain
            = Exercises()->RowOfExercise(ExerciseNamed(QStringLiteral("Small-sided game")));
        // The row used for comparison has no remark.
        QVERIFY(Row(QStringLiteral("Small-sided game")).Remark.isEmpty());
        // The exercise row is as high as one without a remark, and so is its
        // switch: the white knob of both is the same.
        QCOMPARE(view->rowHeight(rondo), view->rowHeight(plain));
        // The bounding box of the pure white pixels in the row's Visible cell, as painted.
        const auto knob = [view](int aRow) {
            const QRect cell
                = view->visualRect(view->model()->index(aRow, TmodExercisesModel::ecVisible));
            const QImage image = view->viewport()->grab(cell).toImage();
            QRect box;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (image.pixelColor(x, y) == Qt::white)
                        box |= QRect(x, y, 1, 1);
            return box;
        };
        // In large mode the other row may lie below the grid's end.
        const auto knobAt = [view, &knob](int aRow) {
            view->scrollTo(view->model()->index(aRow, TmodExercisesModel::ecVisible));
            return knob(aRow).size();
        };
        // Compared as painted once the rows have settled at the new scale.
        QTRY_COMPARE_WITH_TIMEOUT(knobAt(rondo), knobAt(plain), kWait);
        view->scrollToTop();
        const QRect rondoKnob = knob(rondo);
        QVERIFY(!rondoKnob.isEmpty());
        // Only about half the row's height, so the knob has not been stretched by the remark.
        QVERIFY(rondoKnob.height() < view->rowHeight(rondo) / 2 + 1);
        // The remark line lies directly below its exercise row.
        const int line = rondo + 1;
        QCOMPARE(Exercises()->index(line, TmodExercisesModel::ecName).data().toString(), remark);
        // The part row below the plain exercise does not span the columns.
        QCOMPARE(view->columnSpan(plain + 1, 0), 1);

        // One cell as wide as the grid.
        QCOMPARE(view->columnSpan(line, 0), int(TmodExercisesModel::ecColumnCount));
        const QRect lineRect = view->visualRect(Exercises()->index(line, 0));
        // Starts at the left edge and fills the viewport.
        QCOMPARE(lineRect.left(), 0);
        QCOMPARE(lineRect.width(), view->viewport()->width());
        // High enough for every wrapped line of the remark.
        QFont italic = view->font();
        italic.setItalic(true);
        // Measured in italic with 16 px kept free on each side; the test expects the row to be at
        // least this high.
        const QRect lines = QFontMetrics(italic).boundingRect(
            QRect(0, 0, lineRect.width() - 2 * 16, 100000),
            int(Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap), remark);
        // Makes sure the case really wraps, so the height check below means something.
        QVERIFY2(lines.height() > QFontMetrics(italic).height(), "the remark wraps");
        // Retried because the row height is adjusted after the layout.
        QTRY_VERIFY2(
            view->rowHeight(line) >= lines.height(),
            qPrintable(QStringLiteral("%1 < %2").arg(view->rowHeight(line)).arg(lines.height())));
        // A tap on the remark focuses its exercise and starts nothing.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, lineRect.center());
        // The clicked remark row maps back to Rondo's exercise index.
        QCOMPARE(Exercises()->ExerciseOfRow(view->currentIndex().row()),
                 ExerciseNamed(QStringLiteral("Rondo")));
        // The tap sent no start request.
        QCOMPARE(FServer->bodies(QStringLiteral("SetStartExercise")).size(), 0);
    }

    void largeModeDoublesThePage()
    {
        ShowPage();
        const int width = FFrame->ExerciseView()->width();
        const int box = FFrame->ExerciseBox()->width();
        FFrame->signalAfterScaling(2.0);
        QVERIFY(FFrame->LargeMode());
        QCOMPARE(FFrame->ExerciseView()->width(), 2 * width);
        QCOMPARE(FFrame->ExerciseBox()->width(), 2 * box);
        // 0.5 after 2.0 brings the widths back, so each factor applies to the current size.
        FFrame->signalAfterScaling(0.5);
        QCOMPARE(FFrame->ExerciseView()->width(), width);
    }

    // The drop-down button of "Add custom exercise" is a touch target as
    // wide as the box is high, and it and its arrow double in large mode.
    void exerciseDropDownButtonGrows()
    {
        ShowPage();
        QComboBox *box = FFrame->ExerciseBox();
        // The arrow's sub-control rectangle, as the style reports it for an editable, framed combo
        // box.
        const auto button = [box] {
            QStyleOptionComboBox option;
            option.initFrom(box);
            option.editable = true;
            option.frame = true;
            option.subControls = QStyle::SC_All;
            return box->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                QStyle::SC_ComboBoxArrow, box);
        };
        // The width of the dark strokes of the arrow inside the button.
        const auto arrowWidth = [box](const QRect &aButton) {
            const QImage picture = box->grab().toImage();
            int left = aButton.right(), right = aButton.left() - 1;
            for (int y = aButton.top(); y <= aButton.bottom(); ++y) {
                for (int x = aButton.left(); x <= aButton.right(); ++x) {
                    // Skips any pixel of the rectangle that lies outside the grab.
                    if (picture.rect().contains(x, y) && qGray(picture.pixel(x, y)) < 110) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                    }
                }
            }
            return right - left + 1;
        };
        // Lets pending layout and style changes apply before measuring.
        QCoreApplication::processEvents();
        const QRect normal = button();
        // Allows a 2 px margin against the box's height.
        QVERIFY2(normal.width() >= box->height() - 2,
                 qPrintable(QStringLiteral("%1 < %2").arg(normal.width()).arg(box->height())));
        const int normalArrow = arrowWidth(normal);
        QVERIFY(normalArrow >= 8);

        FFrame->signalAfterScaling(2.0);
        QCoreApplication::processEvents();
        const QRect large = button();
        // The button and the arrow must double within 2 px and 3 px respectively, to allow for
        // pixel rounding.
        QVERIFY2(std::abs(large.width() - 2 * normal.width()) <= 2,
                 qPrintable(QStringLiteral("%1 -> %2").arg(normal.width()).arg(large.width())));
        const int largeArrow = arrowWidth(large);
        QVERIFY2(std::abs(largeArrow - 2 * normalArrow) <= 3,
                 qPrintable(QStringLiteral("%1 -> %2").arg(normalArrow).arg(largeArrow)));
        // Returns the page to normal size.
        FFrame->signalAfterScaling(0.5);
    }
};

NUK_TEST_MAIN(tst_modMarkers)
#include "tst_modMarkers.moc"
