#include "nukThreadedFileLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <thread>
#include <vector>

// The reading end of a pipe (opened non-blocking): read on a thread of its
// own from Start() until Stop().
class TPipeReader
{
public:
    explicit TPipeReader(int aFd)
        : FFd(aFd)
    {}
    ~TPipeReader()
    {
        Stop();
        if (FFd >= 0)
            ::close(FFd);
    }
    int Capacity() const { return FFd < 0 ? -1 : ::fcntl(FFd, F_GETPIPE_SZ); }
    // Bytes in the pipe, not read yet.
    int Queued() const
    {
        int n = 0;
        return ::ioctl(FFd, FIONREAD, &n) == 0 ? n : -1;
    }
    void Start()
    {
        if (FFd < 0 || FThread.joinable())
            return;
        FThread = std::thread([this] {
            char buffer[65536];
            for (;;) {
                pollfd p{FFd, POLLIN, 0};
                ::poll(&p, 1, 50);
                const ssize_t n = ::read(FFd, buffer, sizeof buffer);
                if (n > 0)
                    FRead.append(buffer, n);
                else if (FDone.load())
                    return;
            }
        });
    }
    // Everything read, once the pipe is empty.
    QByteArray Stop()
    {
        Start();
        FDone.store(true);
        if (FThread.joinable())
            FThread.join();
        return FRead;
    }

private:
    int FFd;
    std::atomic<bool> FDone{false};
    std::thread FThread;
    QByteArray FRead;
};

class TestFileLogger : public QObject
{
    Q_OBJECT

    static QByteArray ReadAll(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private Q_SLOTS:
    void dropsBlankLinesAndLinesWithoutFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        {
            TnukFileLogger logger;
            logger.Start();
            logger.Add(QStringLiteral("before a file name"));
            logger.SetFilename(path);
            logger.Add(QStringLiteral("  \t\r\n "));
            logger.Add(QString());
            logger.Add(QStringLiteral("abc"));
        }
        QCOMPARE(ReadAll(path), QByteArray("abc\r\n"));
    }

    void keepsUntrimmedTextAndWritesUtf8()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        {
            TnukFileLogger logger;
            logger.SetFilename(path);
            logger.Start();
            logger.Add(QStringLiteral("  padded \u00e4 "));
        }
        QCOMPARE(ReadAll(path), QByteArray("  padded \xc3\xa4 \r\n"));
    }

    void appendsToExistingFileAndSameNameDoesNotReopen()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old\r\n");
        }
        TnukFileLogger logger;
        logger.SetName(QStringLiteral("Tablet Log"));
        logger.SetFilename(path);
        QCOMPARE(logger.objectName(), QStringLiteral("Tablet Log: ") + path);
        logger.Start();
        logger.Add(QStringLiteral("one"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(path), QByteArray("old\r\none\r\n"), 10000);
        logger.Add(QStringLiteral("two"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(path), QByteArray("old\r\none\r\ntwo\r\n"), 10000);
        // With the file gone, a reopen would create it anew.
        QVERIFY(QFile::remove(path));
        logger.SetFilename(path);
        QVERIFY(!QFile::exists(path));
    }

    void missingFolderRaisesAndLeavesNameEmpty()
    {
        QTemporaryDir dir;
        TnukFileLogger logger;
        QVERIFY_THROWS_EXCEPTION(TnukFileLoggerError, logger.SetFilename(dir.filePath(
                                                          QStringLiteral("no/such/log.txt"))));
        QCOMPARE(logger.Filename(), QString());
        QCOMPARE(logger.objectName(), QStringLiteral("TnukFileLogger: "));
    }

    void secondWriterIsKeptOut()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        TnukFileLogger first;
        first.SetFilename(path);
        TnukFileLogger second;
        QVERIFY_THROWS_EXCEPTION(TnukFileLoggerError, second.SetFilename(path));
        QCOMPARE(second.Filename(), QString());
    }

    void lineAfterAWriteArrivesWithoutFlush()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        TnukFileLogger logger;
        logger.SetFilename(path);
        logger.Start();
        logger.Add(QStringLiteral("first"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(path), QByteArray("first\r\n"), 10000);
        logger.Add(QStringLiteral("second"));
        QTRY_COMPARE_WITH_TIMEOUT(ReadAll(path), QByteArray("first\r\nsecond\r\n"), 10000);
    }

    // Lines handed over from several threads right before destruction must all
    // be in the file afterwards, each whole and in its thread's order.
    void everythingIsWrittenAtShutdown()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        constexpr int threads = 8;
        constexpr int perThread = 500;
        {
            TnukFileLogger logger;
            logger.SetFilename(path);
            logger.Start();
            std::vector<std::thread> writers;
            for (int t = 0; t < threads; ++t) {
                writers.emplace_back([&logger, t] {
                    for (int i = 0; i < perThread; ++i)
                        logger.Add(QStringLiteral("t%1 line %2").arg(t).arg(i));
                });
            }
            for (auto &w : writers)
                w.join();
            logger.Add(QStringLiteral("last"));
        }
        const QList<QByteArray> lines = ReadAll(path).split('\n');
        QCOMPARE(lines.size(), threads * perThread + 2); // trailing empty piece
        QCOMPARE(lines.at(lines.size() - 2), QByteArray("last\r"));
        std::vector<int> next(threads, 0);
        for (int i = 0; i < lines.size() - 2; ++i) {
            const QByteArray line = lines.at(i);
            QVERIFY(line.endsWith('\r'));
            const int t = line.mid(1, line.indexOf(' ') - 1).toInt();
            QCOMPARE(line, QStringLiteral("t%1 line %2\r").arg(t).arg(next[t]).toUtf8());
            ++next[t];
        }
    }

    // The log file is a pipe nobody reads yet: the writer's write blocks
    // once the pipe is full, as on a disk that stalls. Add from another
    // thread still returns, and its line follows the others once the pipe
    // is read. (Qt warns that a pipe has no end to append at.)
    void addDoesNotWaitForAStalledWrite()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.fifo"));
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        TPipeReader pipe(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK));
        QVERIFY(pipe.Capacity() > 0);

        QByteArray expected;
        std::atomic<bool> added{false};
        std::thread adder;
        {
            TnukFileLogger logger;
            logger.SetFilename(path);
            // Whatever fails below, the pipe is read before the logger ends.
            const struct TUnstall
            {
                TPipeReader &Pipe;
                std::thread &Adder;
                ~TUnstall()
                {
                    Pipe.Start();
                    if (Adder.joinable())
                        Adder.join();
                }
            } unstall{pipe, adder};

            // Four times what the pipe holds, handed over in one go: once the
            // pipe has less than a page free, the writer is stuck in a write
            // (or about to be) with most of the lines still to write.
            const QString line(1000, u'x');
            for (int i = 0; i < pipe.Capacity() / 1000 * 4; ++i) {
                logger.Add(line);
                expected += line.toUtf8() + "\r\n";
            }
            logger.Start();
            QTRY_VERIFY_WITH_TIMEOUT(pipe.Queued() > pipe.Capacity() - PIPE_BUF, 30000);

            adder = std::thread([&logger, &added] {
                logger.Add(QStringLiteral("added while the write is stalled"));
                added.store(true);
            });
            QTRY_VERIFY_WITH_TIMEOUT(added.load(), 30000);
            expected += "added while the write is stalled\r\n";

            pipe.Start();
            logger.Terminate();
            QVERIFY(logger.wait(60000));
        }
        const QByteArray read = pipe.Stop();
        QCOMPARE(read.size(), expected.size());
        QVERIFY(read == expected);
    }

    void loggerNeverStartedStillWrites()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("log.txt"));
        {
            TnukFileLogger logger;
            logger.SetFilename(path);
            logger.Add(QStringLiteral("queued"));
        }
        QCOMPARE(ReadAll(path), QByteArray("queued\r\n"));
    }

    void stopsPromptlyWhileWaiting()
    {
        TnukFileLogger logger;
        logger.SetUpdateInterval(600000);
        logger.Start();
        logger.Terminate();
        QVERIFY(logger.wait(60000));
        QVERIFY(logger.IsTerminated());
    }
};

NUK_TEST_GUILESS_MAIN(TestFileLogger)
#include "tst_nukThreadedFileLogger.moc"
