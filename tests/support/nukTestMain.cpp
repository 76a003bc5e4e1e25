/*
 * Keeps a test binary from running unless HOME is a temporary home made for it. Run can first
 * build a fresh home under the temporary folder when NUK_TEST_FRESH_HOME asks for one. It then
 * reads HOME, the given-home mark, the password-database home and the XDG variables into
 * THomeFacts and judges them with WhyNotATestHome. Only an empty reason lets it switch
 * QStandardPaths test mode on, set the shared homeChecked flag and call the test. A start-up
 * function that Qt calls when the application object is constructed reads that flag, so an
 * application made without passing through Run ends the process with RefusedExitCode.
 */
#include "nukTestMain.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <pwd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

namespace nukTestMain {

namespace {

// Set by Run once the home passed; the application's start-up checks it.
std::atomic<bool> homeChecked{false};

// The program's name while its application object is being made (before
// QCoreApplication::arguments() answers).
QString testName()
{
    // program_invocation_short_name is the glibc global holding argv[0] without its directory
    // part, and it is readable from inside the application constructor.
    return QString::fromLocal8Bit(program_invocation_short_name);
}

// The absolute path with every link resolved, also where its end does not
// exist yet (an XDG folder nothing has created).
QString resolved(const QString &aPath)
{
    // A relative path is taken against the current directory, and "." and ".." are folded by text
    // before anything is looked up, so "a/b/../c" is judged as "a/c".
    const QFileInfo info(QDir::cleanPath(QDir::current().absoluteFilePath(aPath)));
    // canonicalFilePath resolves links but only for a path that exists, so a missing path is
    // rebuilt from its nearest existing ancestor.
    if (info.exists())
        return info.canonicalFilePath();
    const QString parent = info.path();
    // Only the root is its own parent, which ends the recursion. Example: for "/tmp/x/y" with x
    // missing, "/tmp" is resolved, then "x" and "y" are appended to it.
    if (parent == info.filePath())
        return parent;
    return QDir(resolved(parent)).filePath(info.fileName());
}

bool inside(const QString &aPath, const QString &aFolder)
{
    // Both paths must already be resolved. The root folder holds everything, and the added "/"
    // keeps "/h/t-other" from counting as inside "/h/t".
    return aPath == aFolder || aFolder == u'/' || aPath.startsWith(aFolder + u'/');
}

QString env(const char *aName)
{
    return qEnvironmentVariable(aName);
}

QString realHome()
{
    // sysconf returns -1 when there is no fixed limit, so the buffer then falls back to 16384
    // bytes.
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry{};
    passwd *found = nullptr;
    // A failed lookup, a missing entry or a null home folder all give an empty string, which
    // WhyNotATestHome takes as no user home to compare against.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_dir)
        return {};
    return QFile::decodeName(found->pw_dir);
}

void print(const QString &aText)
{
    std::fputs(qPrintable(aText), stderr);
    // The flush makes the text appear even when std::_Exit follows, because _Exit does not flush
    // stdio buffers.
    std::fflush(stderr);
}

// A home of its own under the temporary folder, with the XDG folders inside
// it; HOME, the XDG variables and the given-home mark point there.
std::unique_ptr<QTemporaryDir> makeFreshHome(const QString &aName, bool aKeep)
{
    // QTemporaryDir replaces the XXXXXX with a unique suffix, so parallel runs each get their own
    // folder.
    auto home = std::make_unique<QTemporaryDir>(QDir::tempPath()
                                                + QStringLiteral("/nuk-test-home-XXXXXX"));
    if (!home->isValid())
        return nullptr;
    // Without keep, the folder is deleted when the returned pointer is destroyed, which happens as
    // Run returns after the test.
    home->setAutoRemove(!aKeep);
    const QDir dir(home->path());
    const struct
    {
        const char *Variable;
        const char *Folder;
    } folders[] = {{"XDG_CONFIG_HOME", ".config"},
                   {"XDG_DATA_HOME", ".local/share"},
                   {"XDG_CACHE_HOME", ".cache"},
                   {"XDG_RUNTIME_DIR", "run"}};
    for (const auto &f : folders) {
        const QString path = dir.filePath(QString::fromLatin1(f.Folder));
        // If any folder cannot be made, null is returned and Run refuses to run.
        if (!dir.mkpath(path))
            return nullptr;
        // Each variable points at a folder inside the new home, so the later check finds every XDG
        // folder inside HOME.
        qputenv(f.Variable, QFile::encodeName(path));
    }
    // The runtime folder is limited to its owner, the mode QStandardPaths expects of
    // XDG_RUNTIME_DIR.
    QFile::setPermissions(dir.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", QFile::encodeName(home->path()));
    // Setting the mark to the same folder lets WhyNotATestHome accept this home exactly as it
    // accepts one from CTest.
    qputenv(GivenHomeVariable, QFile::encodeName(home->path()));
    print(QStringLiteral("%1: fresh home: %2 (%3)\n")
              .arg(aName, home->path(),
                   aKeep ? QStringLiteral("kept") : QStringLiteral("removed at the end")));
    return home;
}

// Before the application object is made: a test that got here without Run
// has a main that checked nothing.
void refuseUncheckedMain()
{
    // Run stores true just before calling the test, and the test constructs the application, so a
    // main that went through Run passes here.
    if (homeChecked.load())
        return;
    print(QStringLiteral(
              "%1: refused to run: its main does not check the home, so it could write into "
              "this user's own files.\nReplace QTEST_MAIN(Class) with NUK_TEST_MAIN(Class) and "
              "QTEST_GUILESS_MAIN(Class) with NUK_TEST_GUILESS_MAIN(Class); a main written by "
              "hand wraps its body in nukTestMain::Run (tests/support/nukTestMain.h).\n")
              .arg(testName()));
    // _Exit ends the process at once from inside the application constructor, with no static
    // destructors or atexit handlers.
    std::_Exit(RefusedExitCode);
}
// The function is registered to run whenever a QCoreApplication, or a subclass such as
// QApplication, is constructed.
Q_COREAPP_STARTUP_FUNCTION(refuseUncheckedMain)

} // namespace

// The checks run in a fixed order and the first failure is the reason returned. HOME must be set;
// the mark must be set and resolve to the same folder; HOME must not be the user's home or an
// ancestor of it; each XDG folder must lie inside HOME.
QString WhyNotATestHome(const THomeFacts &aFacts)
{
    if (aFacts.Home.isEmpty())
        return QStringLiteral("HOME is not set");
    // Resolving lets a link, a trailing slash or ".." compare equal to the folder itself, so
    // "@/link-to-user" becomes "@/user".
    const QString home = resolved(aFacts.Home);
    if (aFacts.GivenHome.isEmpty())
        return QStringLiteral("HOME (%1) is not a temporary home this test was given or made "
                              "(%2 is not set)")
            .arg(aFacts.Home, QLatin1String(GivenHomeVariable));
    if (resolved(aFacts.GivenHome) != home)
        return QStringLiteral("HOME (%1) is not the home this test was given (%2=%3)")
            .arg(aFacts.Home, QLatin1String(GivenHomeVariable), aFacts.GivenHome);
    // With no password-database home, these two checks are skipped.
    if (!aFacts.RealHome.isEmpty()) {
        const QString real = resolved(aFacts.RealHome);
        if (real == home)
            return QStringLiteral("HOME (%1) is this user's own home").arg(aFacts.Home);
        // This catches a HOME of "/" or of a parent such as "/home" above the user's own home.
        if (inside(real, home))
            return QStringLiteral("HOME (%1) holds this user's own home (%2)")
                .arg(aFacts.Home, aFacts.RealHome);
    }
    const struct
    {
        const char *Variable;
        QString Value;
        const char *Default; // where Qt looks when the variable is unset
    } folders[] = {{"XDG_CONFIG_HOME", aFacts.ConfigHome, ".config"},
                   {"XDG_DATA_HOME", aFacts.DataHome, ".local/share"},
                   {"XDG_CACHE_HOME", aFacts.CacheHome, ".cache"},
                   {"XDG_RUNTIME_DIR", aFacts.RuntimeDir, nullptr}};
    for (const auto &f : folders) {
        // The runtime entry has no default under HOME, so an empty value for it is refused
        // outright.
        if (f.Value.isEmpty() && !f.Default)
            return QStringLiteral("%1 is not set, so Qt would use a folder every program of this "
                                  "user shares")
                .arg(QLatin1String(f.Variable));
        const QString folder
            = f.Value.isEmpty() ? QDir(home).filePath(QLatin1String(f.Default)) : f.Value;
        // Resolving first means "t/../../../../.cache" is judged by where it lands, not by its
        // prefix.
        if (!inside(resolved(folder), home))
            return QStringLiteral("%1 (%2) lies outside HOME (%3)")
                .arg(QLatin1String(f.Variable), folder, aFacts.Home);
    }
    return {};
}

THomeFacts FactsOfThisProcess()
{
    // The braces fill THomeFacts in the order its fields are declared, and unset variables read as
    // empty strings.
    return {env("HOME"),
            env(GivenHomeVariable),
            realHome(),
            env("XDG_CONFIG_HOME"),
            env("XDG_DATA_HOME"),
            env("XDG_CACHE_HOME"),
            env("XDG_RUNTIME_DIR")};
}

int Run(int argc, char *argv[], const std::function<int()> &aTest)
{
    // argv[0] names the test in messages; when argc is 0, "test" is used.
    const QString program = argc > 0 ? QFile::decodeName(argv[0]) : QStringLiteral("test");
    const QString name = QFileInfo(program).fileName();

    std::unique_ptr<QTemporaryDir> freshHome;
    const QByteArray fresh = qgetenv(FreshHomeVariable);
    // Any value other than empty, "1" or "keep" is refused before the environment is touched.
    if (!fresh.isEmpty() && fresh != "1" && fresh != "keep") {
        print(QStringLiteral("%1: refused to run: %2 is \"%3\"; it takes 1 (a fresh temporary "
                             "home, removed at the end) or keep (one that stays)\n")
                  .arg(name, QLatin1String(FreshHomeVariable), QString::fromLocal8Bit(fresh)));
        return RefusedExitCode;
    }
    if (!fresh.isEmpty()) {
        // freshHome lives until Run returns, so the home outlasts the test; "keep" also leaves it
        // on disk afterwards.
        freshHome = makeFreshHome(name, fresh == "keep");
        if (!freshHome) {
            print(QStringLiteral("%1: refused to run: no temporary home could be made under %2\n")
                      .arg(name, QDir::tempPath()));
            return RefusedExitCode;
        }
    }

    // A fresh home goes through the same judgement as one from CTest.
    const QString why = WhyNotATestHome(FactsOfThisProcess());
    if (!why.isEmpty()) {
        print(QStringLiteral(
                  "%1: refused to run: %2.\n"
                  "Run here, it would read and write this user's own settings store, ini, "
                  "journal and crash log.\n"
                  "Run it through CTest, which gives every test a temporary home of its own "
                  "(in the build folder):\n"
                  "    ctest -R '^%1$' --output-on-failure\n"
                  "or let it make a fresh temporary home itself, removed at the end "
                  "(%3=keep keeps it):\n"
                  "    %3=1 %4 [test functions]\n")
                  .arg(name, why, QLatin1String(FreshHomeVariable), program));
        return RefusedExitCode;
    }

    // Test mode is on before the test starts, so the first QSettings use inside it already takes
    // the test-mode folder.
    QStandardPaths::setTestModeEnabled(true);
    // This must come before aTest, because the application constructor inside it runs
    // refuseUncheckedMain.
    homeChecked.store(true);
    return aTest();
}

QString OutsideTestMode(const std::function<QString()> &aAsk)
{
    // The destructor turns test mode on when the function leaves, even through an exception. It
    // always turns the mode on rather than restoring what was there before.
    struct TBackOn
    {
        ~TBackOn() { QStandardPaths::setTestModeEnabled(true); }
    } backOn;
    // Test mode is a process-wide setting, so any thread querying QStandardPaths meanwhile sees it
    // off.
    QStandardPaths::setTestModeEnabled(false);
    return aAsk();
}

} // namespace nukTestMain
