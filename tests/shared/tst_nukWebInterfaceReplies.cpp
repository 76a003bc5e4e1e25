// The reply readers, fed reply texts directly: good replies, and the malformed
// ones a real server or a broken network can produce.

#include "nukDataSetInfo.h"
#include "nukEventInfo.h"
#include "nukFakeModuleManager.h"
#include "nukModules.h"
#include "nukPitchRepair.h"
#include "nukPlayers.h"
#include "nukPositionsInfo.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QtTest>

#include <memory>

namespace {

// Every value of every position, in list order, as text: two lists that read
// the same give the same lines.
QStringList positionLines(const TnukPositionsInfo &aPositions)
{
    // Prints a null text as <null> and any other text in quotes, so a null text and an empty one
    // give different lines and a comparison catches the difference.
    const auto text = [](const QString &t) {
        return t.isNull() ? QStringLiteral("<null>") : QLatin1Char('"') + t + QLatin1Char('"');
    };
    // Writes a list as its numbers joined by ';' in brackets: {1, 2, 3} gives "[1;2;3]" and an
    // empty list gives "[]".
    const auto list = [](const QList<int> &l) {
        QStringList parts;
        for (const int v : l)
            parts << QString::number(v);
        return QLatin1Char('[') + parts.join(QLatin1Char(';')) + QLatin1Char(']');
    };
    QStringList lines;
    // One line per position in Items() order, so two lists with the same positions in another
    // order also compare unequal.
    for (const auto &item : aPositions.Items()) {
        const TnukPosition &p = *item;
        QStringList v;
        // Each double is written with 17 significant digits, enough to tell apart any two
        // different doubles: 0.1 prints as 0.10000000000000001, so a value off in its last bit
        // still shows.
        for (const double d :
             {p.Acceleration(),    p.Heartbeat(),       p.TrackPosInM(),  p.LanePosInM(),
              p.Speed(),           p.x_pos(),           p.y_pos(),        p.z_pos(),
              p.DecelIndex(),      p.HRIndex(),         p.SpeedIndex(),   p.DistanceInM(),
              p.HIDinM(),          p.AccelIndex(),      p.DistDeltaInM(), p.AthleteMaxAccel(),
              p.AthleteMaxDecel(), p.AthleteMaxSpeed(), p.HeartbeatMax(), p.SpeedMax()})
            v << QString::number(d, 'g', 17);
        // The integer-like values are of several types (colour, flag, role and counts), so each is
        // widened to qint64 and one loop prints them all.
        for (const qint64 i :
             {qint64(p.TpID()), qint64(p.TimestampMS()), qint64(p.DtsID()),
              qint64(p.Decelerations()), qint64(p.Sprints()), qint64(p.Accelerations()),
              qint64(p.PlrID()), qint64(p.AthleteMaxHB()), qint64(p.ShirtNumber()),
              qint64(p.TeamID()), qint64(p.PlayerRole()), qint64(p.FatigueIndex()),
              qint64(p.ShirtColor()), qint64(p.HeartbeatHITimeMS()), qint64(p.Active()),
              qint64(p.AntennaID()), qint64(p.NumberShifts()), qint64(p.AvgTOIShiftMS())})
            v << QString::number(i);
        // These getters return references, so the braced list can hold their addresses; each text
        // then goes through the text lambda.
        for (const QString *t : {&p.Athletename(), &p.VestID(), &p.SpeedDistribute(),
                                 &p.DecelDistribute(), &p.AccelDistribute(), &p.HeartDistribute()})
            v << text(*t);
        // Same as the texts: the lists are taken by address and written through the list lambda.
        for (const QList<int> *l :
             {&p.AccelArray(), &p.SprintsArray(), &p.DecelArray(), &p.SpeedArray(),
              &p.AccelIndexArray(), &p.DecelIndexArray(), &p.HeartIndexArray()})
            v << list(*l);
        // The fields always come in the fixed order of the loops above, so two lines match only
        // when every field of the position matches.
        lines << v.join(QLatin1Char(' '));
    }
    return lines;
}

// Values that no positions reply carries, and texts, set on every position
// from elsewhere, as a page could.
void touchPositions(TnukPositionsInfo &aPositions)
{
    // Called before each reply in positionsReadAsIfMadeAnew: if a reader kept any of these values
    // instead of writing the position afresh, its line would differ from the one a new client
    // reads.
    for (const auto &item : aPositions.Items()) {
        TnukPosition &p = *item;
        p.SetShirtNumber(9);
        p.SetTimestampMS(5);
        p.SetDistDeltaInM(1.5);
        p.SetHeartDistribute(QStringLiteral("1;2"));
        // HeartIndexArray() returns a modifiable reference, so the list is assigned in place.
        p.HeartIndexArray() = {3, 4};
        p.SetAthletename(QStringLiteral("set elsewhere"));
        // A null text, which positionLines prints as <null> and not as "", so a reader that leaves
        // it alone is caught.
        p.SetVestID(QString());
    }
}

// A position with every value a positions reply carries.
QString fullPosition(int aTPid, const QString &aName, double aX)
{
    // %1 appears twice, in "vestid" as "v%1" and in "tpid": fullPosition(1, "Ann", 1.5) gives
    // vestid "v1", tpid 1, name "Ann" and x 1.5. Each arg() fills the lowest placeholder left, so
    // the three calls fill %1, %2 and %3 in turn.
    return QStringLiteral(
               "{\"vestid\":\"v%1\",\"tpid\":%1,\"name\":\"%2\",\"active\":\"1\","
               "\"antennaid\":3,\"shirt_color\":\"FF00\",\"playerid\":40,\"teamnr\":2,"
               "\"x\":%3,\"y\":-2.25,\"z\":0.5,\"distance\":1234.5,\"hid\":200,"
               "\"speed\":5.5,\"speed_max_value\":8.25,\"speed_index\":1.5,"
               "\"speed_distibute\":\"1;2;3\",\"athlete_max_speed\":9,\"nr_actions\":6,"
               "\"actions_per_cat\":\"4;2\",\"nr_accel\":7,\"accel_per_cat\":\"5;2\","
               "\"accel_index\":2,\"athlete_max_acceleration\":3.5,\"nr_decel\":8,"
               "\"decel_per_cat\":\"8\",\"athlete_max_deceleration\":-3.5,\"decel_index\":4,"
               "\"heartbeat\":150.5,\"heartbeat_max_value\":181,\"heartrate_index\":0.5,"
               "\"athlete_max_heartbeat\":190.5,\"heartbeat_hi_time\":90000}")
        .arg(aTPid)
        .arg(aName)
        .arg(aX);
}

// Collects the out-parameters of ProcessReply and any exception text. The defaults, stkUnknown, an
// empty message and ID 0, are what a test sees when the reply sets nothing.
struct TResult
{
    TnukStateKind State = stkUnknown;
    QString Message;
    int ID = 0;
    QString Error; // what a reader raised
};

} // namespace

// Qt Test class: each private slot is one test. init() runs before each test and cleanup() after
// it, so every test starts with a new client and an empty log.
class tst_nukWebInterfaceReplies : public QObject
{
    Q_OBJECT

private:
    // Made anew in init() and destroyed in cleanup(); tests reach every reader's results through
    // its getters.
    std::unique_ptr<TnukWebInterfaceClient> FClient;
    // Fake module manager that records log lines; tests look for expected text in Lines().
    TnukFakeModuleManager FLog;

    // Feeds one reply text to ProcessReply and catches any std::exception into Error, so a test
    // can check that a reader raised and what the partial result was without the test itself
    // failing. applyPing is passed through; ping() shows what false changes.
    TResult apply(const QString &reply, bool applyPing = true)
    {
        TResult r;
        try {
            // State, Message and ID come back through ProcessReply's out-parameters.
            FClient->ProcessReply(reply, r.State, r.Message, r.ID, applyPing);
        } catch (const std::exception &e) {
            r.Error = QString::fromUtf8(e.what());
        }
        return r;
    }

private Q_SLOTS:
    void init()
    {
        // The global ModuleManager points at FLog before the client is made, so whatever the
        // client logs lands in FLog.
        ModuleManager = &FLog;
        FLog.Clear();
        // No server selected: requests that readers start go nowhere.
        TabletConfig()->SetSelectedServer(nullptr);
        // Settings count as received at the start of each test; config() sets this back to false
        // to see a GetConfig reply set it.
        TabletConfig()->SetSettingsReceived(true);
        TnukWebInterfaceClient::TTimings t;
        t.TickMs = 3600000; // no ticks during these tests
        // The client is built after the global settings above are in place.
        FClient = std::make_unique<TnukWebInterfaceClient>(t);
    }
    void cleanup()
    {
        // The client goes first, while ModuleManager still points at FLog, and only then is the
        // pointer cleared.
        FClient.reset();
        ModuleManager = nullptr;
    }

    // The state text is matched exactly: "Unknown" maps to stkInformation, while "unknown" in
    // lower case, "OK" with a trailing blank, "TimeOut" and the number 1 all give stkUnknown.
    void stateTexts_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("OK") << "\"OK\"" << int(stkOK);
        QTest::newRow("Recording") << "\"Recording\"" << int(stkRecording);
        QTest::newRow("Information") << "\"Information\"" << int(stkInformation);
        QTest::newRow("Warning") << "\"Warning\"" << int(stkWarning);
        QTest::newRow("Error") << "\"Error\"" << int(stkError);
        QTest::newRow("Failed") << "\"Failed\"" << int(stkFailed);
        QTest::newRow("Unknown is information") << "\"Unknown\"" << int(stkInformation);
        QTest::newRow("Replay") << "\"Replay\"" << int(stkReplay);
        QTest::newRow("lower case") << "\"unknown\"" << int(stkUnknown);
        QTest::newRow("trailing blank") << "\"OK \"" << int(stkUnknown);
        QTest::newRow("TimeOut is no text") << "\"TimeOut\"" << int(stkUnknown);
        QTest::newRow("number") << "1" << int(stkUnknown);
    }
    void stateTexts()
    {
        QFETCH(QString, value);
        QFETCH(int, expected);
        // Wraps the value as the State of a SetMarker reply, whose state comes back through the
        // out-parameter (see commandResults).
        const TResult r = apply(QStringLiteral("{\"SetMarker\":{\"State\":%1}}").arg(value));
        QCOMPARE(int(r.State), expected);
        // With no State key at all the result stays stkUnknown.
        QCOMPARE(int(apply(QStringLiteral("{\"SetMarker\":{}}")).State), int(stkUnknown));
    }

    // Texts that do not parse as JSON (HTML, a cut-off object, an empty body) give stkError and a
    // message; valid JSON that is an array or has only unknown keys gives stkUnknown and no
    // message. No row raises.
    void envelope_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("hasMessage");
        QTest::newRow("no JSON") << "<html>busy</html>" << int(stkError) << true;
        QTest::newRow("truncated") << "{\"Ping\":{\"State\":\"OK\"" << int(stkError) << true;
        QTest::newRow("empty body") << "" << int(stkError) << true;
        QTest::newRow("array") << "[{\"Ping\":{\"State\":\"OK\"}}]" << int(stkUnknown) << false;
        QTest::newRow("unknown key")
            << "{\"Nonsense\":{\"State\":\"OK\"}}" << int(stkUnknown) << false;
    }
    void envelope()
    {
        QFETCH(QString, reply);
        QFETCH(int, state);
        QFETCH(bool, hasMessage);
        // Set to 77 beforehand so the check at the end proves that no positions reader ran.
        FClient->GetPositions()->SetTimeStampInMS(77);
        const TResult r = apply(reply);
        QCOMPARE(int(r.State), state);
        QCOMPARE(!r.Message.isEmpty(), hasMessage);
        QVERIFY(r.Error.isEmpty());
        // A read ping sets the counter to 10 (see ping()), so 0 means nothing here counted as a
        // ping.
        QCOMPARE(FClient->OnlineCounter(), 0);
        QCOMPARE(FClient->GetPositions()->TimeStampInMS(), 77);
    }

    void ping()
    {
        // First ping of data set "A-1": the returned state and message come from State and Reason.
        const TResult r = apply(QStringLiteral(
            "{\"Ping\":{\"State\":\"Recording\",\"Reason\":\"rec\",\"DatasetGUID\":\"A-1\","
            "\"PreparationID\":12,\"RemainingInMS\":500,\"DurationInMS\":9000}}"));
        QCOMPARE(int(r.State), int(stkRecording));
        QCOMPARE(r.Message, QStringLiteral("rec"));
        QCOMPARE(FClient->OnlineCounter(), 10);
        // The new data set empties the state tree after the state was set; the
        // next ping of the same data set keeps it.
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkUnknown));
        // Same data set again, so this time the state tree is filled and kept.
        apply(QStringLiteral(
            "{\"Ping\":{\"State\":\"Recording\",\"Reason\":\"rec\",\"DatasetGUID\":\"A-1\","
            "\"PreparationID\":12,\"RemainingInMS\":500,\"DurationInMS\":9000}}"));
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkRecording));
        QCOMPARE(FClient->GetSystemState()->StateDescription(), QStringLiteral("rec"));
        // The data set GUID is stored in braces: "A-1" becomes "{A-1}".
        QCOMPARE(FClient->GetDataSetGUID(), QStringLiteral("{A-1}"));
        QVERIFY(FClient->GetSystemState()->Data()->Recording());
        QCOMPARE(FClient->GetSystemState()->Data()->RemainingInMS(), 500);
        QCOMPARE(FClient->GetSystemState()->Data()->DurationInMS(), 9000);
        // Stored directly: no players request, so Received is left alone.
        FClient->GetPlayers()->SetReceived(true);
        QCOMPARE(FClient->GetPreparationID(), 12);
        QVERIFY(FClient->GetPlayers()->Received());

        // Not applied (a ping of another server): only the state comes out.
        FClient->GetSystemState()->SetState(stkOK);
        // With applyPing false the ping's State is still returned, but its Reason is not, the
        // state tree keeps the OK set above, the GUID stays "{A-1}", and the GetPositions pair in
        // the same reply does not reach the positions either, as the timestamp of 0 shows.
        const TResult other = apply(
            QStringLiteral("{\"Ping\":{\"State\":\"Error\",\"Reason\":\"x\",\"DatasetGUID\":\"B\"},"
                           "\"GetPositions\":{\"timestamp\":5}}"),
            false);
        QCOMPARE(int(other.State), int(stkError));
        QVERIFY(other.Message.isEmpty());
        QCOMPARE(int(FClient->GetSystemState()->State()), int(stkOK));
        QCOMPARE(FClient->GetDataSetGUID(), QStringLiteral("{A-1}"));
        QCOMPARE(FClient->GetPositions()->TimeStampInMS(), 0);
    }

    void pingThenPositionsInReplyOrder()
    {
        // The new data set of the ping empties the positions first; the
        // positions after it in the same reply are kept.
        const TResult r = apply(
            QStringLiteral("{\"Ping\":{\"State\":\"OK\",\"DatasetGUID\":\"G1\"},"
                           "\"GetPositions\":{\"timestamp\":9,\"positions\":[{\"tpid\":4}]}}"));
        // Reply order: the ping is read first and empties the positions, then GetPositions adds
        // transponder 4, so one position remains.
        QCOMPARE(int(r.State), int(stkOK));
        QCOMPARE(FClient->OnlineCounter(), 10);
        QCOMPARE(FClient->GetPositions()->Count(), 1);
        // The other way round, the ping's new data set empties them again.
        apply(QStringLiteral("{\"GetPositions\":{\"positions\":[{\"tpid\":4}]},"
                             "\"Ping\":{\"State\":\"OK\",\"DatasetGUID\":\"G2\"}}"));
        // Here GetPositions comes first and the ping's new GUID "G2" empties the list after it,
        // leaving 0.
        QCOMPARE(FClient->GetPositions()->Count(), 0);
    }

    void getState()
    {
        TnukStateObject *s = FClient->GetSystemState();
        // One reply that fills every branch of the state tree: the top-level State and Reason,
        // "data", "qtx" with its base stations, "Transponders", "cameras" with "cameraInfo", and
        // "balltracking" with "BallTrackingInfo".
        apply(QStringLiteral(
            "{\"GetState\":{\"data\":{\"DatasetGUID\":\"D1\",\"State\":\"Recording\","
            "\"Reason\":\"r\",\"Recording\":1,\"Duration\":60000,\"Remaining\":30000},"
            "\"State\":\"Warning\",\"Reason\":\"two stations down\","
            "\"qtx\":{\"State\":\"OK\",\"Reason\":\"q\",\"Failed Basestations\":2,"
            "\"Pitch\":\"Main\",\"Preparation\":\"Training\",\"PreparationID\":3,"
            "\"Basestations\":[{\"Name\":\"BS1\",\"NormValue\":80,\"Failed\":0,\"DBValue\":-40},"
            "{\"Name\":\"\",\"NormValue\":1},{\"Name\":\"BS2\",\"Failed\":1}]},"
            "\"Transponders\":[{\"TPID\":11,\"VestID\":\"7\",\"AthleteName\":\"Ann\","
            "\"Active\":1,\"Frequency\":20,\"Quality\":90,\"BaseStations\":4,"
            "\"BatteryValue\":55,\"Followed\":\"cam1\"}],"
            "\"cameraInfo\":{\"State\":\"OK\",\"Reason\":\"c\"},"
            "\"cameras\":[{\"ID\":2,\"Camera\":\"North\",\"PTZ\":1,\"State\":\"Recording\","
            "\"Recording\":1,\"Filesize\":5000000000,\"Following\":\"7;9\","
            "\"RTSPStream\":\"rtsp://127.0.0.1/n\",\"Presets\":\"a;b;c\"},{\"Camera\":\"NoID\"}],"
            "\"BallTrackingInfo\":{\"State\":\"Error\",\"Reason\":\"b\"},"
            "\"balltracking\":[{\"ID\":1,\"Name\":\"BT\",\"State\":\"OK\",\"Active\":1,"
            "\"Recording\":0,\"Cameras\":6,\"ActiveCameras\":5}]}}"));
        // The top-level State and Reason go to the system state, while "data" fills Data(), which
        // has its own state (Recording) and times.
        QCOMPARE(int(s->State()), int(stkWarning));
        QCOMPARE(s->StateDescription(), QStringLiteral("two stations down"));
        // "D1" from the data object is stored in braces, as with a ping.
        QCOMPARE(FClient->GetDataSetGUID(), QStringLiteral("{D1}"));
        QCOMPARE(int(s->Data()->State()), int(stkRecording));
        QVERIFY(s->Data()->Recording());
        QCOMPARE(s->Data()->DurationInMS(), 60000);
        QCOMPARE(s->Data()->RemainingInMS(), 30000);
        TnukQTXStateObject *q = s->QTX();
        QCOMPARE(q->FailedBaseStations(), 2);
        QCOMPARE(q->Pitch(), QStringLiteral("Main"));
        QCOMPARE(q->PreparationID(), 3);
        QCOMPARE(q->BaseStationCount(), 2); // the nameless one is skipped
        // Base stations are found by name; BS1 has its DBValue of -40, and BS2, given only
        // "Failed":1, reads as failed.
        QCOMPARE(q->GetBaseStation(QStringLiteral("BS1"))->DBValue(), -40);
        QVERIFY(q->GetBaseStation(QStringLiteral("BS2"))->Failed());
        QCOMPARE(s->TranspondersInfo()->Count(), 1);
        QCOMPARE(s->TranspondersInfo()->GetItems(0)->Athletename(), QStringLiteral("Ann"));
        QCOMPARE(s->TranspondersInfo()->GetItems(0)->BatteryValue(), 55);
        QCOMPARE(s->Cameras()->Count(), 2);
        TnukCameraStateObject *cam = s->Cameras()->GetItems(0);
        QCOMPARE(cam->CamIndex(), 2);
        QVERIFY(cam->PTZ());
        QCOMPARE(cam->Filesize(), Q_INT64_C(5000000000));
        // "Presets" is split on ';': "a;b;c" gives 3 presets.
        QCOMPARE(cam->PresetCount(), 3);
        // The camera without "ID" is still listed, with CamIndex -1.
        QCOMPARE(s->Cameras()->GetItems(1)->CamIndex(), -1);
        // The camera list takes its own state from "cameraInfo", and ball tracking from
        // "BallTrackingInfo" (Error here).
        QCOMPARE(int(s->Cameras()->State()), int(stkOK));
        QCOMPARE(s->BallTracking()->Count(), 1);
        QCOMPARE(s->BallTracking()->GetItems(0)->ConfiguredCameras(), 6);
        QCOMPARE(int(s->BallTracking()->State()), int(stkError));

        // Without State and cameras: the state is unknown, the lists empty,
        // the transponders stay.
        apply(QStringLiteral("{\"GetState\":{\"Reason\":\"later\"}}"));
        // Missing State means stkUnknown, not the Warning held before, while Reason still replaces
        // the description.
        QCOMPARE(int(s->State()), int(stkUnknown));
        QCOMPARE(s->StateDescription(), QStringLiteral("later"));
        QCOMPARE(s->Cameras()->Count(), 0);
        QCOMPARE(s->BallTracking()->Count(), 0);
        QCOMPARE(s->TranspondersInfo()->Count(), 1);
        // A GetState value that is no object changes nothing.
        s->SetState(stkOK);
        // GetState given as an array: the reader skips it and the OK set just before stays.
        apply(QStringLiteral("{\"GetState\":[1,2]}"));
        QCOMPARE(int(s->State()), int(stkOK));
    }

    void positions()
    {
        TnukPlayers *players = FClient->GetPlayers();
        // Transponder 4 starts inactive and 5 active, so the checks below show each position's
        // "active" copied onto the player with that transponder: 4 becomes active, 5 inactive.
        players->Add(4)->SetActive(false);
        players->Add(5)->SetActive(true);
        const TResult r = apply(QStringLiteral(
            "{\"GetPositions\":{\"timestamp\":123,\"fieldLengthInMM\":105000,"
            "\"fieldWidthInMM\":68000,\"positions\":[{\"vestid\":\"12\",\"tpid\":4,"
            "\"name\":\"Bo\",\"active\":\"1\",\"antennaid\":3,\"shirt_color\":\"FF00\","
            "\"playerid\":40,\"teamnr\":2,\"x\":1.5,\"y\":-2.25,\"z\":0,\"distance\":1234.5,"
            "\"hid\":200,\"speed\":5.5,\"speed_max_value\":8.25,\"speed_index\":1.5,"
            "\"speed_distibute\":\"1;2;3\",\"athlete_max_speed\":9,\"nr_actions\":6,"
            "\"actions_per_cat\":\"4;2\",\"nr_accel\":7,\"accel_per_cat\":\"5;2\","
            "\"accel_index\":\"2.5\",\"athlete_max_acceleration\":3.5,\"nr_decel\":8,"
            "\"decel_per_cat\":\"8\",\"athlete_max_deceleration\":-3.5,\"decel_index\":4,"
            "\"heartbeat\":150.5,\"heartbeat_max_value\":181,\"heartrate_index\":0.5,"
            "\"athlete_max_heartbeat\":190.5,\"heartbeat_hi_time\":90000},"
            "{\"tpid\":5,\"active\":true}]}}"));
        QCOMPARE(int(r.State), int(stkOK));
        // The reader writes this line to the log; it is looked up by its exact text.
        QVERIFY(FLog.Lines().contains(QStringLiteral("3 - ProcessGetPositions")));
        TnukPositionsInfo *p = FClient->GetPositions();
        QCOMPARE(p->TimeStampInMS(), 123);
        QCOMPARE(p->FieldLengthInMM(), 105000);
        QCOMPARE(p->Count(), 2);
        TnukPosition *a = p->GetItem(0);
        QCOMPARE(a->VestID(), QStringLiteral("12"));
        QVERIFY(a->Active());
        QVERIFY(players->PlayerByTPid(4)->Active());
        // "shirt_color" is hexadecimal text: "FF00" gives 0xFF00, which is 65280.
        QCOMPARE(a->ShirtColor(), TColor(0xFF00));
        QCOMPARE(a->y_pos(), -2.25);
        QCOMPARE(a->SpeedDistribute(), QStringLiteral("1;2;3"));
        // "speed_distibute" is kept as text and also split on ';' into SpeedArray: "1;2;3" gives
        // {1, 2, 3}.
        QCOMPARE(a->SpeedArray(), QList<int>({1, 2, 3}));
        // "actions_per_cat" fills SprintsArray: "4;2" gives {4, 2}.
        QCOMPARE(a->SprintsArray(), QList<int>({4, 2}));
        QCOMPARE(a->AccelIndex(), 0.0); // an integer text with a fraction
        // "decel_index" is the plain number 4, so it reads as 4.0; compare "accel_index" above,
        // given as the text "2.5".
        QCOMPARE(a->DecelIndex(), 4.0);
        QCOMPARE(a->HeartbeatMax(), 181.0);
        QCOMPARE(a->AthleteMaxHB(), 190); // halves to even
        QCOMPARE(a->HeartbeatHITimeMS(), 90000);
        // The keyword true is no "1": inactive, and so is the player.
        QVERIFY(!p->GetItem(1)->Active());
        // Inactive in the reply, so the player that was active before is now inactive too.
        QVERIFY(!players->PlayerByTPid(5)->Active());

        // Without "positions": times and size change, the positions stay.
        apply(QStringLiteral("{\"GetPositions\":{\"timestamp\":124,\"fieldWidthInMM\":1}}"));
        QCOMPARE(p->TimeStampInMS(), 124);
        QCOMPARE(p->FieldWidthInMM(), 1);
        // Earlier positions are kept when a reply has no "positions" key.
        QCOMPARE(p->Count(), 2);
        // "active" as the number 1 counts as active; "yes" does not.
        apply(QStringLiteral("{\"GetPositions\":{\"positions\":[{\"tpid\":4,\"active\":1},"
                             "{\"tpid\":5,\"active\":\"yes\"}]}}"));
        QVERIFY(p->GetItem(0)->Active());
        // Only transponder 4 is active: the number 1 counts, the text "yes" does not.
        QVERIFY(!p->GetItem(1)->Active());
    }

    // Every literal a reply may carry for a number, read through each kind of
    // reader at once: "playerid" (integer), "timestamp" (typed integer), "x"
    // (number) and "actions_per_cat" (delimited list of a text).
    void numberLiterals_data()
    {
        QTest::addColumn<QString>("json");
        // Expected PlrID, read from "playerid".
        QTest::addColumn<int>("integer");
        // Expected TimeStampInMS, read from "timestamp".
        QTest::addColumn<int>("typed");
        // Expected x_pos, read from "x".
        QTest::addColumn<double>("number");
        // Expected SprintsArray, read from "actions_per_cat".
        QTest::addColumn<QList<int>>("list");
        // clang-format off
        QTest::newRow("integer") << "42" << 42 << 42 << 42.0 << QList<int>{42};
        QTest::newRow("negative") << "-17" << -17 << -17 << -17.0 << QList<int>{-17};
        QTest::newRow("zero") << "0" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("negative zero") << "-0" << 0 << 0 << 0.0 << QList<int>{0};
        // Any fraction makes both integer readers give 0, while the list reader rounds to the
        // nearest: 12.7 gives 13.
        QTest::newRow("decimal") << "12.7" << 0 << 0 << 12.7 << QList<int>{13};
        // The list reader rounds halves to even: 2.5 gives 2, and -0.5 gives 0.
        QTest::newRow("half to even") << "2.5" << 0 << 0 << 2.5 << QList<int>{2};
        QTest::newRow("negative half") << "-0.5" << 0 << 0 << -0.5 << QList<int>{0};
        // Exponent notation is refused by both integer readers even for a whole value: 1e2 is 100
        // as a number and in the list, but 0 as an integer.
        QTest::newRow("exponent") << "1e2" << 0 << 0 << 100.0 << QList<int>{100};
        QTest::newRow("exponent with fraction") << "1.5E3" << 0 << 0 << 1500.0 << QList<int>{1500};
        QTest::newRow("negative exponent") << "25e-1" << 0 << 0 << 2.5 << QList<int>{2};
        QTest::newRow("largest Integer") << "2147483647" << 2147483647 << 2147483647
                                         << 2147483647.0 << QList<int>{2147483647};
        QTest::newRow("smallest Integer") << "-2147483648" << int(-2147483648LL)
                                          << int(-2147483648LL) << -2147483648.0
                                          << QList<int>{int(-2147483648LL)};
        // One past the largest int: the integer and list readers give 0, the typed reader gives
        // -2147483648, and the number reader 2147483648.0.
        QTest::newRow("beyond Integer") << "2147483648" << 0 << int(-2147483648LL)
                                        << 2147483648.0 << QList<int>{0};
        // Beyond 64 bits only the number reader gives a value, 1e20.
        QTest::newRow("beyond 64 bits") << "99999999999999999999" << 0 << 0 << 1e20
                                        << QList<int>{0};
        // A text beyond double range gives 0 in every reader.
        QTest::newRow("beyond Double") << "\"1e400\"" << 0 << 0 << 0.0 << QList<int>{0};
        // The long fraction is read as the nearest double, 0.1; the list reader rounds it to 0.
        QTest::newRow("long fraction") << "0.1000000000000000055511151231257827"
                                       << 0 << 0 << 0.1 << QList<int>{0};
        // A JSON text holding a number is read like the number itself by every reader.
        QTest::newRow("string of digits") << "\"42\"" << 42 << 42 << 42.0 << QList<int>{42};
        QTest::newRow("string decimal") << "\"-0.25\"" << 0 << 0 << -0.25 << QList<int>{0};
        // One leading plus is accepted; "+-1" gives -1 in every reader, while "++1" gives 0.
        QTest::newRow("string with plus") << "\"+5\"" << 5 << 5 << 5.0 << QList<int>{5};
        QTest::newRow("plus then minus") << "\"+-1\"" << -1 << -1 << -1.0 << QList<int>{-1};
        QTest::newRow("two plus") << "\"++1\"" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("leading zeros") << "\"007\"" << 7 << 7 << 7.0 << QList<int>{7};
        // ".5" and "5." are read only by the number reader and the list; "5." rounds to 5 in the
        // list, but both integer readers give 0.
        QTest::newRow("fraction only") << "\".5\"" << 0 << 0 << 0.5 << QList<int>{0};
        QTest::newRow("dot at the end") << "\"5.\"" << 0 << 0 << 5.0 << QList<int>{5};
        QTest::newRow("exponent cut") << "\"1e\"" << 0 << 0 << 0.0 << QList<int>{0};
        // Surrounding blanks are accepted by the number and list readers, not by the integer ones;
        // a tab or a no-break space is accepted by the list reader alone.
        QTest::newRow("blanks around") << "\"  7 \"" << 0 << 0 << 7.0 << QList<int>{7};
        QTest::newRow("tab before") << "\"\\t7\"" << 0 << 0 << 0.0 << QList<int>{7};
        QTest::newRow("no-break space before") << "\"\\u00a07\"" << 0 << 0 << 0.0
                                               << QList<int>{7};
        QTest::newRow("blanks only") << "\"  \"" << 0 << 0 << 0.0 << QList<int>{0};
        // An empty text gives an empty list, while blanks only give one item of 0.
        QTest::newRow("empty string") << "\"\"" << 0 << 0 << 0.0 << QList<int>{};
        QTest::newRow("comma") << "\"3,5\"" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("hex") << "\"0x10\"" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("inf") << "\"inf\"" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("nan") << "\"nan\"" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("garbage") << "\"fast\"" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("digits then garbage") << "\"12ab\"" << 0 << 0 << 0.0 << QList<int>{0};
        // Only ASCII digits count: Arabic-Indic digits give 0.
        QTest::newRow("arabic-indic digits") << "\"\\u0664\\u0662\"" << 0 << 0 << 0.0
                                             << QList<int>{0};
        // The JSON escape decodes to the plain digit 4 before any reader sees it, so every reader
        // gives 4.
        QTest::newRow("escaped digit") << "\"\\u0034\"" << 4 << 4 << 4.0 << QList<int>{4};
        // A NUL after the digit makes every reader give 0.
        QTest::newRow("NUL inside") << "\"4\\u0000\"" << 0 << 0 << 0.0 << QList<int>{0};
        // true and null give 0 everywhere and a list with one 0 item; an array or an object gives
        // an empty list.
        QTest::newRow("true") << "true" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("null") << "null" << 0 << 0 << 0.0 << QList<int>{0};
        QTest::newRow("array") << "[1]" << 0 << 0 << 0.0 << QList<int>{};
        QTest::newRow("object") << "{\"a\":1}" << 0 << 0 << 0.0 << QList<int>{};
        // Delimited lists.
        QTest::newRow("list") << "\"1;2;3\"" << 0 << 0 << 0.0 << QList<int>{1, 2, 3};
        // Items are " 1 ", " ", "x", "2.5" and a last empty one after the trailing ';': blanks are
        // trimmed, blank and unreadable items give 0, and 2.5 rounds to even 2, so {1, 0, 0, 2,
        // 0}.
        QTest::newRow("list with blanks and gaps") << "\" 1 ; ;x;2.5;\"" << 0 << 0 << 0.0
                                                   << QList<int>{1, 0, 0, 2, 0};
        // Two delimiters make three empty items, so three zeros.
        QTest::newRow("list of delimiters") << "\";;\"" << 0 << 0 << 0.0
                                            << QList<int>{0, 0, 0};
        // A blank inside "1 2" makes that item unreadable, so 0, and then 3.
        QTest::newRow("list with blanks inside numbers") << "\"1 2;3\"" << 0 << 0 << 0.0
                                                         << QList<int>{0, 3};
        // Halves round to even: 0.5 gives 0, 1.5 gives 2, -1.5 gives -2, and 1e1 gives 10.
        QTest::newRow("list of decimals") << "\"0.5;1.5;-1.5;1e1\"" << 0 << 0 << 0.0
                                          << QList<int>{0, 2, -2, 10};
        // Items beyond the int range give 0: 1e10 and -1e10 both give 0.
        QTest::newRow("list beyond Integer") << "\"1e10;-1e10;7\"" << 0 << 0 << 0.0
                                             << QList<int>{0, 0, 7};
        // The decoded text is "7";"8;9": quotes group an item, so the ';' inside "8;9" does not
        // split it, and that item is no number, so {7, 0}.
        QTest::newRow("list quoted") << "\"\\\"7\\\";\\\"8;9\\\"\"" << 0 << 0 << 0.0
                                     << QList<int>{7, 0};
        // After the closing quote, "x" forms an item of its own: "7"x;8 gives 7, 0 and 8.
        QTest::newRow("list quoted, text after the quote")
            << "\"\\\"7\\\"x;8\"" << 0 << 0 << 0.0 << QList<int>{7, 0, 8};
        // Inside quotes a doubled quote stands for one quote, so the first item reads 1" and gives
        // 0, followed by 2.
        QTest::newRow("list quoted, doubled quote") << "\"\\\"1\\\"\\\"\\\";2\"" << 0 << 0
                                                    << 0.0 << QList<int>{0, 2};
        // A quote never closed still yields its trimmed content: " 3 gives 3.
        QTest::newRow("list quoted, not closed") << "\"\\\" 3 \"" << 0 << 0 << 0.0
                                                 << QList<int>{3};
        // An empty quoted item is one item of 0.
        QTest::newRow("list quoted, empty") << "\"\\\"\\\"\"" << 0 << 0 << 0.0
                                            << QList<int>{0};
        // No-break spaces around an item are trimmed like blanks: {1, 2, 3}.
        QTest::newRow("list with a no-break space") << "\"1;\\u00a02\\u00a0;3\"" << 0 << 0
                                                    << 0.0 << QList<int>{1, 2, 3};
        // A non-ASCII letter before a digit makes that item 0.
        QTest::newRow("list with non-ASCII garbage") << "\"1;\\u00e92;3\"" << 0 << 0 << 0.0
                                                     << QList<int>{1, 0, 3};
        // clang-format on
    }
    void numberLiterals()
    {
        QFETCH(QString, json);
        QFETCH(int, integer);
        QFETCH(int, typed);
        QFETCH(double, number);
        QFETCH(QList<int>, list);
        // Preset to 99, so rows expecting 0 show that the typed reader wrote 0 rather than leaving
        // the old value.
        FClient->GetPositions()->SetTimeStampInMS(99);
        // The same literal fills all four fields of one position through the repeated %1.
        const TResult r = apply(QStringLiteral("{\"GetPositions\":{\"timestamp\":%1,\"positions\":"
                                               "[{\"tpid\":7,\"playerid\":%1,\"x\":%1,"
                                               "\"actions_per_cat\":%1}]}}")
                                    .arg(json));
        // No row here may raise; QVERIFY2 prints the reader's error if one does.
        QVERIFY2(r.Error.isEmpty(), qPrintable(r.Error));
        const TnukPositionsInfo *p = FClient->GetPositions();
        QCOMPARE(p->Count(), 1);
        QCOMPARE(p->GetItem(0)->PlrID(), integer);
        QCOMPARE(p->TimeStampInMS(), typed);
        QCOMPARE(p->GetItem(0)->x_pos(), number);
        QCOMPARE(p->GetItem(0)->SprintsArray(), list);
    }

    // "active" counts when its text is exactly "1"; "shirt_color" is a
    // hexadecimal text of at most eight digits, anything else ends the reply.
    void activeAndShirtColourLiterals_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("active");
        QTest::addColumn<qint64>("colour"); // -1: the reply ends with an error
        // clang-format off
        QTest::newRow("text 1") << "\"1\"" << true << qint64(0x1);
        QTest::newRow("number 1") << "1" << true << qint64(0x1);
        // "01" is not exactly "1", so inactive, yet as hexadecimal it gives colour 1.
        QTest::newRow("text 01") << "\"01\"" << false << qint64(0x1);
        // The number 1.0 is not "1", and as a colour it raises, ending the reply.
        QTest::newRow("number 1.0") << "1.0" << false << qint64(-1);
        QTest::newRow("true") << "true" << false << qint64(-1);
        QTest::newRow("null") << "null" << false << qint64(-1);
        QTest::newRow("empty") << "\"\"" << false << qint64(-1);
        QTest::newRow("array") << "[1]" << false << qint64(-1);
        QTest::newRow("blue") << "\"FF0000\"" << false << qint64(0xFF0000);
        QTest::newRow("lower case") << "\"00ff00\"" << false << qint64(0xFF00);
        // Eight hex digits are the limit: FFFFFFFF gives 4294967295, while the nine digits of
        // 0FFFFFFFF raise even though their value is the same.
        QTest::newRow("eight digits") << "\"FFFFFFFF\"" << false << qint64(0xFFFFFFFF);
        QTest::newRow("nine digits") << "\"0FFFFFFFF\"" << false << qint64(-1);
        // The number 255 is read as a hexadecimal text, giving 0x255, which is 597.
        QTest::newRow("number read as hex") << "255" << false << qint64(0x255);
        QTest::newRow("dollar") << "\"$FF\"" << false << qint64(-1);
        // A leading blank, a '$', a plus or any non-ASCII character makes the colour raise.
        QTest::newRow("blank") << "\" FF\"" << false << qint64(-1);
        QTest::newRow("plus") << "\"+1\"" << false << qint64(-1);
        QTest::newRow("non-ASCII") << "\"\\u00e9\"" << false << qint64(-1);
        QTest::newRow("fullwidth digit") << "\"\\uff11\"" << false << qint64(-1);
        // clang-format on
    }
    void activeAndShirtColourLiterals()
    {
        QFETCH(QString, json);
        QFETCH(bool, active);
        QFETCH(qint64, colour);
        // One literal goes into both "active" and "shirt_color" of the same position.
        const TResult r = apply(QStringLiteral("{\"GetPositions\":{\"positions\":[{\"tpid\":7,"
                                               "\"active\":%1,\"shirt_color\":%1}]}}")
                                    .arg(json));
        const TnukPositionsInfo *p = FClient->GetPositions();
        // Even when the colour raises, the position is already listed and its active flag already
        // set.
        QCOMPARE(p->Count(), 1);
        QCOMPARE(p->GetItem(0)->Active(), active);
        if (colour < 0) {
            // A failing colour raises with this message text.
            QVERIFY(r.Error.contains(QStringLiteral("is not a valid integer value")));
        } else {
            QVERIFY2(r.Error.isEmpty(), qPrintable(r.Error));
            QCOMPARE(qint64(p->GetItem(0)->ShirtColor()), colour);
        }
    }

    void badShirtColourEndsTheReply()
    {
        const TResult r = apply(QStringLiteral(
            "{\"GetPositions\":{\"positions\":[{\"tpid\":1},{\"tpid\":2,\"shirt_color\":\"zz\"},"
            "{\"tpid\":3}]},\"GetEvents\":[{\"Type\":\"Marker\"}]}"));
        QVERIFY(!r.Error.isEmpty());
        // Positions 1 and 2 were added before the error on 2's colour; 3, after it, is never read.
        QCOMPARE(FClient->GetPositions()->Count(), 2);
        QCOMPARE(FClient->GetEventInfo()->DataCount(), 0); // later pairs not applied
    }

    // Positions are kept from one reply to the next and written again in
    // place; whatever came before, the list must read exactly as the last
    // reply read into a new data manager would, values set from elsewhere in
    // between included.
    void positionsReadAsIfMadeAnew_data()
    {
        QTest::addColumn<QStringList>("replies"); // the "positions" lists, in turn
        const QString a = fullPosition(1, QStringLiteral("Ann"), 1.5);
        const QString b = fullPosition(2, QStringLiteral("Bo"), 2.5);
        const QString c = fullPosition(3, QStringLiteral("Cy"), 3.5);
        // Each row is the list of "positions" arrays sent in turn; the last one decides what the
        // kept list must read.
        QTest::newRow("steady") << QStringList{a + ',' + b, a + ',' + b, a + ',' + b};
        QTest::newRow("values change")
            << QStringList{a + ',' + b, fullPosition(1, QStringLiteral("Anna"), 7.25) + ','
                                            + fullPosition(2, QStringLiteral("Bo"), -1e-3)};
        QTest::newRow("one leaves") << QStringList{a + ',' + b + ',' + c, a + ',' + c};
        // Transponder 2 returns with only "tpid", so none of its earlier values may survive.
        QTest::newRow("leaves and comes back with less")
            << QStringList{a + ',' + b, a, a + ",{\"tpid\":2}"};
        QTest::newRow("order changes") << QStringList{a + ',' + b + ',' + c, c + ',' + a + ',' + b};
        QTest::newRow("all new") << QStringList{a + ',' + b, c};
        // A null text leaves the array empty: "positions":[].
        QTest::newRow("empty list") << QStringList{a, QString()};
        // Positions with only "tpid": every other field must come out as a new reader gives it,
        // not as left from the first reply.
        QTest::newRow("members missing") << QStringList{a + ',' + b, "{\"tpid\":1},{\"tpid\":2}"};
        // A number for "name", null for "vestid", an array for "speed_distibute", then an empty
        // "vestid": the kept list must read these as a new list does.
        QTest::newRow("texts of other kinds")
            << QStringList{a, "{\"tpid\":1,\"name\":12,\"vestid\":null,\"speed_distibute\":[1]}",
                           "{\"tpid\":1,\"name\":\"12\",\"vestid\":\"\"}"};
        QTest::newRow("garbage numbers")
            << QStringList{a, "{\"tpid\":1,\"x\":\"fast\",\"hid\":\"1e999\",\"nr_accel\":2.5,"
                              "\"accel_per_cat\":\"x;;1e10\",\"speed_distibute\":\"\"}"};
        // Transponder 1 appears twice in the second reply.
        QTest::newRow("duplicate transponder")
            << QStringList{a + ',' + b, b + ',' + fullPosition(1, QStringLiteral("first"), 4) + ","
                                            + "{\"tpid\":1,\"name\":\"second\",\"x\":5}"};
        // Entries that are not objects (1, "x", null) lie between the positions.
        QTest::newRow("not an object in between")
            << QStringList{a + ',' + b, "1,\"x\"," + b + ",null," + a};
        // The reply raises on transponder 2's colour in the middle of the list.
        QTest::newRow("bad shirt colour ends the reply")
            << QStringList{a + ',' + b + ',' + c,
                           a + ",{\"tpid\":2,\"name\":\"B\",\"x\":1,\"shirt_color\":\"zz\"}," + c};
        // The colour that raises is on the second entry for transponder 1.
        QTest::newRow("bad shirt colour on a duplicate") << QStringList{
            a + ',' + b, b + ',' + a + ",{\"tpid\":1,\"name\":\"B\",\"shirt_color\":\"zz\"}"};
    }
    void positionsReadAsIfMadeAnew()
    {
        QFETCH(QStringList, replies);
        const auto reply = [](const QString &list) {
            return QStringLiteral("{\"GetPositions\":{\"positions\":[%1]}}").arg(list);
        };
        TnukPositionsInfo *kept = FClient->GetPositions();
        QString lastError;
        for (const QString &list : replies) {
            // Sets values from elsewhere before every reply, so the reader must overwrite them
            // all.
            touchPositions(*kept);
            // Only the last reply's error counts, as in the fresh client below.
            lastError = apply(reply(list)).Error;
        }
        TnukWebInterfaceClient::TTimings t;
        t.TickMs = 3600000;
        // A new client with the same timings, given only the last reply.
        TnukWebInterfaceClient fresh(t);
        TResult r;
        try {
            fresh.ProcessReply(reply(replies.back()), r.State, r.Message, r.ID, true);
        } catch (const std::exception &e) {
            r.Error = QString::fromUtf8(e.what());
        }
        // Both must end with the same error text, or both with none.
        QCOMPARE(lastError, r.Error);
        // The kept list, after all the replies, must read line for line as the new client's list.
        QCOMPARE(positionLines(*kept), positionLines(*fresh.GetPositions()));

        // The same replies as the client receives them: read on the pool
        // thread into a list of their own, which the main thread takes over
        // as it stands (the positions are the objects the reading made).
        TnukWebInterfaceClient pooled(t);
        QString pooledError;
        for (const QString &list : replies) {
            // The split path: parse the text, prepare it with the static PrepareReply, then apply
            // it with ProcessParsedReply.
            TnukParsedReply parsed;
            parsed.Root = TJsonNode::parse(reply(list));
            // PrepareReply must succeed and mark the reply as Prepared before it is applied.
            QVERIFY(TnukWebInterfaceClient::PrepareReply(parsed));
            QVERIFY(parsed.Prepared);
            TnukStateKind state;
            QString message;
            int id = 0;
            try {
                pooled.ProcessParsedReply(parsed, state, message, id, true);
                // Cleared on success so only the last reply's outcome is kept, as with lastError.
                pooledError.clear();
            } catch (const std::exception &e) {
                pooledError = QString::fromUtf8(e.what());
            }
        }
        QCOMPARE(pooledError, r.Error);
        QCOMPARE(positionLines(*pooled.GetPositions()), positionLines(*fresh.GetPositions()));
        // Found by transponder as a new list finds them.
        for (const auto &item : fresh.GetPositions()->Items()) {
            // The transponder index of the kept list must find every transponder the new list
            // holds, with the same TpID.
            const TnukPosition *found = kept->TpIDIndex().Find(item->TpID());
            QVERIFY(found);
            QCOMPARE(found->TpID(), item->TpID());
        }
    }

    void exerciseInfo()
    {
        TnukDataSetInfo *ds = FClient->GetDataSetInfo();
        // %1 is "ExerciseGUID", %2 "PartID", %3 the player data put into part 1, and %4 the end
        // time of part 2 of exercise E1.
        const QString reply = QStringLiteral(
            "{\"GetExerciseInfo\":{\"DatasetInfo\":{\"Date\":\"2023-05-17T00:00:00.000\","
            "\"BeginTime\":\"10:00:00\",\"EndTime\":\"12:00:00\",\"Temperature\":18,"
            "\"Humidity\":60,\"Surface\":\"Grass\",\"ExerciseGUID\":\"%1\",\"PartID\":%2,"
            "\"Exercises\":[{\"GUID\":\"E1\",\"ID\":5,\"Name\":\"Warm-up\","
            "\"BeginTimeInMS\":0,\"EndTimeInMS\":600000,\"Remark\":\"r\",\"Parts\":["
            "{\"Number\":1,\"Name\":\"P1\",\"BeginTimeMS\":0,\"EndTimeMS\":300000,"
            "\"Duration\":300000,\"RestTime\":10,\"Dimensions\":\"20x20\"%3},"
            "{\"Number\":2,\"Name\":\"P2\",\"BeginTimeMS\":300000,\"EndTimeMS\":%4}]},"
            "{\"GUID\":\"E2\",\"Name\":\"Game\",\"Parts\":[{\"Number\":1,\"Name\":\"G1\","
            "\"BeginTimeMS\":600000,\"EndTimeMS\":900000}]}]}}}");
        // One athlete's values for part 1; the fields left out are checked to read as 0.
        const QString playerData = QStringLiteral(
            ",\"PlayerData\":[{\"TPID\":4,\"PlayerID\":40,\"Name\":\"Bo\",\"Distance\":"
            "512.5,\"HID\":20}]");

        // One arg() call with four texts fills %1 to %4 at once: no ExerciseGUID, PartID 0, no
        // player data, and part 2 ending at 600000.
        const TResult r
            = apply(reply.arg(QString(), QStringLiteral("0"), QString(), QStringLiteral("600000")));
        QCOMPARE(int(r.State), int(stkOK));
        QCOMPARE(ds->ExerciseInfoCount(), 2);
        QCOMPARE(ds->Temperature(), 18);
        QCOMPARE(ds->Surface(), QStringLiteral("Grass"));
        // From BeginTime 10:00:00 to EndTime 12:00:00 is 2 hours, 7200000 ms.
        QCOMPARE(ds->DurationInMS(), 7200000);
        TnukExerciseInfo *e1 = ds->GetExerciseInfo(0);
        // GUIDs are stored in braces: "E1" becomes "{E1}".
        QCOMPARE(e1->GUID(), QStringLiteral("{E1}"));
        QCOMPARE(e1->ID(), 5);
        QCOMPARE(e1->PartCount(), 2);
        QVERIFY(!e1->Modified());
        QCOMPARE(ds->GetExerciseInfo(1)->ID(), 2); // no "ID": position + 1
        QCOMPARE(e1->GetPart(0)->Dimensions(), QStringLiteral("20x20"));
        // The next part without athlete values is asked for.
        // Log lines carry the part counter as their level.
        QVERIFY(FLog.Lines().contains(QStringLiteral("0 - GetExerciseInfo: {E1} - 1")));
        QCOMPARE(FClient->ExerciseInfoCounter(), 1); // no DoGetExerciseInfo before: 0 + 1

        // The part's athlete values arrive; the next part is the following one.
        FLog.Clear();
        // Now ExerciseGUID E1 and PartID 1 carry the player data, which goes to part 1.
        apply(reply.arg(QStringLiteral("E1"), QStringLiteral("1"), playerData,
                        QStringLiteral("600000")));
        TnukExercisePartData *p1 = e1->GetPart(0);
        QCOMPARE(p1->PlayerdataCount(), 1);
        QCOMPARE(p1->GetPlayerData(0)->GetValue(soeDistance), 512.5);
        QCOMPARE(p1->GetPlayerData(0)->GetValue(soeHID), 20.0);
        // A value the player data leaves out reads as 0.
        QCOMPARE(p1->GetPlayerData(0)->GetValue(soeSpeedMax), 0.0);
        // 1 marks the part's athlete values as received.
        QCOMPARE(p1->DataReceived(), 1);
        QVERIFY(FLog.Lines().contains(QStringLiteral("1 - GetExerciseInfo: {E1} - 2")));
        // Each request of the next part raises the counter by one, from 1 to 2.
        QCOMPARE(FClient->ExerciseInfoCounter(), 2);

        // A changed end time keeps the values but marks the part for refetch.
        apply(reply.arg(QStringLiteral("E1"), QStringLiteral("2"), QString(),
                        QStringLiteral("650000")));
        QCOMPARE(p1->PlayerdataCount(), 1);
        // The new end time 650000 is stored for part 2.
        QCOMPARE(e1->GetPart(1)->EndTimeInMS(), 650000);

        // Fewer exercises than held: all go, the listed ones are rebuilt.
        apply(QStringLiteral("{\"GetExerciseInfo\":{\"DatasetInfo\":{\"Date\":"
                             "\"2023-05-17T00:00:00.000\",\"Exercises\":[{\"GUID\":\"E9\"}]}}}"));
        // Exercise E1 is gone and E9 is built in its place.
        QCOMPARE(ds->ExerciseInfoCount(), 1);
        QCOMPARE(ds->GetExerciseInfo(0)->GUID(), QStringLiteral("{E9}"));

        // No "DatasetInfo": nothing at all.
        apply(QStringLiteral("{\"GetExerciseInfo\":{\"Exercises\":[]}}"));
        // The reply has no "DatasetInfo", so the one exercise stays.
        QCOMPARE(ds->ExerciseInfoCount(), 1);
    }

    void exerciseInfoMarksAndRefetch()
    {
        TnukDataSetInfo *ds = FClient->GetDataSetInfo();
        // Recording of 100 s; part 2 ends within its last 10 s.
        const QString reply = QStringLiteral(
            "{\"GetExerciseInfo\":{\"DatasetInfo\":{\"Date\":\"2023-05-17T00:00:00.000\","
            "\"BeginTime\":\"10:00:00\",\"EndTime\":\"10:01:40\",\"ExerciseGUID\":\"E1\","
            "\"PartID\":%1,\"Exercises\":[{\"GUID\":\"E1\",\"ID\":1,\"Parts\":["
            "{\"Number\":1,\"BeginTimeMS\":0,\"EndTimeMS\":50000%2},"
            "{\"Number\":2,\"BeginTimeMS\":50000,\"EndTimeMS\":95000%3}]}]}}}");
        // Athlete values for transponder 1, put into part 1 or part 2 by %2 or %3.
        const QString pd = QStringLiteral(",\"PlayerData\":[{\"TPID\":1}]");
        FClient->DoGetExerciseInfo(); // counter 1, no server selected
        // Part 1's values arrive.
        apply(reply.arg(QStringLiteral("1"), pd, QString()));
        // Part 2's values arrive.
        apply(reply.arg(QStringLiteral("2"), QString(), pd));
        TnukExerciseInfo *ex = ds->GetExerciseInfo(0);
        QCOMPARE(ex->GetPart(0)->DataReceived(), 1);
        // Part 2 ends 5000 ms before the 100000 ms end, within the last 10000 ms, so a later reply
        // can mark it again.
        QVERIFY(ex->GetPart(1)->DataReceived() > 0);
        // The next reply marks the tail part again; the first part keeps its mark.
        apply(reply.arg(QStringLiteral("0"), QString(), QString()));
        // A negative mark: the tail part is marked for its values to be fetched again.
        QVERIFY(ex->GetPart(1)->DataReceived() < 0);
        QCOMPARE(ex->GetPart(0)->DataReceived(), 1);
        // A full request makes negative marks eligible again, positive ones stay.
        FClient->DoGetExerciseInfo();
        // The negative mark goes back to 0, while part 1 keeps its 1.
        QCOMPARE(ex->GetPart(1)->DataReceived(), 0);
        QCOMPARE(ex->GetPart(0)->DataReceived(), 1);
        QVERIFY(FLog.Lines().contains(QStringLiteral("1 - Initiate GetExerciseInfo")));
        // A part that the reply no longer lists is deleted.
        apply(QStringLiteral("{\"GetExerciseInfo\":{\"DatasetInfo\":{\"Date\":"
                             "\"2023-05-17T00:00:00.000\",\"Exercises\":[{\"GUID\":\"E1\","
                             "\"ID\":1,\"Parts\":[{\"Number\":2}]}]}}}"));
        QCOMPARE(ex->PartCount(), 1);
        // The one part left takes its PartID from "Number", 2.
        QCOMPARE(ex->GetPart(0)->PartID(), 2);
    }

    void speedAndHeartbeat()
    {
        TnukSpeedAndHeartbeatInfo *info = FClient->GetSpeedAndHeartbeatInfo();
        // Choosing a transponder marks the info as Modified.
        info->SetTransponderID(7);
        QVERIFY(info->Modified());
        // A reply for the transponder chosen: its two samples are stored, and Modified and Loading
        // are cleared.
        apply(QStringLiteral("{\"GetSpeedAndHeartbeat\":{\"tpid\":7,\"MaxSpeed\":8.5,"
                             "\"MaxHeartbeat\":190,\"data\":[{\"t\":0,\"s\":1.5,\"h\":100},"
                             "{\"t\":1000,\"s\":2.5,\"h\":110}]}}"));
        QCOMPARE(info->DataCount(), 2);
        QCOMPARE(info->GetData(1)->Speed(), 2.5);
        QCOMPARE(info->MaxHeartbeat(), 190);
        QVERIFY(!info->Modified());
        QVERIFY(!info->Loading());
        // Another transponder: the samples go, the maxima and Modified stay.
        apply(QStringLiteral("{\"GetSpeedAndHeartbeat\":{\"tpid\":8,\"MaxSpeed\":1,"
                             "\"MaxHeartbeat\":100,\"data\":[{\"t\":0}]}}"));
        // The samples are cleared, while the earlier maxima (8.5 and 190) are not replaced by this
        // reply's.
        QCOMPARE(info->DataCount(), 0);
        QCOMPARE(info->MaxSpeed(), 8.5);
        QCOMPARE(info->MaxHeartbeat(), 190);
        QVERIFY(!info->Modified());
    }

    void events()
    {
        TnukEventInfo *events = FClient->GetEventInfo();
        // Four entries: the bare 7 is not an object and is skipped, while "Unknown" is kept as
        // evtNone, so 3 events.
        apply(QStringLiteral(
            "{\"GetEvents\":[{\"Type\":\"Marker\",\"Description\":\"goal\",\"GUID\":\"G\","
            "\"ID\":3,\"BeginTimeMS\":500,\"EndTimeMS\":0,\"Symbol\":9},"
            "{\"Type\":\"ExerciseBegin\"},{\"Type\":\"Unknown\"},7]}"));
        QCOMPARE(events->DataCount(), 3);
        QCOMPARE(int(events->GetData(0)->EventType()), int(evtMarker));
        // The event GUID is stored in braces, as elsewhere.
        QCOMPARE(events->GetData(0)->GUID(), QStringLiteral("{G}"));
        QCOMPARE(events->GetData(0)->Symbol(), 9);
        // The type text "ExerciseBegin" maps to evtStartExercise.
        QCOMPARE(int(events->GetData(1)->EventType()), int(evtStartExercise));
        QCOMPARE(int(events->GetData(2)->EventType()), int(evtNone));
        QVERIFY(!events->Loading());
        // An object where an array belongs: nothing changes.
        apply(QStringLiteral("{\"GetEvents\":{\"Type\":\"Marker\"}}"));
        QCOMPARE(events->DataCount(), 3);
        // A changed event time reaches the event.
        apply(QStringLiteral("{\"SetEventTimestamp\":{\"GUID\":\"G\",\"TimestampMS\":750}}"));
        // The GUID "G" is given without braces, yet it reaches the event stored as "{G}".
        QCOMPARE(events->GetData(0)->BeginTimeMS(), 750);
    }

    void listsAndPictures()
    {
        // ID 8 appears twice; the later entry replaces the earlier one, so two preparations, the
        // second with pitch "B".
        apply(QStringLiteral(
            "{\"GetPreparations\":[{\"ID\":7,\"Description\":\"Tue\","
            "\"PitchID\":2,\"PitchName\":\"Main\"},{\"ID\":8},{\"ID\":8,\"PitchName\":\"B\"}]}"));
        QCOMPARE(FClient->GetPreparations()->Count(), 2);
        QCOMPARE(FClient->GetPreparations()->GetData(1)->PitchName(), QStringLiteral("B"));
        QCOMPARE(FClient->GetPreparations()->GetData(0)->PitchName(), QStringLiteral("Main"));
        QVERIFY(FClient->GetPreparations()->Received());

        // "TPID" as the text "5" still reads as 5, and the entry without TPID is still added, so
        // three players.
        apply(QStringLiteral("{\"GetPlayers\":[{\"TPID\":4,\"AntennaID\":1,\"VestID\":\"12\","
                             "\"PlayerID\":40,\"AthleteName\":\"Bo\",\"MaxHB\":190,\"Active\":1},"
                             "{\"TPID\":\"5\",\"PlayerID\":50},{\"PlayerID\":60}]}"));
        TnukPlayers *players = FClient->GetPlayers();
        QCOMPARE(players->Count(), 3);
        QVERIFY(players->Received());
        QCOMPARE(players->PlayerByPlayerID(40)->MaxHB(), 190);
        QVERIFY(players->PlayerByPlayerID(40)->Active());
        QCOMPARE(players->PlayerByPlayerID(50)->TpID(), 5);
        // -1 before any picture reply.
        QCOMPARE(players->PlayerByPlayerID(40)->PictureExists(), -1);

        // The picture is sent as base64 text and stored decoded; the player's ID comes back
        // through the ID out-parameter.
        TResult r = apply(QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":40,\"Exists\":1,"
                                         "\"Picture\":\"%1\"}}")
                              .arg(QString::fromLatin1(QByteArray("PNGDATA").toBase64())));
        QCOMPARE(r.ID, 40);
        QCOMPARE(players->PlayerByPlayerID(40)->PictureExists(), 1);
        QCOMPARE(QByteArray(players->PlayerByPlayerID(40)->Picture()), QByteArray("PNGDATA"));
        // An empty picture with "Exists":1 leaves PictureExists at -1.
        r = apply(QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":50,\"Exists\":1,"
                                 "\"Picture\":\"\"}}"));
        QCOMPARE(players->PlayerByPlayerID(50)->PictureExists(), -1);
        // "Exists":0 gives 0 even though a picture text is sent.
        r = apply(QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":60,\"Exists\":0,"
                                 "\"Picture\":\"AAAA\"}}"));
        QCOMPARE(players->PlayerByPlayerID(60)->PictureExists(), 0);
        QCOMPARE(r.ID, 60);
        // For a player not held, the ID is still returned.
        r = apply(QStringLiteral("{\"GetPlayerPicture\":{\"PlayerID\":99,\"Exists\":1}}"));
        QCOMPARE(r.ID, 99);

        apply(QStringLiteral("{\"GetPreparedExercises\":[{\"ID\":3,\"Name\":\"Rondo\","
                             "\"Order\":2,\"ExpectedParts\":4}]}"));
        QCOMPARE(FClient->GetPreparedExerciseInfo()->Count(), 1);
        QCOMPARE(FClient->GetPreparedExerciseInfo()->GetItem(0)->Parts(), 4);
        QVERIFY(FClient->GetPreparedExerciseInfo()->Received());

        // Exercise names with the same ID are both kept, unlike the preparations above.
        apply(QStringLiteral("{\"GetExerciseNames\":[{\"ID\":1,\"Name\":\"A\"},{\"ID\":1,"
                             "\"Name\":\"B\"}]}"));
        QCOMPARE(FClient->GetExerciseNames()->Count(), 2);
        QVERIFY(FClient->GetExerciseNames()->Received());
    }

    void loadingListsAreNotRebuilt()
    {
        // While the list is loading, a GetPlayers reply leaves it empty.
        FClient->GetPlayers()->SetLoading(true);
        apply(QStringLiteral("{\"GetPlayers\":[{\"TPID\":4}]}"));
        QCOMPARE(FClient->GetPlayers()->Count(), 0);
        // Loading is set back to false.
        FClient->GetPlayers()->SetLoading(false);
    }

    void commandResults_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("message");
        QTest::newRow("marker") << "{\"SetMarker\":{\"State\":\"OK\",\"Reason\":\"stored\"}}"
                                << int(stkOK) << "stored";
        // Without "Reason" the message is empty.
        QTest::newRow("start exercise without reason")
            << "{\"SetStartExercise\":{\"State\":\"Error\"}}" << int(stkError) << "";
        // A numeric Reason is returned as the text "1".
        QTest::newRow("stop exercise")
            << "{\"SetStopExercise\":{\"State\":\"OK\",\"Reason\":1}}" << int(stkOK) << "1";
        // Start recording returns its state but never its Reason as the message.
        QTest::newRow("recording keeps no message")
            << "{\"SetStartRecording\":{\"State\":\"Failed\",\"Reason\":\"disk\"}}"
            << int(stkFailed) << "";
        QTest::newRow("stop recording")
            << "{\"SetStopRecording\":{\"State\":\"OK\"}}" << int(stkOK) << "";
        // A reply value that is not an object gives stkUnknown and no message.
        QTest::newRow("follow") << "{\"SetFollowTransponders\":true}" << int(stkUnknown) << "";
    }
    void commandResults()
    {
        QFETCH(QString, reply);
        QFETCH(int, state);
        QFETCH(QString, message);
        const TResult r = apply(reply);
        QCOMPARE(int(r.State), state);
        QCOMPARE(r.Message, message);
    }

    void config()
    {
        TnukTabletConfig *config = TabletConfig();
        // Set to false so the reply can be seen to set it.
        config->SetSettingsReceived(false);
        // Existing zones: the speed list is replaced by the reply, while the accel list, absent
        // from the reply, is kept.
        config->SpeedZones()->AddZone(9, 0, 0, 0, QStringLiteral("old"), 0, true);
        config->AccelZones()->AddZone(9, 0, 0, 0, QStringLiteral("kept"), 0, true);
        apply(QStringLiteral(
            "{\"GetConfig\":{\"SpeedZones\":[{\"ID\":1,\"Description\":\"walk\","
            "\"Color\":\"#FF0000\",\"Visible\":1},{\"ID\":2,\"Description\":\"run\","
            "\"Color\":\"red\",\"Visible\":0}],\"HeartZones\":[{\"ID\":1,\"MinValue\":50.5,"
            "\"MaxValue\":60,\"Color\":\"#00FF00\",\"Visible\":1}],\"DecelZones\":{}}}"));
        QVERIFY(config->SettingsReceived());
        QCOMPARE(config->SpeedZones()->Count(), 2);
        // "#FF0000" reads as TColor(255).
        QCOMPARE(config->SpeedZones()->GetZone(0)->Color(), TColor(255));
        // The colour name "red" is no hexadecimal text and gives 0x1FFFFFFF.
        QCOMPARE(config->SpeedZones()->GetZone(1)->Color(), TColor(0x1FFFFFFF));
        QVERIFY(!config->SpeedZones()->GetZone(1)->Visible());
        // A missing MaxValue reads as 0.
        QCOMPARE(config->SpeedZones()->GetZone(0)->Max(), 0.0);
        QCOMPARE(config->HeartZones()->GetZone(0)->Min(), 50.5);
        QCOMPARE(config->HeartZones()->GetZone(0)->Max(), 60.0);
        QCOMPARE(config->AccelZones()->Count(), 1); // not in the reply: kept
        // The zones live in the global TabletConfig(), which init() does not recreate, so they are
        // cleared here for the tests that follow.
        config->SpeedZones()->Clear();
        config->AccelZones()->Clear();
        config->HeartZones()->Clear();

        config->SetSettingsReceived(false);
        // Even an empty text as the GetConfig value marks the settings as received.
        apply(QStringLiteral("{\"GetConfig\":\"\"}"));
        QVERIFY(config->SettingsReceived());
    }

    void pitchRepair()
    {
        TnukPitchRepairEvents *events = FClient->GetPitchEvents();
        // Pitch events and the heatmap read from one reply, one pair after the other.
        apply(QStringLiteral(
            "{\"GetPitchEvents\":{\"items\":[{\"eventId\":3,\"eventTypeId\":1,\"eventName\":"
            "\"Divot\",\"timestampMs\":10,\"partId\":1,\"positionX\":12.3456,\"positionY\":1}]},"
            "\"GetHeatmap\":{\"fieldSizeXM\":100,\"fieldSizeYM\":60,\"partId\":2,\"blocks\":"
            "[{\"x\":1,\"y\":2,\"intensity\":0.5}]}}"));
        QCOMPARE(events->Count(), 1);
        // In GetPitchEvents positions are read in metres and stored in millimetres: 12.3456 gives
        // 12346.
        QCOMPARE(events->Items()[0]->PosXmm(), 12346);
        QCOMPARE(FClient->GetHeatmap()->Count(), 1);
        // The heatmap takes one block and marks its data as received.
        QVERIFY(FClient->GetHeatmap()->DataReceived());

        // "saved":1 sets LastPostSaved.
        apply(QStringLiteral("{\"SetPitchEvent\":{\"saved\":1}}"));
        QVERIFY(events->LastPostSaved());
        // "saved":0: not saved and nothing added.
        apply(QStringLiteral("{\"AddPitchEvent\":{\"saved\":0,\"eventId\":5,\"actualDamage\":1,"
                             "\"repaired\":0,\"handled\":0}}"));
        QVERIFY(!events->LastPostSaved());
        QCOMPARE(events->Count(), 1);
        // Saved: a new event is added, with its position taken as given in millimetres (1500,
        // -200), unlike the metres in GetPitchEvents.
        apply(QStringLiteral("{\"AddPitchEvent\":{\"saved\":1,\"eventId\":5,\"positionX\":1500,"
                             "\"positionY\":-200,\"actualDamage\":1,\"repaired\":0,"
                             "\"handled\":1}}"));
        QVERIFY(events->LastPostSaved());
        QCOMPARE(events->Count(), 2);
        const TnukPitchRepairEvent *added = events->Items()[1].get();
        // An added event is named "Manual".
        QCOMPARE(added->EventName(), QStringLiteral("Manual"));
        QCOMPARE(added->PosXmm(), 1500);
        QVERIFY(added->ActualDamage() && !added->Repaired() && added->Handled());

        // A reply without a required flag: not saved, nothing added, an error.
        const TResult r = apply(QStringLiteral("{\"AddPitchEvent\":{\"saved\":1,\"eventId\":6,"
                                               "\"actualDamage\":1,\"handled\":0}}"));
        // "repaired" is left out: the reader raises, LastPostSaved is cleared and the count stays
        // 2.
        QVERIFY(!r.Error.isEmpty());
        QVERIFY(!events->LastPostSaved());
        QCOMPARE(events->Count(), 2);
    }
};

NUK_TEST_GUILESS_MAIN(tst_nukWebInterfaceReplies)
#include "tst_nukWebInterfaceReplies.moc"
