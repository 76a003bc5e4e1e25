// The real program against the fake tracking server: it starts, pings every
// second, and shuts down cleanly by itself when told to stop. Under a
// virtual X server the program gets a real window.

#include "nukFakeTrackingServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <csignal>

class TestStartup : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void startsPingsAndStops()
    {
        const QString exe
            = QCoreApplication::applicationDirPath() + QStringLiteral("/../src/qtx3DTablet");
        if (!QFile::exists(exe))
            QSKIP("the program is not built in this tree");
        if (QFile::exists(exe + QStringLiteral(".ini")))
            QSKIP("an ini beside the program would take precedence over the test's");

        TnukFakeTrackingServer fake;
        QVERIFY(fake.isRunning());

        // The program's per-user ini; the test runs with a home of its own.
        const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                            + QStringLiteral("/Velotra");
        QVERIFY(QDir().mkpath(dir));
        QFile ini(dir + QStringLiteral("/qtx3DTablet.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ini.write("[AvailableServers]\nCount=1\n[AvailableServer1]\nServerName=Fake\n"
                  "IP-Address=127.0.0.1\nPort="
                  + QByteArray::number(fake.port()) + "\nIsDefault=1\n");
        ini.close();

        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (env.contains(QStringLiteral("DISPLAY")))
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("ASAN_OPTIONS"),
                   QStringLiteral("detect_leaks=0:abort_on_error=0"));
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::SeparateChannels);
        program.start(exe, {});
        QVERIFY2(program.waitForStarted(10000), qPrintable(program.errorString()));

        // A ping a second: three within a few seconds once the first came.
        QTRY_VERIFY_WITH_TIMEOUT(fake.requestCount(QStringLiteral("Ping")) >= 1, 30000);
        const int first = fake.requestCount(QStringLiteral("Ping"));
        QTest::qWait(3500);
        const int pings = fake.requestCount(QStringLiteral("Ping")) - first;
        QVERIFY2(pings >= 2 && pings <= 6, qPrintable(QString::number(pings)));
        QCOMPARE(program.state(), QProcess::Running);

        QElapsedTimer stopping;
        stopping.start();
        ::kill(pid_t(program.processId()), SIGTERM);
        QVERIFY(program.waitForFinished(10000));
        const qint64 took = stopping.elapsed();
        const QByteArray err = program.readAllStandardError();
        QVERIFY2(!err.contains("AddressSanitizer"), err.constData());
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 0);
        // How long it takes is for the benchmarks; here it must end by itself.
        qInfo("shutdown took %lld ms", took);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
