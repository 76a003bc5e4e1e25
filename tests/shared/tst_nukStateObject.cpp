/*
 * Exercises the state tree rooted in TnukStateObject: the root's system state with its change
 * handler and modified flag, its parts (QTX systems with base stations, cameras, ball tracking,
 * transponders and the data part) and the stream location check. Most tests build a tree, often
 * through fill(), then call one operation and check which fields it resets, keeps or marks. The
 * handler and the modified flag are the only signals of change these tests rely on, and they
 * follow different rules: plain setters, Clear and a new dataset GUID never call the handler, and
 * only some writes set the flag. Lists differ in whether adding an existing key finds it or
 * appends a second entry, and positional getters throw std::out_of_range when out of range.
 */
#include "nukStateObject.h"

#include <QTest>

#include <stdexcept>
#include <utility>
#include <vector>

using Transition = std::pair<TnukStateKind, TnukStateKind>;

class tst_nukStateObject : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void stateEnumeration();
    void equalStateDoesNothing();
    void handlerSeesOldState();
    void handlerMayReplaceItself();
    void clearFiresNothing();
    void clearKeepsWhatItShould();
    void datasetGuidClearsTree();
    void datasetGuidSameKeepsTree();
    void plainWritesLeaveModified();
    void qtxGetterAdds();
    void addQTXSystemFindOrAdd();
    void baseStations();
    void qtxClear();
    void camerasAppend();
    void cameraLists_data();
    void cameraLists();
    void transponders();
    void ballTracking();
    void positionalGettersFail();
    void playableStream_data();
    void playableStream();

private:
    // A tree with something in every part.
    static void fill(TnukStateObject &state);
};

// Puts one entry in every list and sets the data part, so a test can see each part emptied or
// kept; none of these calls sets the root's modified flag, as plainWritesLeaveModified checks
// straight after calling it.
void tst_nukStateObject::fill(TnukStateObject &state)
{
    state.QTX()->GetBaseStation(QStringLiteral("BS1"));
    state.QTX()->SetPitch(QStringLiteral("Main"));
    state.Cameras()->AddCamera(1, QStringLiteral("Cam"), true);
    state.BallTracking()->AddBallTracking(4, QStringLiteral("Ball"));
    state.TranspondersInfo()->AddTransponder(5);
    state.TranspondersInfo()->SetPreparationID(9);
    state.Data()->SetRecording(true);
    state.Data()->SetReason(QStringLiteral("busy"));
    state.Data()->SetState(stkRecording);
    state.SetStateDescription(QStringLiteral("All fine"));
}

// Pins the enum to one byte with values 0 to 8 in this order and StateKindCount one past the last,
// so a moved or inserted value fails here.
void tst_nukStateObject::stateEnumeration()
{
    QCOMPARE(sizeof(TnukStateKind), size_t(1));
    QCOMPARE(int(stkUnknown), 0);
    QCOMPARE(int(stkOK), 1);
    QCOMPARE(int(stkRecording), 2);
    QCOMPARE(int(stkInformation), 3);
    QCOMPARE(int(stkWarning), 4);
    QCOMPARE(int(stkError), 5);
    QCOMPARE(int(stkFailed), 6);
    QCOMPARE(int(stkTimeOut), 7);
    QCOMPARE(int(stkReplay), 8);
    QCOMPARE(StateKindCount, 9);
}

// SetState calls the handler and sets the modified flag only when the new value differs from the
// stored one; storing stkOK twice gives one call, and the second store leaves a cleared flag
// cleared.
void tst_nukStateObject::equalStateDoesNothing()
{
    TnukStateObject state;
    int calls = 0;
    state.SetOnSystemStateChanged([&](TnukStateKind, TnukStateKind) { ++calls; });
    state.SetState(stkOK);
    QCOMPARE(calls, 1);
    QVERIFY(state.IsModified());
    state.ClearModified();
    state.SetState(stkOK);
    QCOMPARE(calls, 1);
    QVERIFY(!state.IsModified());

    // Without a handler the change is stored and marked all the same.
    TnukStateObject bare;
    bare.SetState(stkError);
    QCOMPARE(bare.State(), stkError);
    QVERIFY(bare.IsModified());
}

// The handler runs before the change is stored: during the call State() still returns stkOK and
// IsModified() is still false, and both are updated only after it returns.
void tst_nukStateObject::handlerSeesOldState()
{
    TnukStateObject state;
    state.SetState(stkOK);
    state.ClearModified();
    std::vector<Transition> seen;
    std::vector<TnukStateKind> storedDuring;
    std::vector<bool> modifiedDuring;
    state.SetOnSystemStateChanged([&](TnukStateKind oldState, TnukStateKind newState) {
        seen.emplace_back(oldState, newState);
        storedDuring.push_back(state.State());
        modifiedDuring.push_back(state.IsModified());
    });
    state.SetState(stkRecording);
    QCOMPARE(seen, (std::vector<Transition>{{stkOK, stkRecording}}));
    QCOMPARE(storedDuring, std::vector<TnukStateKind>{stkOK});
    QCOMPARE(modifiedDuring, std::vector<bool>{false});
    QCOMPARE(state.State(), stkRecording);
    QVERIFY(state.IsModified());
}

// A handler may install another handler while it is being called; the new one is not called for
// the change in progress (after stkOK, second is still 0) and is called only from the next change,
// so each counter ends at 1.
void tst_nukStateObject::handlerMayReplaceItself()
{
    TnukStateObject state;
    int first = 0;
    int second = 0;
    state.SetOnSystemStateChanged([&](TnukStateKind, TnukStateKind) {
        ++first;
        state.SetOnSystemStateChanged([&](TnukStateKind, TnukStateKind) { ++second; });
    });
    state.SetState(stkOK);
    state.SetState(stkError);
    QCOMPARE(first, 1);
    QCOMPARE(second, 1);
}

// Clear puts the state back to stkUnknown without calling the handler, so the next SetState
// reports stkUnknown as the old value.
void tst_nukStateObject::clearFiresNothing()
{
    TnukStateObject state;
    state.SetState(stkRecording);
    std::vector<Transition> seen;
    state.SetOnSystemStateChanged([&](TnukStateKind oldState, TnukStateKind newState) {
        seen.emplace_back(oldState, newState);
    });
    state.Clear();
    QCOMPARE(state.State(), stkUnknown);
    QVERIFY(seen.empty());
    state.SetState(stkOK);
    QCOMPARE(seen, (std::vector<Transition>{{stkUnknown, stkOK}}));
}

// Clear empties every list, the description, the transponders' PreparationID and the data fields,
// but keeps the root's PreparationID, the modified flag, the handler, and the state and reason of
// the Cameras and BallTracking lists themselves.
void tst_nukStateObject::clearKeepsWhatItShould()
{
    TnukStateObject state;
    fill(state);
    state.SetPreparationID(17);
    state.Cameras()->SetState(stkWarning);
    state.Cameras()->SetReason(QStringLiteral("cam reason"));
    state.BallTracking()->SetState(stkError);
    state.BallTracking()->SetReason(QStringLiteral("ball reason"));
    state.SetModified();
    bool handled = false;
    state.SetOnSystemStateChanged([&](TnukStateKind, TnukStateKind) { handled = true; });

    state.Clear();

    QVERIFY(state.StateDescription().isEmpty());
    QCOMPARE(state.QTXSytems()->Count(), 0);
    QCOMPARE(state.Cameras()->Count(), 0);
    QCOMPARE(state.BallTracking()->Count(), 0);
    QCOMPARE(state.TranspondersInfo()->Count(), 0);
    QCOMPARE(state.TranspondersInfo()->PreparationID(), 0);
    QVERIFY(!state.Data()->Recording());
    QCOMPARE(state.Data()->State(), stkUnknown);
    QVERIFY(state.Data()->Reason().isEmpty());

    QCOMPARE(state.PreparationID(), 17);
    QVERIFY(state.IsModified());
    QCOMPARE(state.Cameras()->State(), stkWarning);
    QCOMPARE(state.Cameras()->Reason(), QStringLiteral("cam reason"));
    QCOMPARE(state.BallTracking()->State(), stkError);
    QCOMPARE(state.BallTracking()->Reason(), QStringLiteral("ball reason"));
    state.SetState(stkOK);
    QVERIFY2(handled, "the handler survives a clear");
}

// Setting a dataset GUID that differs from the stored one clears the tree as Clear does, sets the
// modified flag and resets the state to stkUnknown without calling the handler.
void tst_nukStateObject::datasetGuidClearsTree()
{
    TnukStateObject state;
    state.Data()->SetDatasetGUID(QStringLiteral("{A}"));
    state.SetState(stkRecording);
    fill(state);
    state.ClearModified();
    std::vector<Transition> seen;
    state.SetOnSystemStateChanged([&](TnukStateKind oldState, TnukStateKind newState) {
        seen.emplace_back(oldState, newState);
    });

    // Case matters: another spelling is another data set.
    state.Data()->SetDatasetGUID(QStringLiteral("{a}"));

    // The new GUID survives the clear it triggers.
    QCOMPARE(state.Data()->DatasetGUID(), QStringLiteral("{a}"));
    QVERIFY(state.IsModified());
    QCOMPARE(state.State(), stkUnknown);
    QVERIFY(seen.empty());
    QCOMPARE(state.QTXSytems()->Count(), 0);
    QCOMPARE(state.Cameras()->Count(), 0);
    QCOMPARE(state.TranspondersInfo()->Count(), 0);
    QCOMPARE(state.BallTracking()->Count(), 0);
    QVERIFY(!state.Data()->Recording());
    QVERIFY(state.StateDescription().isEmpty());

    // The next state reply starts from stkUnknown.
    state.SetState(stkOK);
    // A single transition from stkUnknown shows the reset was silent and the next reply is
    // reported as a change.
    QCOMPARE(seen, (std::vector<Transition>{{stkUnknown, stkOK}}));

    // To the empty text is a change too.
    fill(state);
    // The empty GUID differs from "{a}", so the freshly filled tree is cleared again.
    state.Data()->SetDatasetGUID(QString());
    QCOMPARE(state.Cameras()->Count(), 0);
    QVERIFY(state.Data()->DatasetGUID().isEmpty());
}

// Setting the GUID already stored changes nothing: no flag, no reset, every part keeps its
// entries.
void tst_nukStateObject::datasetGuidSameKeepsTree()
{
    TnukStateObject state;
    state.Data()->SetDatasetGUID(QStringLiteral("{A}"));
    fill(state);
    state.SetState(stkOK);
    state.ClearModified();
    state.Data()->SetDatasetGUID(QStringLiteral("{A}"));
    QVERIFY(!state.IsModified());
    QCOMPARE(state.State(), stkOK);
    QCOMPARE(state.Cameras()->Count(), 1);
    QCOMPARE(state.TranspondersInfo()->Count(), 1);
    QCOMPARE(state.QTX()->BaseStationCount(), 1);
    QVERIFY(state.Data()->Recording());
}

// Root SetReason writes the StateDescription text, and neither it, SetPreparationID nor a data
// setter sets the modified flag.
void tst_nukStateObject::plainWritesLeaveModified()
{
    TnukStateObject state;
    fill(state);
    state.SetReason(QStringLiteral("other"));
    state.SetPreparationID(3);
    state.Data()->SetDurationInMS(1000);
    QVERIFY(!state.IsModified());
    QCOMPARE(state.StateDescription(), QStringLiteral("other"));

    // Any part reaches the root's flag through its base.
    state.Cameras()->GetItems(0)->SetModified();
    QVERIFY(state.IsModified());
    // A part made with no owner takes SetModified without effect and stores a GUID with no tree to
    // clear.
    TnukDataStateObject orphan(nullptr);
    orphan.SetModified(); // no owner, nothing to mark
    orphan.SetDatasetGUID(QStringLiteral("{X}"));
    QCOMPARE(orphan.DatasetGUID(), QStringLiteral("{X}"));
}

// QTX() adds a default system (field ID 0, empty description) when the list is empty and returns
// that same one afterwards; adding it this way does not set the modified flag.
void tst_nukStateObject::qtxGetterAdds()
{
    TnukStateObject state;
    QCOMPARE(state.QTXSytems()->Count(), 0);
    TnukQTXStateObject *qtx = state.QTX();
    QVERIFY(qtx);
    QCOMPARE(state.QTXSytems()->Count(), 1);
    QCOMPARE(qtx->FieldID(), 0);
    QVERIFY(qtx->Description().isEmpty());
    QCOMPARE(state.QTX(), qtx);
    QCOMPARE(state.QTXSytems()->Count(), 1);
    QVERIFY(!state.IsModified());
}

// AddQTXSystem finds by field ID before adding, so a second call with 3 returns the first entry
// and keeps its description "A"; QTX() returns the first entry, and an added system's owner is the
// root.
void tst_nukStateObject::addQTXSystemFindOrAdd()
{
    TnukStateObject state;
    auto *systems = state.QTXSytems();
    TnukQTXStateObject *a = systems->AddQTXSystem(3, QStringLiteral("A"));
    TnukQTXStateObject *b = systems->AddQTXSystem(3, QStringLiteral("B"));
    QCOMPARE(a, b);
    QCOMPARE(a->Description(), QStringLiteral("A"));
    TnukQTXStateObject *other = systems->AddQTXSystem(4, QStringLiteral("C"));
    QVERIFY(other != a);
    QCOMPARE(systems->Count(), 2);
    QCOMPARE(systems->QTXByFieldID(4), other);
    QCOMPARE(systems->QTXByFieldID(5), nullptr);
    QCOMPARE(systems->Item(1), other);
    QCOMPARE(state.QTX(), a);
    QCOMPARE(a->Owner(), &state);
}

// GetBaseStation returns null for an empty name and adds nothing; otherwise it finds by exact name
// or appends, while BaseStation() only looks up.
void tst_nukStateObject::baseStations()
{
    TnukStateObject state;
    TnukQTXStateObject *qtx = state.QTX();
    QCOMPARE(qtx->GetBaseStation(QString()), nullptr);
    QCOMPARE(qtx->BaseStationCount(), 0);
    TnukBasestationStateObject *bs = qtx->GetBaseStation(QStringLiteral("BS1"));
    QVERIFY(bs);
    QCOMPARE(bs->BSName(), QStringLiteral("BS1"));
    QCOMPARE(bs->DBValue(), 0);
    QVERIFY(!bs->Failed());
    QCOMPARE(qtx->BaseStation(QStringLiteral("BS1")), bs);
    QCOMPARE(qtx->BaseStationCount(), 1);
    // Exact comparison: another spelling is another station.
    QVERIFY(qtx->GetBaseStation(QStringLiteral("bs1")) != bs);
    QCOMPARE(qtx->BaseStationCount(), 2);
    QCOMPARE(qtx->BaseStations().front().get(), bs);

    bs->SetDBValue(-60);
    bs->SetNormValue(80);
    bs->SetFailed(true);
    // A base station's Clear resets its values but keeps its name, so it can still be found.
    bs->Clear();
    QCOMPARE(bs->DBValue(), 0);
    QCOMPARE(bs->NormValue(), 0);
    QVERIFY(!bs->Failed());
    QCOMPARE(bs->BSName(), QStringLiteral("BS1"));
}

// A QTX system's Clear resets every value and removes its base stations but keeps FieldID and
// Description, which identify it.
void tst_nukStateObject::qtxClear()
{
    TnukStateObject state;
    TnukQTXStateObject *qtx = state.QTXSytems()->AddQTXSystem(2, QStringLiteral("Field 2"));
    qtx->SetPitch(QStringLiteral("P"));
    qtx->SetPreparation(QStringLiteral("Prep"));
    qtx->SetFailedBaseStations(2);
    qtx->SetActivated(true);
    qtx->GetBaseStation(QStringLiteral("BS"));
    qtx->SetLostPackages(4);
    qtx->SetInvalidPacketSize(5);
    qtx->SetState(stkWarning);
    qtx->SetPreparationID(6);
    qtx->SetReceivingErors(7);
    qtx->SetReason(QStringLiteral("R"));
    qtx->Clear();
    QVERIFY(qtx->Pitch().isEmpty());
    QVERIFY(qtx->Preparation().isEmpty());
    QCOMPARE(qtx->FailedBaseStations(), 0);
    QVERIFY(!qtx->Activated());
    QCOMPARE(qtx->BaseStationCount(), 0);
    QCOMPARE(qtx->LostPackages(), 0);
    QCOMPARE(qtx->InvalidPacketSize(), 0);
    QCOMPARE(qtx->State(), stkUnknown);
    QCOMPARE(qtx->PreparationID(), 0);
    QCOMPARE(qtx->ReceivingErors(), 0);
    QVERIFY(qtx->Reason().isEmpty());
    QCOMPARE(qtx->FieldID(), 2);
    QCOMPARE(qtx->Description(), QStringLiteral("Field 2"));
}

// AddCamera always appends, even for an index already present; CamByIndex returns the first match,
// so index 2 finds "North". A new camera starts at stkOK, unlike a new ball tracking entry.
void tst_nukStateObject::camerasAppend()
{
    TnukStateObject state;
    auto *cameras = state.Cameras();
    TnukCameraStateObject *first = cameras->AddCamera(2, QStringLiteral("North"), true);
    TnukCameraStateObject *second = cameras->AddCamera(2, QStringLiteral("South"), false);
    QCOMPARE(cameras->Count(), 2);
    QVERIFY(first != second);
    QCOMPARE(cameras->CamByIndex(2), first);
    QCOMPARE(cameras->CamByIndex(3), nullptr);
    QCOMPARE(cameras->Item(1), second);

    QCOMPARE(first->State(), stkOK);
    QCOMPARE(first->CamIndex(), 2);
    QCOMPARE(first->Camera(), QStringLiteral("North"));
    QVERIFY(first->PTZ());
    QVERIFY(!second->PTZ());
    QVERIFY(!first->Recording());
    QCOMPARE(first->Filesize(), 0);
    QVERIFY(first->Filename().isEmpty());
    QVERIFY(first->Reason().isEmpty());
    QVERIFY(first->RTSPStream().isEmpty());
    QVERIFY(first->Following().isEmpty());
    QCOMPARE(first->PresetCount(), 0);
    QVERIFY(!state.IsModified());
}

// Presets split on ';' only: spaces and commas stay in items, empty items are kept, and the empty
// text gives no items rather than one empty item.
void tst_nukStateObject::cameraLists_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("items");

    QTest::newRow("empty") << "" << QStringList();
    QTest::newRow("two") << "12;7" << QStringList{"12", "7"};
    QTest::newRow("spaces belong to items") << "Home ; Goal 2" << QStringList{"Home ", " Goal 2"};
    QTest::newRow("commas are no separators") << "a,b;c" << QStringList{"a,b", "c"};
    QTest::newRow("empty items kept") << "a;;b;" << QStringList{"a", "", "b", ""};
}

// GetPreset and Preset agree for every index in range, and Presets() returns the text exactly as
// set, so splitting loses nothing.
void tst_nukStateObject::cameraLists()
{
    QFETCH(QString, text);
    QFETCH(QStringList, items);
    TnukCameraStateObject camera(nullptr);
    camera.SetPresets(text);
    QCOMPARE(camera.PresetCount(), int(items.size()));
    for (int i = 0; i < items.size(); ++i) {
        QCOMPARE(camera.GetPreset(i), items.at(i));
        QCOMPARE(camera.Preset(i), items.at(i));
    }
    QCOMPARE(camera.Presets(), text);
    camera.SetFollowing(text);
    QCOMPARE(camera.Following(), text);
}

// AddTransponder finds by TpID before adding, so adding 5 twice keeps one entry; DeleteByTPid with
// an unknown ID leaves the list as it is.
void tst_nukStateObject::transponders()
{
    TnukStateObject state;
    auto *list = state.TranspondersInfo();
    TnukTransponderStateObject *t = list->AddTransponder(5);
    QCOMPARE(list->AddTransponder(5), t);
    QCOMPARE(list->Count(), 1);
    QCOMPARE(t->TpID(), 5);
    QVERIFY(t->VestID().isEmpty());
    QCOMPARE(t->Active(), 0);
    QCOMPARE(list->TransponderStateByTPid(5), t);
    QCOMPARE(list->TransponderStateByTPid(6), nullptr);

    list->DeleteByTPid(6);
    QCOMPARE(list->Count(), 1);
    list->AddTransponder(7);
    list->DeleteByTPid(5);
    QCOMPARE(list->Count(), 1);
    QCOMPARE(list->Items(0)->TpID(), 7);

    TnukTransponderStateObject *u = list->GetItems(0);
    u->SetAthletename(QStringLiteral("Eva"));
    u->SetVestID(QStringLiteral("V7"));
    u->SetFrequency(3);
    u->SetFollowed(QStringLiteral("Cam 1"));
    u->SetBaseStations(4);
    u->SetBatteryValue(88);
    u->SetQuality(90);
    u->SetActive(2);
    // Unlike a camera or base station, a transponder's Clear also zeroes its ID.
    u->Clear();
    QCOMPARE(u->TpID(), 0);
    QVERIFY(u->Athletename().isEmpty());
    QVERIFY(u->VestID().isEmpty());
    QCOMPARE(u->Frequency(), 0);
    QVERIFY(u->Followed().isEmpty());
    QCOMPARE(u->BaseStations(), 0);
    QCOMPARE(u->BatteryValue(), 0);
    QCOMPARE(u->Quality(), 0);
    QCOMPARE(u->Active(), 0);

    list->SetPreparationID(4);
    // The list's Clear also resets its PreparationID.
    list->Clear();
    QCOMPARE(list->Count(), 0);
    QCOMPARE(list->PreparationID(), 0);
}

// AddBallTracking appends even when the ID is already present, and a new entry starts inactive at
// stkUnknown.
void tst_nukStateObject::ballTracking()
{
    TnukStateObject state;
    auto *list = state.BallTracking();
    TnukBallTrackingStateObject *a = list->AddBallTracking(1, QStringLiteral("Ball A"));
    TnukBallTrackingStateObject *b = list->AddBallTracking(1, QStringLiteral("Ball B"));
    QVERIFY(a != b);
    QCOMPARE(list->Count(), 2);
    QCOMPARE(a->ID(), 1);
    QCOMPARE(a->Name(), QStringLiteral("Ball A"));
    QCOMPARE(a->State(), stkUnknown);
    QVERIFY(!a->Active());
    QVERIFY(!a->Recording());
    QCOMPARE(a->ConfiguredCameras(), 0);
    QCOMPARE(a->ActiveCameras(), 0);
    QCOMPARE(list->Items(1), b);
    list->Clear();
    QCOMPARE(list->Count(), 0);
}

// Each positional getter throws std::out_of_range past the end or for a negative index instead of
// returning null; a camera with no presets throws even for index 0.
void tst_nukStateObject::positionalGettersFail()
{
    TnukStateObject state;
    fill(state);
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.Cameras()->GetItems(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.Cameras()->GetItems(-1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.BallTracking()->GetItems(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.QTXSytems()->GetItems(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.TranspondersInfo()->GetItems(1));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.Cameras()->GetItems(0)->GetPreset(0));
    state.Cameras()->GetItems(0)->SetPresets(QStringLiteral("p1"));
    QCOMPARE(state.Cameras()->GetItems(0)->GetPreset(0), QStringLiteral("p1"));
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, state.Cameras()->GetItems(0)->GetPreset(-1));
}

// Only rtsp and rtsps, in either case, with a host and no whitespace or line break anywhere in the
// text, count as playable; other schemes, empty text and plain words do not.
void tst_nukStateObject::playableStream_data()
{
    QTest::addColumn<QString>("location");
    QTest::addColumn<bool>("playable");

    QTest::newRow("rtsp") << "rtsp://10.0.0.5:554/stream1" << true;
    QTest::newRow("rtsps upper case") << "RTSPS://cam.local/live" << true;
    QTest::newRow("empty") << "" << false;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("http") << "http://10.0.0.5/stream" << false;
    QTest::newRow("option after space") << "rtsp://10.0.0.5/s :sout=#file{dst=/tmp/x}" << false;
    QTest::newRow("newline") << "rtsp://10.0.0.5/s\n:option" << false;
    QTest::newRow("no host") << "rtsp:///stream" << false;
    QTest::newRow("plain text") << "camera 1" << false;
}

void tst_nukStateObject::playableStream()
{
    QFETCH(QString, location);
    QFETCH(bool, playable);
    QCOMPARE(IsPlayableStreamLocation(location), playable);
}

NUK_TEST_GUILESS_MAIN(tst_nukStateObject)
#include "tst_nukStateObject.moc"
