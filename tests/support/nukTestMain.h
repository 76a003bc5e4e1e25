#pragma once

// The one main of every test: it keeps the test out of the user's own files.
//
// Before anything else runs, the home is checked: HOME must be the temporary
// home CTest gives the test (nuk_test_environment marks it with NUK_TEST_HOME)
// or one the main made itself (NUK_TEST_FRESH_HOME=1), never the user's own
// home from the password database nor a folder holding it, and the XDG
// configuration, data, cache and runtime folders must lie inside it. Any other
// home is refused with a message on stderr that says how to run the test, and
// the test does not run. Then QStandardPaths' test mode is switched on, so the
// ini folder, the journal and the crash log the client finds through
// QStandardPaths move under ~/.qttest of that home, and so does the settings
// store (QSettings takes its folder from QStandardPaths at its first use in a
// process). A program the test starts has no test mode, and some code finds
// its files from HOME alone: that is why the home itself is checked.
//
// Every tests/<layer>/tst_*.cpp is compiled with this header included first,
// so a test converts with one line:
//     QTEST_MAIN(Class)          ->  NUK_TEST_MAIN(Class)
//     QTEST_GUILESS_MAIN(Class)  ->  NUK_TEST_GUILESS_MAIN(Class)
// A main written by hand (one that sets up a display or an input method before
// the application exists) wraps its body in nukTestMain::Run. A test binary
// that creates its application object without having passed through Run stops
// there with a message, so a test still on QTEST_MAIN cannot run unguarded.

#include <QString>
#include <QTest>

#if defined(QT_WIDGETS_LIB)
#include <QApplication>
#define NUK_TEST_APPLICATION QApplication
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#define NUK_TEST_APPLICATION QGuiApplication
#else
#include <QCoreApplication>
#define NUK_TEST_APPLICATION QCoreApplication
#endif

#include <functional>

namespace nukTestMain {

// The exit code of a test that refused to run.
inline constexpr int RefusedExitCode = 125;

// Set to the home CTest gives a test; the main accepts HOME only when it is
// that folder.
inline constexpr char GivenHomeVariable[] = "NUK_TEST_HOME";
// "1": the main makes a fresh temporary home, points HOME and the XDG folders
// into it and removes it at the end; "keep": the same, and the home stays.
inline constexpr char FreshHomeVariable[] = "NUK_TEST_FRESH_HOME";

// What decides whether a home may hold a test run. Empty XDG folders stand for
// unset variables.
struct THomeFacts
{
    QString Home;      // HOME
    QString GivenHome; // NUK_TEST_HOME
    QString RealHome;  // the user's home in the password database; empty if none
    QString ConfigHome;
    QString DataHome;
    QString CacheHome;
    QString RuntimeDir;
};

// Empty when a test may run in the home; otherwise why it may not.
QString WhyNotATestHome(const THomeFacts &aFacts);

// The facts of this process.
THomeFacts FactsOfThisProcess();

// Checks (or makes) the home, switches test mode on and returns aTest(); or
// prints why the home was refused and how to run the test, and returns
// RefusedExitCode without calling aTest. argv[0] names the test in the message.
int Run(int argc, char *argv[], const std::function<int()> &aTest);

// What a program the test starts (which has no test mode) gets from the same
// call: aAsk runs with QStandardPaths' test mode off, which is on again after.
// For the paths of such a program's ini, journal and crash log; only while no
// other thread of the test asks QStandardPaths. Not for its settings store:
// QSettings keeps the folder of its first use in this process, so that path
// is built from GenericConfigLocation asked here.
QString OutsideTestMode(const std::function<QString()> &aAsk);

} // namespace nukTestMain

// QTEST_MAIN's shape and application objects, with the home checked first.
#define NUK_TEST_MAIN_WITH(TestObject, Application)                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        return ::nukTestMain::Run(argc, argv, [&argc, argv] {                                      \
            Application app(argc, argv);                                                           \
            app.setAttribute(Qt::AA_Use96Dpi, true);                                               \
            TestObject tc;                                                                         \
            QTEST_SET_MAIN_SOURCE_PATH                                                             \
            return QTest::qExec(&tc, argc, argv);                                                  \
        });                                                                                        \
    }

#define NUK_TEST_MAIN(TestObject) NUK_TEST_MAIN_WITH(TestObject, NUK_TEST_APPLICATION)
#define NUK_TEST_GUILESS_MAIN(TestObject) NUK_TEST_MAIN_WITH(TestObject, QCoreApplication)
