// The test main's judgement of a home, and what a test gets once it runs:
// test mode on, the home and the XDG folders its own. check-test-home runs
// this binary by hand in homes not made for tests.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using nukTestMain::THomeFacts;

// Feeds WhyNotATestHome made-up facts inside a private folder tree, then checks the real process
// it runs in.
class tst_nukTestMain : public QObject
{
    Q_OBJECT

    QTemporaryDir FRoot;

    // "@" stands for the root of this test's folders.
    QString At(const QString &aPath) const
    {
        QString path = aPath;
        // replace changes only the local copy; an empty string stays empty, so an unset variable
        // stays unset.
        return path.replace(u'@', FRoot.path());
    }

    // The result is an empty string for a path that does not exist.
    static QString Resolved(const QString &aPath) { return QFileInfo(aPath).canonicalFilePath(); }

private Q_SLOTS:
    void initTestCase()
    {
        // A user whose home holds a build with a test's home in it, a folder
        // elsewhere and a link to the user's home.
        QVERIFY(FRoot.isValid());
        QDir root(FRoot.path());
        QVERIFY(root.mkpath(QStringLiteral("user/build/tests/home/t/run")));
        QVERIFY(root.mkpath(QStringLiteral("elsewhere")));
        // The link resolves to "@/user", so the link rows test that HOME is judged by the folder
        // it reaches.
        QVERIFY(QFile::link(root.filePath(QStringLiteral("user")),
                            root.filePath(QStringLiteral("link-to-user"))));
    }

    void judgesTheHome_data()
    {
        QTest::addColumn<QString>("home");
        QTest::addColumn<QString>("given");
        QTest::addColumn<QString>("real");
        QTest::addColumn<QString>("config");
        QTest::addColumn<QString>("data");
        QTest::addColumn<QString>("cache");
        QTest::addColumn<QString>("runtime");
        // A non-empty refusal only has to appear somewhere inside the returned reason.
        QTest::addColumn<QString>("refusal"); // a part of the reason; empty: accepted

        const QString t = QStringLiteral("@/user/build/tests/home/t");
        const QString real = QStringLiteral("@/user");
        const QString cfg = t + QStringLiteral("/.config");
        const QString data = t + QStringLiteral("/.local/share");
        const QString cache = t + QStringLiteral("/.cache");
        const QString run = t + QStringLiteral("/run");
        QTest::newRow("given home") << t << t << real << cfg << data << cache << run << QString();
        // The unset folders fall back to defaults under t, which are inside it, so the row is
        // accepted.
        QTest::newRow("XDG folders unset but the runtime one")
            << t << t << real << QString() << QString() << QString() << run << QString();
        QTest::newRow("no entry in the password database")
            << t << t << QString() << cfg << data << cache << run << QString();
        // The trailing slash is folded away by cleanPath, so the mark still equals HOME.
        QTest::newRow("given with a trailing slash")
            << t << t + u'/' << real << cfg << data << cache << run << QString();
        QTest::newRow("HOME unset") << QString() << t << real << cfg << data << cache << run
                                    << QStringLiteral("HOME is not set");
        QTest::newRow("not marked as given")
            << t << QString() << real << cfg << data << cache << run
            << QStringLiteral("is not a temporary home this test was given or made");
        QTest::newRow("another home marked")
            << t << QStringLiteral("@/elsewhere") << real << cfg << data << cache << run
            << QStringLiteral("is not the home this test was given");
        QTest::newRow("the user's own home")
            << real << real << real << real + QStringLiteral("/.config") << QString() << QString()
            << real + QStringLiteral("/run") << QStringLiteral("is this user's own home");
        QTest::newRow("a link to the user's own home")
            << QStringLiteral("@/link-to-user") << QStringLiteral("@/link-to-user") << real
            << QString() << QString() << QString() << QStringLiteral("@/link-to-user/run")
            << QStringLiteral("is this user's own home");
        // "@" is an ancestor of "@/user", so inside(real, home) refuses it.
        QTest::newRow("a folder holding the user's home")
            << QStringLiteral("@") << QStringLiteral("@") << real << QString() << QString()
            << QString() << QStringLiteral("@/run") << QStringLiteral("holds this user's own home");
        QTest::newRow("config outside") << t << t << real << QStringLiteral("@/elsewhere") << data
                                        << cache << run << QStringLiteral("XDG_CONFIG_HOME (");
        QTest::newRow("data in the user's home")
            << t << t << real << cfg << real + QStringLiteral("/.local/share") << cache << run
            << QStringLiteral("XDG_DATA_HOME (");
        // Four ".." steps from "@/user/build/tests/home/t" reach "@/user", so the cache lands in
        // the user's home, outside t.
        QTest::newRow("cache out through ..")
            << t << t << real << cfg << data << t + QStringLiteral("/../../../../.cache") << run
            << QStringLiteral("XDG_CACHE_HOME (");
        QTest::newRow("runtime unset") << t << t << real << cfg << data << cache << QString()
                                       << QStringLiteral("XDG_RUNTIME_DIR is not set");
        QTest::newRow("runtime outside")
            << t << t << real << cfg << data << cache << QStringLiteral("/tmp/runtime-someone")
            << QStringLiteral("XDG_RUNTIME_DIR (");
        // "t-other" shares t's text as a prefix but is a sibling; the "/" that inside appends
        // makes it fail.
        QTest::newRow("a name that only begins like the home")
            << t << t << real << t + QStringLiteral("-other/.config") << data << cache << run
            << QStringLiteral("XDG_CONFIG_HOME (");
    }

    void judgesTheHome()
    {
        QFETCH(QString, home);
        QFETCH(QString, given);
        QFETCH(QString, real);
        QFETCH(QString, config);
        QFETCH(QString, data);
        QFETCH(QString, cache);
        QFETCH(QString, runtime);
        QFETCH(QString, refusal);
        // At is applied to every column, so the "@" in each path becomes the real temporary root.
        const THomeFacts facts{At(home), At(given), At(real),   At(config),
                               At(data), At(cache), At(runtime)};
        const QString why = nukTestMain::WhyNotATestHome(facts);
        // On failure the actual reason is printed, whichever way the row was expected to go.
        if (refusal.isEmpty())
            QVERIFY2(why.isEmpty(), qPrintable(why));
        else
            QVERIFY2(why.contains(refusal), qPrintable(why));
    }

    // What the test runs in: the home it was given or made, marked, never the
    // user's own, every XDG folder inside it.
    void runsInItsOwnHome()
    {
        // This passes only when the binary itself came through Run in a CTest or fresh home.
        const QString why = nukTestMain::WhyNotATestHome(nukTestMain::FactsOfThisProcess());
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // QDir::homePath follows HOME, so this ties HOME to the mark after links are resolved.
        QCOMPARE(Resolved(QDir::homePath()),
                 Resolved(qEnvironmentVariable(nukTestMain::GivenHomeVariable)));
    }

    // The client's files move into the home's test folders; a program the
    // test starts looks where the XDG variables say.
    void testModeMovesTheStandardFolders()
    {
        // Run switched test mode on before the test started.
        QVERIFY(QStandardPaths::isTestModeEnabled());
        const QString home = Resolved(QDir::homePath());
        // This guards against an empty or "/" home, under which every path would pass the prefix
        // check.
        QVERIFY(home.size() > 1);
        for (const auto location :
             {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation}) {
            const QString path = QStandardPaths::writableLocation(location);
            // In test mode, Qt places these locations under "~/.qttest/" of the current home.
            QVERIFY2(path.startsWith(home + QStringLiteral("/.qttest/")), qPrintable(path));
        }

        // With test mode off, Qt answers from the XDG variables, which the tested home has set.
        const QString config = nukTestMain::OutsideTestMode(
            [] { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); });
        QCOMPARE(config, qEnvironmentVariable("XDG_CONFIG_HOME"));
        const QString data = nukTestMain::OutsideTestMode(
            [] { return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation); });
        QCOMPARE(data, qEnvironmentVariable("XDG_DATA_HOME"));
        // OutsideTestMode turns test mode back on once each query returns.
        QVERIFY(QStandardPaths::isTestModeEnabled());
    }
};

// The guiless main still goes through Run, so this binary is refused in a home not made for tests.
NUK_TEST_GUILESS_MAIN(tst_nukTestMain)
#include "tst_nukTestMain.moc"
