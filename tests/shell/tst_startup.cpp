// The real program against the fake tracking server: it starts, pings every
// second, and shuts down cleanly by itself when told to stop; also with a
// settings store that cannot be written and a very large ini file. Under a
// virtual X server the program gets a real window.

#include "nukCrashReport.h"
#include "nukEntryJournal.h"
#include "nukFakeTrackingServer.h"
#include "nukFileUtils.h"
#include "nukFullDisk.h"
#include "nukRegistryStore.h"
#include "nukTestMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>

namespace {

// The program's per-user ini and journal, where the program (which runs
// without the test's test mode) looks for them; the test runs with a home of
// its own.
QString userIniPath()
{
    return nukTestMain::OutsideTestMode(GetCommonAppDataFolder)
           + QStringLiteral("Velotra/qtx3DTablet.ini");
}

QString userJournalPath()
{
    return nukTestMain::OutsideTestMode(GetCommonAppDataFolder)
           + QStringLiteral("Velotra/qtx3DTablet.journal");
}

// The entry commands the fake received, in the order they came.
QStringList entriesArrived(const TnukFakeTrackingServer &fake)
{
    QStringList out;
    for (const auto &r : fake.requests())
        if (TnukEntryJournal::IsEntryCommand(r.command))
            out << r.command;
    return out;
}

// The program's settings store. QSettings takes its folder from
// QStandardPaths once, at its first use in a process (this test's in test
// mode), so the program's comes from the folder QSettings uses there.
QString programStorePath()
{
    return nukTestMain::OutsideTestMode([] {
               return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
           })
           + QStringLiteral("/Corvantis/qtx3D.conf");
}

QString crashLogPath()
{
    return nukTestMain::OutsideTestMode(nukCrashReport::LogFilePath);
}

} // namespace

class TestStartup : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FDir;
    QString FProgram;

    // The ini with the fake as its one server, followed by junk of about
    // junkBytes (sections and keys the program does not know).
    bool writeIni(quint16 port, qint64 junkBytes)
    {
        QDir().mkpath(QFileInfo(userIniPath()).path());
        QFile ini(userIniPath());
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        ini.write("[AvailableServers]\nCount=1\n[AvailableServer1]\nServerName=Fake\n"
                  "IP-Address=127.0.0.1\nPort="
                  + QByteArray::number(port) + "\nIsDefault=1\n");
        // Every section a name of its own, as a file that grew by hand would have.
        QByteArray chunk;
        for (qint64 i = 0, written = 0; written < junkBytes; ++i) {
            chunk += "[Unknown" + QByteArray::number(i) + "]\nSomeKey=some value\n";
            if (chunk.size() >= 1024 * 1024 || written + chunk.size() >= junkBytes) {
                if (ini.write(chunk) != chunk.size())
                    return false;
                written += chunk.size();
                chunk.clear();
            }
        }
        return true;
    }

    void startProgram(QProcess &program, const std::function<void()> &childSetup = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral("detect_leaks=0:abort_on_error=0"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        if (childSetup)
            program.setChildProcessModifier(childSetup);
        program.start(FProgram, {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));
    }

    // Stops the program with SIGTERM and checks that it ended by itself, cleanly.
    void stopProgram(QProcess &program)
    {
        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(20000));
        const qint64 took = stopping.elapsed();
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(!err.contains("AddressSanitizer"), err.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // How long it takes is for the benchmarks; here it must end by itself.
        qInfo("shutdown took %lld ms", took);
    }

    // Runs the program until it pinged the fake a few times, then stops it.
    void runAndStop(TnukFakeTrackingServer &fake, const std::function<void()> &childSetup = {})
    {
        QProcess program;
        startProgram(program, childSetup);
        if (QTest::currentTestFailed())
            return;

        // A ping a second: more follow the first (a sanitized build on a busy
        // machine may take its time), and they do not come in a storm.
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestCount(QStringLiteral("Ping")) >= 1, 120000);
        const int first = fake.requestCount(QStringLiteral("Ping"));
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestCount(QStringLiteral("Ping")) >= first + 2, 60000);
        const int settled = fake.requestCount(QStringLiteral("Ping"));
        QTest::qWait(2000);
        const int pings = fake.requestCount(QStringLiteral("Ping")) - settled;
        QVERIFY2(pings <= 6, qPrintable(QString::number(pings)));
        QCOMPARE(program.state(), QProcess::Running);
        stopProgram(program);
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A copy of the program in a folder of its own, so that no ini beside
        // the built program (a developer's) takes precedence over the test's.
        QVERIFY2(QFile::exists(QStringLiteral(NUK_PROGRAM)), NUK_PROGRAM);
        QVERIFY(FDir.isValid());
        FProgram = FDir.filePath(QStringLiteral("qtx3DTablet"));
        QVERIFY(QFile::copy(QStringLiteral(NUK_PROGRAM), FProgram));
    }

    void startsPingsAndStops()
    {
        TnukFakeTrackingServer fake;
        QVERIFY(fake.isRunning());
        QVERIFY(writeIni(fake.port(), 0));
        runAndStop(fake);
    }

    void fullStoreAndLargeIni()
    {
        // Large mode is stored, but the store can take no further write (a
        // full disk; file modes would not stop a test run as root), and the
        // ini is 50 MB: the program starts all the same, reports the store
        // once, and closes on SIGTERM.
        TnukFakeTrackingServer fake;
        QVERIFY(fake.isRunning());
        QVERIFY(writeIni(fake.port(), 50LL * 1024 * 1024));
        TRegistryStore store(programStorePath());
        store.WriteDWord(QStringLiteral("TnukTabletMainForm"), QStringLiteral("Large Mode"), 1);
        store.WriteString(QStringLiteral("Padding"), QStringLiteral("p"), QString(64 * 1024, u'x'));
        QFile::remove(crashLogPath());

        runAndStop(fake, [] { TnukFullDisk::Apply(32 * 1024); });

        QFile log(crashLogPath());
        QVERIFY(log.open(QIODevice::ReadOnly));
        const QByteArray text = log.readAll();
        QCOMPARE(text.count("Settings not stored (TnukTabletMainForm.SetLargeMode)"), 1);
        store.WriteString(QStringLiteral("Padding"), QStringLiteral("p"), QString());
    }

    // A marker, a remark and a damage point made while the server was away
    // are in the journal. Stopped with SIGTERM while the server answers
    // pings but drops every command, the program keeps them all; started
    // again against the server answering, it sends each once, in order.
    void sigtermKeepsTheJournal()
    {
        const QString dataSet = QStringLiteral("A1B2C3D4-0000-0000-0000-0000000000AA");
        TnukFakeTrackingServer fake;
        QVERIFY(fake.isRunning());
        fake.loadSample();
        fake.setPingState(QStringLiteral("Recording"), QString(), dataSet);
        fake.withState([](nuksim::TSimState &s) {
            s.recording = true;
            s.recordingStartEpochMS = QDateTime::currentMSecsSinceEpoch() - 600000;
        });
        QVERIFY(writeIni(fake.port(), 0));
        const auto record = [&](quint64 id, const QString &command, const QString &argument) {
            TnukJournalEntry e;
            e.ID = id;
            e.Command = command;
            e.Request = QStringLiteral("{\"%1\":%2}").arg(command, argument);
            e.Caption = command;
            e.Address = QStringLiteral("127.0.0.1");
            e.Port = fake.port();
            e.Made = QDateTime::currentDateTimeUtc();
            return e;
        };
        QFile journal(userJournalPath());
        QVERIFY(journal.open(QIODevice::WriteOnly | QIODevice::Truncate));
        journal.write(TnukEntryJournal::Serialize(
            {record(
                 1, QStringLiteral("SetMarker"),
                 QStringLiteral(R"({"Timestamp":"","GUID":"0D1E2F30-0000-0000-0000-000000000001",)"
                                R"("Description":"Offside", "Symbol":1})")),
             record(2, QStringLiteral("SetExerciseRemark"),
                    QStringLiteral(
                        R"({"GUID":"6F9619FF-8B86-D011-B42D-00C04FC964FF","Remark":"Good"})")),
             record(
                 3, QStringLiteral("AddPitchEvent"),
                 QStringLiteral(R"({ "eventName": "Manual", "positionX": 12000, "positionY": )"
                                R"(-5000,  "actualDamage": 1, "repaired": 0, "handled": 1 })"))}));
        journal.close();
        const QByteArray written = [&] {
            QFile f(userJournalPath());
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();

        fake.setPingOnly(true);
        {
            QProcess program;
            startProgram(program);
            QTRY_VERIFY_WITH_TIMEOUT(fake.requestCount(QStringLiteral("SetMarker")) >= 1, 120000);
            stopProgram(program);
        }
        QFile kept(userJournalPath());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), written);
        QCOMPARE(kept.permissions()
                     & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
                        | QFileDevice::WriteOther),
                 QFileDevice::Permissions());
        kept.close();

        fake.setPingOnly(false);
        fake.clearRequests();
        QProcess program;
        startProgram(program);
        const QStringList inOrder
            = {QStringLiteral("SetMarker"), QStringLiteral("SetExerciseRemark"),
               QStringLiteral("AddPitchEvent")};
        QTRY_COMPARE_WITH_TIMEOUT(entriesArrived(fake), inOrder, 120000);
        // A few more seconds: none comes a second time.
        const int pings = fake.requestCount(QStringLiteral("Ping"));
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestCount(QStringLiteral("Ping")) >= pings + 3, 60000);
        QCOMPARE(entriesArrived(fake), inOrder);
        stopProgram(program);
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll().count('\n'), 1); // the header alone
    }
};

NUK_TEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
