/*
 * Tests the crash log: where it lives by default, how each report becomes one private line,
 * rotation into a single ".1" file, whole lines under concurrent writers, silence when the file
 * cannot be written, and the reports left by fatal signals and uncaught exceptions. The log path
 * is process-wide state, so every test sets it with SetLogFilePath before reporting. Most tests
 * write to their own file inside the shared temporary directory. Tests that must end the process
 * run their body in a forked child through inChild, then read the wait status and the log the
 * child left behind.
 */
#include "nukCrashReport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// Reads the whole file as UTF-8 and splits it on '\n', skipping empty parts. A trailing newline
// therefore adds no empty entry, and a file that cannot be opened counts as zero lines rather than
// failing.
QStringList linesOf(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Runs body in a child process and returns how it ended (waitpid status).
template <typename Body> int inChild(Body body)
{
    // The child runs the body and then calls _exit, so it never returns into the test runner and
    // skips atexit and Qt teardown. If the body ends by a signal, the status records that signal
    // instead.
    const pid_t pid = fork();
    if (pid == 0) {
        // The child is meant to die: no core file beside the test.
        const rlimit none{0, 0};
        setrlimit(RLIMIT_CORE, &none);
        body();
        _exit(0);
    }
    int status = 0;
    // Blocks until the child ends. The status it fills is what WIFSIGNALED and WTERMSIG decode.
    waitpid(pid, &status, 0);
    return status;
}

} // namespace

class TestCrashReport : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaultPathIsPerUser();
    void appendsOneLinePerReport();
    void logIsPrivate();
    void existingLogBecomesPrivate();
    void rotatesAtOneMegabyte();
    void concurrentReportsStayWhole();
    void unwritableLogIsNoFailure();
    void fatalSignalWritesBacktrace();
    void fatalReportFollowsRotation();
    void uncaughtExceptionIsReported();

private:
    // One temporary directory for all tests of this object, removed with it. Each test uses its
    // own file name or subfolder inside it, so logs never mix.
    QTemporaryDir m_dir;
};

void TestCrashReport::defaultPathIsPerUser()
{
    // An empty path selects the default per-user location.
    nukCrashReport::SetLogFilePath(QString());
    const QString path = nukCrashReport::LogFilePath();
    QVERIFY(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)));
    QVERIFY(path.endsWith(QLatin1String("/Corvantis/qtx3D/crash.log")));
    // Reporting creates the folders.
    nukCrashReport::ReportSilent(QStringLiteral("test"), QStringLiteral("first"));
    QVERIFY(QFile::exists(path));
}

void TestCrashReport::appendsOneLinePerReport()
{
    const QString path = m_dir.filePath(QStringLiteral("append/crash.log"));
    nukCrashReport::SetLogFilePath(path);
    nukCrashReport::ReportSilent(QStringLiteral("PostJSON"), QStringLiteral("one"));
    // The std::exception overload logs the what() text after the context.
    nukCrashReport::ReportSilent(QStringLiteral("Task"), std::runtime_error("two"));
    // A message with line breaks stays one report and cannot forge another line.
    nukCrashReport::ReportSilent(QStringLiteral("Reply"),
                                 QStringLiteral("three\r\n2024-01-01T00:00:00 [1] fake: x\nend"));
    const QStringList lines = linesOf(path);
    // Three reports give three lines: neither the CR LF nor the bare LF inside the third message
    // starts a new line.
    QCOMPARE(lines.size(), 3);
    QVERIFY(lines.at(0).endsWith(QLatin1String(" PostJSON: one")));
    QVERIFY(lines.at(1).endsWith(QLatin1String(" Task: two")));
    // "three\r\n2024" becomes "three | 2024", so a CR LF pair turns into a single " | " separator,
    // not two.
    QVERIFY(lines.at(2).contains(QLatin1String(" Reply: three | 2024-01-01")));
    QVERIFY(lines.at(2).endsWith(QLatin1String(" | end")));
    // Each line starts with a time stamp.
    QVERIFY(QDateTime::fromString(lines.at(0).section(QLatin1Char(' '), 0, 0), Qt::ISODateWithMs)
                .isValid());
    // Setting the same path again leaves it unchanged, and LogFilePath returns exactly the string
    // that was set.
    nukCrashReport::SetLogFilePath(path);
    QCOMPARE(nukCrashReport::LogFilePath(), path);
}

void TestCrashReport::logIsPrivate()
{
    const QString path = m_dir.filePath(QStringLiteral("private.log"));
    nukCrashReport::SetLogFilePath(path);
    // With the process mask at zero, only the code itself can produce the narrow mode. The old
    // mask is restored right away so later tests are unaffected.
    const mode_t old = umask(0);
    nukCrashReport::ReportSilent(QStringLiteral("x"), QStringLiteral("y"));
    umask(old);
    struct stat st
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
}

void TestCrashReport::existingLogBecomesPrivate()
{
    // A log made before (or by something else) with a wider mode.
    const QString path = m_dir.filePath(QStringLiteral("existing.log"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("old report\n");
    }
    // Gives the file mode 0644: owner read/write, group and others read.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                            | QFileDevice::ReadGroup | QFileDevice::ReadOther));
    nukCrashReport::SetLogFilePath(path);
    nukCrashReport::ReportSilent(QStringLiteral("x"), QStringLiteral("server text"));
    struct stat st
    {
    };
    QCOMPARE(stat(QFile::encodeName(path).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 0777), 0600);
    // The old line plus the new report: the mode is narrowed without truncating the existing
    // content.
    QCOMPARE(linesOf(path).size(), 2);
}

void TestCrashReport::rotatesAtOneMegabyte()
{
    const QString path = m_dir.filePath(QStringLiteral("rotate/crash.log"));
    nukCrashReport::SetLogFilePath(path);
    // A 10 KiB filler, so 350 reports are about 3.5 MB.
    const QString big(10 * 1024, QLatin1Char('x'));
    // About 3.5 MB of reports: the log turns over three times.
    for (int i = 0; i < 350; ++i)
        nukCrashReport::ReportSilent(QStringLiteral("dead server"),
                                     QStringLiteral("report %1 ").arg(i) + big);
    const QFileInfo current(path);
    const QFileInfo previous(path + QStringLiteral(".1"));
    QVERIFY(current.size() <= 1024 * 1024);
    QVERIFY(previous.size() <= 1024 * 1024);
    // The previous file is filled close to the cap, which shows it is rotated only when the next
    // report would not fit.
    QVERIFY(previous.size() > 1000 * 1024);
    // Nothing beyond the two files, and not a report lost between them.
    QCOMPARE(QDir(current.absolutePath()).entryList(QDir::Files),
             QStringList({"crash.log", "crash.log.1"}));
    // Previous file first, then the current one, gives the surviving reports in the order they
    // were written.
    const QStringList lines = linesOf(path + QStringLiteral(".1")) + linesOf(path);
    QVERIFY(lines.last().contains(QLatin1String("report 349 ")));
    // Takes the number after "report " in the oldest surviving line. If it is 250, exactly 100
    // lines must remain: one for each report from 250 to 349, with no gap.
    const int first = lines.first().section(QLatin1String("report "), 1).section(' ', 0, 0).toInt();
    QCOMPARE(lines.size(), 350 - first);
    // The rotated file keeps the private mode too.
    QCOMPARE(int(previous.permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup)), 0);
}

void TestCrashReport::concurrentReportsStayWhole()
{
    const QString path = m_dir.filePath(QStringLiteral("threads.log"));
    nukCrashReport::SetLogFilePath(path);
    // 8 threads × 50 reports = 400 lines expected.
    constexpr int threads = 8, each = 50;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([t] {
            for (int i = 0; i < each; ++i)
                nukCrashReport::ReportSilent(QStringLiteral("T%1").arg(t),
                                             QStringLiteral("message %1 %2").arg(t).arg(i)
                                                 + QString(200, QLatin1Char('x')));
        });
    for (auto &th : pool)
        th.join();
    const QStringList lines = linesOf(path);
    QCOMPARE(lines.size(), threads * each);
    // An interleaved write would either cut a line short of its 200-character tail or put two
    // messages on one line. Both are caught here.
    for (const QString &l : lines)
        QVERIFY2(l.endsWith(QString(200, QLatin1Char('x')))
                     && l.count(QLatin1String(": message ")) == 1,
                 qPrintable(l));
}

void TestCrashReport::unwritableLogIsNoFailure()
{
    // A path that cannot be created. The test passes as long as ReportSilent returns without
    // throwing or crashing.
    nukCrashReport::SetLogFilePath(QStringLiteral("/proc/self/no/such/crash.log"));
    nukCrashReport::ReportSilent(QStringLiteral("x"), QStringLiteral("lost quietly"));
    // Back to the default, so no later reporting in this process targets the bad path.
    nukCrashReport::SetLogFilePath(QString());
}

void TestCrashReport::fatalSignalWritesBacktrace()
{
    const QString path = m_dir.filePath(QStringLiteral("signal.log"));
    // Runs in a child so the signal ends only the child, not the test run.
    const int status = inChild([&] {
        nukCrashReport::SetLogFilePath(path);
        nukCrashReport::InstallHandlers();
        std::raise(SIGSEGV);
    });
    // The program still ends by the signal, after the report.
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGSEGV);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    // Prints the log text if the check fails.
    QVERIFY2(log.contains("*** fatal SIGSEGV"), log.constData());
    // backtrace_symbols_fd writes one frame per line, at least the handler's.
    QVERIFY(log.count('\n') >= 3);
}

void TestCrashReport::fatalReportFollowsRotation()
{
    const QString path = m_dir.filePath(QStringLiteral("fatal-rotate/crash.log"));
    const int status = inChild([&] {
        nukCrashReport::SetLogFilePath(path);
        nukCrashReport::InstallHandlers();
        // 120 reports × 10 KiB is about 1.2 MB, past the 1 MiB cap, so the log rotates once before
        // the signal. The handler must then write to the new current file, not to the one renamed
        // to ".1".
        for (int i = 0; i < 120; ++i)
            nukCrashReport::ReportSilent(QStringLiteral("x"), QString(10 * 1024, QLatin1Char('y')));
        std::raise(SIGSEGV);
    });
    QVERIFY(WIFSIGNALED(status));
    QFile current(path);
    QVERIFY(current.open(QIODevice::ReadOnly));
    QVERIFY(current.readAll().contains("*** fatal SIGSEGV"));
    QFile previous(path + QStringLiteral(".1"));
    QVERIFY(previous.open(QIODevice::ReadOnly));
    QVERIFY(!previous.readAll().contains("*** fatal"));
}

void TestCrashReport::uncaughtExceptionIsReported()
{
    const QString path = m_dir.filePath(QStringLiteral("terminate.log"));
    const int status = inChild([&] {
        nukCrashReport::SetLogFilePath(path);
        nukCrashReport::InstallHandlers();
        // An exception leaving a std::thread's function calls std::terminate. The installed
        // handler logs the what() text, then the abort raises SIGABRT, which the signal handler
        // logs as well.
        std::thread([] { throw std::runtime_error("escaped the worker"); }).join();
    });
    QVERIFY(WIFSIGNALED(status));
    QCOMPARE(WTERMSIG(status), SIGABRT);
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray log = f.readAll();
    QVERIFY2(log.contains("terminate: uncaught exception: escaped the worker"), log.constData());
    QVERIFY(log.contains("*** fatal SIGABRT"));
}

NUK_TEST_GUILESS_MAIN(TestCrashReport)
#include "tst_crashreport.moc"
