#include "nukThreadedFileLogger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <thread>
#include <vector>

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
