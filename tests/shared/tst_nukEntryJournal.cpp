// Entries (markers, remarks, exercise starts and stops, damage points) against
// the fake tracking server on loopback: kept in the journal while the server is
// away, across a close of the client, sent once each in the order made when it
// answers; a journal cut off, foreign, for another server or holding an entry
// given up on; and an entry the data manager gives up on, told to its page,
// sent again or discarded.

#include "nukEntryJournal.h"
#include "nukFakeHttpServer.h"
#include "nukFakeModuleManager.h"
#include "nukFakeServerSelection.h"
#include "nukFakeSubscriber.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukPitchRepair.h"
#include "nukWebInterfaceClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 20000;
const QString kDataSet = QStringLiteral("A1B2C3D4-0000-0000-0000-0000000000AA");
const QStringList kEntryCommands
    = {QStringLiteral("SetMarker"),        QStringLiteral("SetExerciseRemark"),
       QStringLiteral("SetStartExercise"), QStringLiteral("SetStopExercise"),
       QStringLiteral("AddPitchEvent"),    QStringLiteral("SetPitchEvent")};

// A record as an earlier run of the client left it.
TnukJournalEntry Record(quint64 anID, const QString &aCommand, const QByteArray &anArgument,
                        int aPort, bool aHeld = false)
{
    TnukJournalEntry e;
    e.ID = anID;
    e.Command = aCommand;
    e.Request = QStringLiteral("{\"%1\":%2}").arg(aCommand, QString::fromUtf8(anArgument));
    e.Caption = aCommand + QString::number(anID);
    e.Address = QStringLiteral("127.0.0.1");
    e.Port = aPort;
    e.Made = QDateTime::currentDateTimeUtc();
    e.Held = aHeld;
    if (aHeld)
        e.Reason = QStringLiteral("No answer to 11 attempts, the last: Empty reply from server");
    return e;
}

QByteArray MarkerArgument(const QString &aDescription)
{
    return QByteArray(R"({"Timestamp":"","GUID":")")
           + QUuid::createUuid().toString(QUuid::WithoutBraces).toUtf8() + R"(","Description":")"
           + aDescription.toUtf8() + R"(", "Symbol":1})";
}

bool WriteFile(const QString &aName, const QByteArray &aBytes)
{
    QFile file(aName);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(aBytes) == aBytes.size();
}

// The records a journal file holds now (header and blank lines not counted).
int RecordsIn(const QString &aName)
{
    QFile file(aName);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    int records = 0;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i)
        records += lines[i].trimmed().isEmpty() ? 0 : 1;
    return records;
}

// Files kept aside beside the journal, by the word that says why.
QStringList KeptAside(const QString &aName, const QString &aWhy)
{
    const QFileInfo info(aName);
    return QDir(info.path())
        .entryList({info.fileName() + QLatin1Char('.') + aWhy + QStringLiteral("-*")}, QDir::Files);
}

} // namespace

class tst_nukEntryJournal : public QObject
{
    Q_OBJECT

private:
    TnukFakeModuleManager FLog;
    TnukFakeSubscriber FSub;
    std::unique_ptr<QTemporaryDir> FDir;
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    std::unique_ptr<TnukWebInterfaceClient> FClient;

    QString JournalName() const { return FDir->filePath(QStringLiteral("qtx3DTablet.journal")); }

    // A client as the main window makes one: the journal opened, pings going.
    void StartClient()
    {
        FClient = std::make_unique<TnukWebInterfaceClient>(FastTimings(40, 40));
        FClient->subscribeToSignals(&FSub);
        FClient->OpenEntryJournal(JournalName());
        FClient->AskForState();
    }
    void GoOffline()
    {
        FServer->stop();
        QTRY_COMPARE_WITH_TIMEOUT(FClient->OnlineCounter(), 0, kWait);
    }
    void ComeBack() { QVERIFY(FServer->start(QStringLiteral("127.0.0.1"), FServer->port())); }
    // The entry commands that reached the server, in the order they came.
    QStringList EntriesArrived() const
    {
        QStringList out;
        for (const auto &r : FServer->requests())
            if (kEntryCommands.contains(r.command))
                out << r.command;
        return out;
    }
    int HeldCount() const { return int(FClient->HeldEntries().size()); }

private Q_SLOTS:
    void init()
    {
        ModuleManager = &FLog;
        FLog.Clear();
        FSub = TnukFakeSubscriber();
        FDir = std::make_unique<QTemporaryDir>();
        QVERIFY(FDir->isValid());
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
        FServer->setPingState(QStringLiteral("Recording"), QString(), kDataSet);
        FServer->withState([](nuksim::TSimState &s) {
            s.recording = true;
            s.recordingStartEpochMS = QDateTime::currentMSecsSinceEpoch() - 600000;
        });
        SelectOnlyLoopbackServer(FServer->port());
    }
    void cleanup()
    {
        FClient.reset();
        FServer.reset();
        FDir.reset();
        TabletConfig()->ServersClear();
        TabletConfig()->ServerRemove();
        ModuleManager = nullptr;
    }

    // What the client finds in the journal at its start, and what becomes of it.
    void journalAtStart_data()
    {
        QTest::addColumn<QString>("scenario");
        QTest::addColumn<QStringList>("sent"); // entry commands that reach the server, in order
        QTest::addColumn<int>("held");         // entries held for the user afterwards
        QTest::addColumn<QString>("aside");    // why the file was kept aside; empty: it was not
        QTest::addColumn<int>("left");         // records the journal holds at the end
        QTest::newRow("made offline, client closed, server back")
            << QStringLiteral("offline")
            << QStringList{QStringLiteral("SetMarker"), QStringLiteral("SetExerciseRemark"),
                           QStringLiteral("AddPitchEvent")}
            << 0 << QString() << 0;
        QTest::newRow("a record cut off")
            << QStringLiteral("cut")
            << QStringList{QStringLiteral("SetMarker"), QStringLiteral("AddPitchEvent")} << 0
            << QStringLiteral("damaged") << 0;
        QTest::newRow("for another server")
            << QStringLiteral("other server") << QStringList() << 0 << QString() << 2;
        QTest::newRow("no journal of this program")
            << QStringLiteral("foreign") << QStringList() << 0 << QStringLiteral("foreign") << -1;
        QTest::newRow("a record that would send another command")
            << QStringLiteral("smuggled")
            << QStringList{QStringLiteral("SetMarker"), QStringLiteral("AddPitchEvent")} << 0
            << QStringLiteral("damaged") << 0;
        QTest::newRow("one held by the run before")
            << QStringLiteral("held") << QStringList{QStringLiteral("AddPitchEvent")} << 1
            << QString() << 1;
    }
    void journalAtStart()
    {
        QFETCH(QString, scenario);
        QFETCH(QStringList, sent);
        QFETCH(int, held);
        QFETCH(QString, aside);
        QFETCH(int, left);
        const int port = FServer->port();
        if (scenario == QLatin1String("offline")) {
            // Made through a client while the server is away, then closed.
            StartClient();
            QTRY_VERIFY_WITH_TIMEOUT(FClient->OnlineCounter() > 0, kWait);
            GoOffline();
            FClient->DoAddMarker(QStringLiteral("Offside"), NowDateTime(),
                                 QUuid::createUuid().toString(), 3);
            FClient->DoSetExerciseRemark(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
                                         QStringLiteral("Good intensity"));
            FClient->DoAddPitchEvent(QStringLiteral("Manual"), 12000, -5000, true, false, true);
            QCOMPARE(RecordsIn(JournalName()), 3);
            QCOMPARE(
                QFileInfo(JournalName()).permissions()
                    & ~(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser),
                QFileDevice::Permissions());
            FClient.reset();
            QCOMPARE(RecordsIn(JournalName()), 3);
        } else {
            std::vector<TnukJournalEntry> records;
            QByteArray bytes;
            if (scenario == QLatin1String("other server")) {
                const int otherPort = TnukFakeHttpServer::unusedPort();
                records = {Record(1, QStringLiteral("SetMarker"),
                                  MarkerArgument(QStringLiteral("A")), otherPort),
                           Record(2, QStringLiteral("SetMarker"),
                                  MarkerArgument(QStringLiteral("B")), otherPort)};
                bytes = TnukEntryJournal::Serialize(records);
            } else if (scenario == QLatin1String("foreign")) {
                bytes = "[AvailableServers]\nCount=1\n";
            } else if (scenario == QLatin1String("held")) {
                // Given up on before the close: it waits for the user, not
                // for the server.
                records = {
                    Record(1, QStringLiteral("SetMarker"), MarkerArgument(QStringLiteral("A")),
                           port, true),
                    Record(
                        2, QStringLiteral("AddPitchEvent"),
                        R"({ "eventName": "Manual", "positionX": 1000, "positionY": 2000,  "actualDamage": 1, "repaired": 0, "handled": 1 })",
                        port)};
                bytes = TnukEntryJournal::Serialize(records);
            } else {
                records = {
                    Record(1, QStringLiteral("SetMarker"), MarkerArgument(QStringLiteral("A")),
                           port),
                    Record(2, QStringLiteral("SetMarker"), MarkerArgument(QStringLiteral("B")),
                           port),
                    Record(
                        3, QStringLiteral("AddPitchEvent"),
                        R"({ "eventName": "Manual", "positionX": 1000, "positionY": 2000,  "actualDamage": 1, "repaired": 0, "handled": 1 })",
                        port)};
                if (scenario == QLatin1String("smuggled"))
                    // A request of another command than its record says.
                    records[1].Request = QStringLiteral(R"({"SetStopRecording":"" })");
                bytes = TnukEntryJournal::Serialize(records);
                if (scenario == QLatin1String("cut")) {
                    // The second record ends halfway, as a full disk leaves it.
                    const QList<QByteArray> lines = bytes.split('\n');
                    bytes = lines[0] + '\n' + lines[1] + '\n' + lines[2].left(lines[2].size() / 2)
                            + '\n' + lines[3] + '\n';
                }
            }
            QVERIFY(WriteFile(JournalName(), bytes));
        }
        FServer->clearRequests();
        StartClient();
        if (!aside.isEmpty()) {
            QCOMPARE(KeptAside(JournalName(), aside).size(), 1);
            const QStringList lines = FLog.Lines();
            QVERIFY2(std::any_of(
                         lines.cbegin(), lines.cend(),
                         [](const QString &l) { return l.contains(QStringLiteral("kept aside")); }),
                     qPrintable(lines.join(QLatin1Char('\n'))));
        }
        if (scenario == QLatin1String("offline")) {
            // Back as a restarted server comes back: with a data set of its own.
            FServer->setPingState(QStringLiteral("Recording"), QString(),
                                  QStringLiteral("A1B2C3D4-0000-0000-0000-0000000000BB"));
            ComeBack();
        }
        QTRY_COMPARE_WITH_TIMEOUT(EntriesArrived(), sent, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(HeldCount(), held, kWait);
        // Long enough for a second sending of any of them.
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("Ping")) > 10, kWait);
        QCOMPARE(EntriesArrived(), sent);
        QTRY_COMPARE_WITH_TIMEOUT(RecordsIn(JournalName()), left, kWait);
        if (scenario == QLatin1String("offline")) {
            // The server took each once.
            const int markers = FServer->withState([](nuksim::TSimState &s) {
                return int(std::count_if(s.events.cbegin(), s.events.cend(), [](const auto &e) {
                    return e.description == QLatin1String("Offside");
                }));
            });
            QCOMPARE(markers, 1);
        }
    }

    // Closing with entries still waiting keeps them; a recording command
    // still waiting dies with the client, and the log says so.
    void closingKeepsEntriesAndDropsRecordingCommands()
    {
        StartClient();
        QTRY_VERIFY_WITH_TIMEOUT(FClient->OnlineCounter() > 0, kWait);
        GoOffline();
        FClient->DoAddMarker(QStringLiteral("Corner"), NowDateTime(),
                             QUuid::createUuid().toString(), 1);
        FClient->DoStartRecording(1, 0);
        FClient.reset();
        QCOMPARE(RecordsIn(JournalName()), 1);
        QVERIFY2(FLog.Lines().contains(QStringLiteral(
                     "1 - Start recording was still waiting for the tracking server when the "
                     "client closed; dropped, not sent.")),
                 qPrintable(FLog.Lines().join(QLatin1Char('\n'))));
        ComeBack();
        FServer->clearRequests();
        StartClient();
        QTRY_COMPARE_WITH_TIMEOUT(EntriesArrived(), QStringList{QStringLiteral("SetMarker")},
                                  kWait);
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("Ping")) > 5, kWait);
        QCOMPARE(FServer->requestCount(QStringLiteral("SetStartRecording")), 0);
    }

    // A server that answers pings but drops every other request: each entry
    // is given up after its attempts, told to its page as failed with the
    // reason, and held; one tap sends it again once the server takes requests.
    void givenUpEntryIsToldAndSentAgain_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("kind");
        QTest::newRow("marker") << QStringLiteral("SetMarker") << int(witMarker);
        QTest::newRow("remark") << QStringLiteral("SetExerciseRemark") << int(witExerciseRemark);
        QTest::newRow("damage point") << QStringLiteral("AddPitchEvent") << int(witAddPitchEvent);
    }
    void givenUpEntryIsToldAndSentAgain()
    {
        QFETCH(QString, command);
        QFETCH(int, kind);
        FServer->setPingOnly(true);
        StartClient();
        QTRY_VERIFY_WITH_TIMEOUT(FClient->OnlineCounter() > 0, kWait);
        if (command == QLatin1String("SetMarker"))
            FClient->DoAddMarker(QStringLiteral("Offside"), NowDateTime(),
                                 QUuid::createUuid().toString(), 3);
        else if (command == QLatin1String("SetExerciseRemark"))
            FClient->DoSetExerciseRemark(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"),
                                         QStringLiteral("Good intensity"));
        else
            FClient->DoAddPitchEvent(QStringLiteral("Manual"), 12000, -5000, true, false, true);
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(TwisItemType(kind)), 1, kWait);
        QCOMPARE(FServer->requestCount(command), 11);
        const TnukFakeSubscriber::TSignal *result = FSub.Last(TwisItemType(kind));
        QVERIFY(result);
        if (SignalCarriesState(TwisItemType(kind)))
            QCOMPARE(result->ID, int(stkFailed));
        else
            QVERIFY(!FClient->GetPitchEvents()->LastPostSaved());
        // Logged as the last error then (the failing reads replace it since).
        const QStringList lines = FLog.Lines();
        QVERIFY2(std::any_of(lines.cbegin(), lines.cend(),
                             [](const QString &l) {
                                 return l.startsWith(
                                     QStringLiteral("1 - No answer to 11 attempts, the last: "));
                             }),
                 qPrintable(lines.join(QLatin1Char('\n'))));
        QTRY_COMPARE_WITH_TIMEOUT(HeldCount(), 1, kWait);
        QVERIFY(FSub.Count(witHeldEntries) >= 1);
        const TnukHeldEntry entry = FClient->HeldEntries().front();
        QCOMPARE(int(entry.Kind), kind);
        QVERIFY(entry.Reason.startsWith(QStringLiteral("No answer to 11 attempts, the last: ")));
        QCOMPARE(RecordsIn(JournalName()), 1);
        // Held, it is not sent again by itself.
        QTest::qWait(500);
        QCOMPARE(FServer->requestCount(command), 11);

        FServer->setPingOnly(false);
        FServer->clearRequests();
        FClient->ResendEntries({entry.ID});
        QTRY_COMPARE_WITH_TIMEOUT(FSub.Count(TwisItemType(kind)), 2, kWait);
        QCOMPARE(FServer->requestCount(command), 1);
        QCOMPARE(HeldCount(), 0);
        QCOMPARE(RecordsIn(JournalName()), 0);
    }

    // Discarding a held entry drops it from the journal; nothing is sent.
    void discardedEntryIsGone()
    {
        const int port = FServer->port();
        QVERIFY(WriteFile(JournalName(), TnukEntryJournal::Serialize({Record(
                                             1, QStringLiteral("SetMarker"),
                                             MarkerArgument(QStringLiteral("A")), port, true)})));
        StartClient();
        QTRY_COMPARE_WITH_TIMEOUT(HeldCount(), 1, kWait);
        FClient->DiscardEntries({FClient->HeldEntries().front().ID});
        QCOMPARE(HeldCount(), 0);
        QCOMPARE(RecordsIn(JournalName()), 0);
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("Ping")) > 5, kWait);
        QCOMPARE(EntriesArrived(), QStringList());
    }
};

NUK_TEST_MAIN(tst_nukEntryJournal)
#include "tst_nukEntryJournal.moc"
