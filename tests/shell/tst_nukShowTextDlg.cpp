/*
 * Tests the log window, which stamps each added line with its clock, shows lines newest first,
 * puts a separator line above the first line of each new day, trims old lines and passes every
 * line to a threaded file logger. Lines are queued, so they reach the list only while the event
 * loop runs, and every check after an addition therefore polls with QTRY. Each test builds its
 * dialog through Make, whose stepping clock makes every stamp predictable. The order traced below
 * is one reading per added line, and the separator shares the stamp of the line that started its
 * day.
 */
#include "nukShowTextDlg.h"
#include "nukThreadedFileLogger.h"

#include <QApplication>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace {

// The result of TryEncodeDateTime is dereferenced without a check, so callers pass only valid
// calendar fields.
TDateTime At(int y, int mo, int d, int h, int mi, int s, int ms)
{
    return *TryEncodeDateTime(y, mo, d, h, mi, s, ms);
}

// A clock that moves one millisecond per reading.
struct SteppingClock
{
    // Every reading returns start plus the number of earlier readings in milliseconds: the first
    // gives start itself, the second start plus 1 ms.
    explicit SteppingClock(TDateTime aStart)
        : start(aStart)
    {}
    // The counter is behind a shared pointer, so every copy of the clock advances the same count.
    // It is atomic, so readings taken from several threads never repeat a value.
    std::shared_ptr<std::atomic<qint64>> ms = std::make_shared<std::atomic<qint64>>(0);
    TDateTime start;
    // fetch_add returns the value before the increment, which is why the first reading is exactly
    // start.
    TDateTime operator()() const { return start + MSecsToDateTime(ms->fetch_add(1)); }
};

} // namespace

class TestShowTextDialog : public QObject
{
    Q_OBJECT

    std::unique_ptr<TnukShowTextDialog> Make()
    {
        // Every test dialog is titled the same, so title and logger name checks have one fixed
        // value.
        auto dlg = std::make_unique<TnukShowTextDialog>(nullptr, QStringLiteral("Tablet Log"));
        // With this clock the first stamp is 10:00:00.000 and each later reading is 1 ms on.
        dlg->SetClock(SteppingClock(At(2026, 3, 14, 10, 0, 0, 0)));
        return dlg;
    }

private Q_SLOTS:
    void formShowsTheLogName()
    {
        auto dlg = Make();
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Tablet Log"));
        QCOMPARE(dlg->FileLogger()->Name(), QStringLiteral("Tablet Log"));
        QVERIFY(dlg->FileLogger()->isRunning());
        QVERIFY(dlg->IsEmpty());
        dlg->SetLogName(QStringLiteral("Other"));
        QCOMPARE(dlg->windowTitle(), QStringLiteral("Other"));
        QCOMPARE(dlg->FileLogger()->Name(), QStringLiteral("Other"));
        auto *close = dlg->findChild<QPushButton *>(QStringLiteral("btnClose"));
        QVERIFY(close && close->isDefault());
    }

    // A single clock reading stamps both the line and the new day's separator, so both show
    // 10:00:00.000. The separator is below the line because the newest entry is on top.
    void firstLineStartsADayAndIsQueued()
    {
        auto dlg = Make();
        QCOMPARE(dlg->AddText(QStringLiteral("1 - Initiate")), 0);
        // Shown only once the event loop runs, also when added on the main thread.
        QCOMPARE(dlg->LineCount(), 0);
        // Two entries are expected: the text and the separator made for the first day.
        QTRY_COMPARE(dlg->LineCount(), 2);
        QCOMPARE(dlg->Lines(),
                 QStringList({QStringLiteral("10:00:00.000: 1 - Initiate"),
                              QStringLiteral("-- 2026-03-14 10:00:00.000 ") + QString(61, '-')}));
    }

    // Log(level, text) is formatted as level, " - ", text, as shown by the expected line.
    void logLineIsLevelDashText()
    {
        auto dlg = Make();
        dlg->Log(3, QStringLiteral("ProcessGetPositions"));
        QTRY_COMPARE(dlg->LineCount(), 2);
        QCOMPARE(dlg->Lines().first(), QStringLiteral("10:00:00.000: 3 - ProcessGetPositions"));
    }

    // The text is 300 characters long, and only its first 255 follow the stamp. The cut falls
    // inside the run of 'b's: 250 'a's and then 5 'b's.
    void longTextIsCutTo255()
    {
        auto dlg = Make();
        const QString text = QString(250, 'a') + QString(50, 'b');
        dlg->AddText(text);
        QTRY_COMPARE(dlg->LineCount(), 2);
        QCOMPARE(dlg->Lines().first(), QStringLiteral("10:00:00.000: ") + text.left(255));
    }

    // The lambda clock returns whatever now holds, so the test picks each stamp by hand.
    void separatorAtMidnightCarriesTheSecondStamp()
    {
        auto dlg = Make();
        TDateTime now = At(2026, 3, 14, 23, 59, 59, 900);
        dlg->SetClock([&now] { return now; });
        dlg->AddText(QStringLiteral("before"));
        QTRY_COMPARE(dlg->LineCount(), 2);
        // The second line falls on the next day, so it gets a separator carrying its own stamp,
        // 00:00:00.100, and not midnight.
        now = At(2026, 3, 15, 0, 0, 0, 100);
        dlg->AddText(QStringLiteral("after"));
        // This line is later on the same day, so no separator is added. The total is 3 lines plus
        // 2 separators, which is 5.
        now = At(2026, 3, 15, 0, 0, 1, 0);
        dlg->AddText(QStringLiteral("same day"));
        QTRY_COMPARE(dlg->LineCount(), 5);
        const QString dashes(61, '-');
        QCOMPARE(dlg->Lines(),
                 QStringList({QStringLiteral("00:00:01.000: same day"),
                              QStringLiteral("00:00:00.100: after"),
                              QStringLiteral("-- 2026-03-15 00:00:00.100 ") + dashes,
                              QStringLiteral("23:59:59.900: before"),
                              QStringLiteral("-- 2026-03-14 23:59:59.900 ") + dashes}));
    }

    // After Clear, the day that was already seen is remembered. The next line on that day
    // therefore gets no new separator, and the count is 1 and not 2.
    void clearKeepsTheDayDecision()
    {
        auto dlg = Make();
        dlg->AddText(QStringLiteral("one"));
        QTRY_COMPARE(dlg->LineCount(), 2);
        dlg->Clear();
        QVERIFY(dlg->IsEmpty());
        dlg->AddText(QStringLiteral("two"));
        QTRY_COMPARE(dlg->LineCount(), 1);
        // The stamp is .001 because it is the clock's second reading. Clear takes no reading.
        QCOMPARE(dlg->Lines().first(), QStringLiteral("10:00:00.001: two"));
    }

    // 1300 lines and one separator are added. Trimming happens before each insertion and leaves
    // 1200 entries, so after the last line there are 1201, running from L1300 down to L100,
    // because 1300 − 1201 + 1 = 100. The one separator was the oldest entry and has been trimmed
    // away.
    void trimsTo1200BeforeInserting()
    {
        auto dlg = Make();
        for (int i = 1; i <= 1300; ++i)
            dlg->AddText(QStringLiteral("L%1").arg(i));
        // The wait is long because 1300 queued lines must each pass through the event loop.
        QTRY_VERIFY_WITH_TIMEOUT(dlg->Lines().value(0).endsWith(QStringLiteral(": L1300")), 30000);
        // 1200 kept before the last insertion, plus the line itself.
        QCOMPARE(dlg->LineCount(), 1201);
        const QStringList lines = dlg->Lines();
        QVERIFY(lines.last().endsWith(QStringLiteral(": L100")));
        QVERIFY(!lines.join('\n').contains(QStringLiteral("-- 2026")));
    }

    // Only two entries exist, indexes 0 and 1, so the calls with indexes 2 and −1 must change
    // nothing.
    void appendLine()
    {
        auto dlg = Make();
        dlg->AddText(QStringLiteral("x"));
        QTRY_COMPARE(dlg->LineCount(), 2);
        dlg->AppendLine(2, QStringLiteral("ignored"));
        dlg->AppendLine(-1, QStringLiteral("ignored"));
        // Index 0 is the newest line. The text is added to its end, keeping the stamp, and no new
        // entry is made.
        dlg->AppendLine(0, QStringLiteral(" more"));
        QCOMPARE(dlg->LineCount(), 2);
        QCOMPARE(dlg->Lines().first(), QStringLiteral("10:00:00.000: x more"));
        QVERIFY(!dlg->Lines().join(QString()).contains(QStringLiteral("ignored")));
    }

    // Eight threads at once: every line arrives, newest on top, in the order in
    // which the stamps were taken.
    void linesFromManyThreads()
    {
        auto dlg = Make();
        constexpr int threads = 8;
        constexpr int perThread = 140;
        std::vector<std::thread> writers;
        for (int t = 0; t < threads; ++t) {
            writers.emplace_back([&dlg, t] {
                for (int i = 0; i < perThread; ++i)
                    dlg->AddText(QStringLiteral("t%1 n%2").arg(t).arg(i));
            });
        }
        for (auto &w : writers)
            w.join();
        // 8 threads × 140 lines gives 1120 lines, plus the single separator for the day, which
        // makes 1121.
        QTRY_COMPARE_WITH_TIMEOUT(dlg->LineCount(), threads * perThread + 1, 30000);
        const QStringList lines = dlg->Lines();
        QVERIFY(lines.last().startsWith(QStringLiteral("-- ")));
        // The first group is the 12-character stamp hh:mm:ss.zzz. The other two groups give the
        // thread and its sequence number.
        static const QRegularExpression re(QStringLiteral("^(\\S{12}): t(\\d) n(\\d+)$"));
        // Each thread's counter starts at its newest number, 139, and counts down as the list is
        // read from the top.
        std::vector<int> next(threads, perThread - 1);
        // "99" compares greater than any stamp that starts with "10:", so the first line always
        // passes the check below.
        QString previousStamp = QStringLiteral("99");
        for (int i = 0; i < lines.size() - 1; ++i) {
            const auto m = re.match(lines.at(i));
            QVERIFY2(m.hasMatch(), qPrintable(lines.at(i)));
            // Stamps must fall strictly from top to bottom. Each clock reading is 1 ms apart, so
            // this proves the shown order is the stamping order, whichever thread added a line.
            QVERIFY(m.captured(1) < previousStamp);
            previousStamp = m.captured(1);
            const int t = m.captured(2).toInt();
            QCOMPARE(m.captured(3).toInt(), next[t]);
            --next[t];
        }
        // A count of −1 for every thread means that all 140 of its lines arrived, none twice and
        // in its own order.
        for (int t = 0; t < threads; ++t)
            QCOMPARE(next[t], -1);
    }

    void fileLoggerGetsEveryShownLine()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("tablet.log"));
        {
            auto dlg = Make();
            // SetLogToFile writes a start line of its own, taken with the clock's first reading.
            // Initiate therefore gets the second stamp, .001, and three entries are shown.
            dlg->SetLogToFile(path);
            QCOMPARE(dlg->FileLogger()->Filename(), path);
            dlg->Log(1, QStringLiteral("Initiate"));
            QTRY_COMPARE(dlg->LineCount(), 3);
            // The file receives the appended text as a whole new copy of the line, and the
            // original line stays unchanged.
            dlg->AppendLine(0, QStringLiteral("!"));
        }
        // The file is read only after the end of the block above has destroyed the dialog.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray dashes(61, '-');
        // The file holds the entries oldest first, with CRLF line ends: separator, start line, the
        // line, then the changed line.
        QCOMPARE(
            f.readAll(),
            "-- 2026-03-14 10:00:00.000 " + dashes + "\r\n"
                + "10:00:00.000: ---------------- Application started ------------------------\r\n"
                + "10:00:00.001: 1 - Initiate\r\n" + "10:00:00.001: 1 - Initiate!\r\n");
    }

    void logToFileFailureIsRaised()
    {
        QTemporaryDir dir;
        auto dlg = Make();
        // The directory "no" does not exist inside the temporary directory, so opening the log
        // must throw.
        QVERIFY_THROWS_EXCEPTION(TnukFileLoggerError,
                                 dlg->SetLogToFile(dir.filePath(QStringLiteral("no/such.log"))));
    }

    void saveToFile()
    {
        QTemporaryDir dir;
        auto dlg = Make();
        dlg->AddText(QStringLiteral("a"));
        QTRY_COMPARE(dlg->LineCount(), 2);
        const QString path = dir.filePath(QStringLiteral("saved.txt"));
        QVERIFY(dlg->SaveToFile(path));
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly | QIODevice::Text));
        // The saved file holds the lines newest first, as shown, joined by newlines and ending
        // with one.
        QCOMPARE(QString::fromUtf8(f.readAll()), dlg->Lines().join('\n') + '\n');
    }

    // While hidden, lines are only kept; showing the window puts them all in,
    // newest first with the separators and trimming of the kept lines, and a
    // shown window takes each new line as it comes.
    void hiddenWindowTakesLinesWhenShown()
    {
        // The counter is owned by ownClock and is read by the lambda through a raw pointer, so the
        // test can jump the clock by hand.
        auto *clockMs = new std::atomic<qint64>(0);
        std::unique_ptr<std::atomic<qint64>> ownClock(clockMs);
        auto dlg = std::make_unique<TnukShowTextDialog>(nullptr, QStringLiteral("Tablet Log"));
        // Midnight falls inside the lines added while hidden.
        const TDateTime start = At(2026, 3, 14, 23, 59, 59, 0);
        dlg->SetClock([clockMs, start] { return start + MSecsToDateTime(clockMs->fetch_add(1)); });
        for (int i = 1; i <= 700; ++i)
            dlg->AddText(QStringLiteral("H%1").arg(i));
        // Readings so far reach 23:59:59.699. Setting the counter to 1000 moves the next reading
        // to 00:00:00.000 of the next day, so a separator falls among the hidden lines.
        clockMs->store(1000);
        for (int i = 701; i <= 1300; ++i)
            dlg->AddText(QStringLiteral("H%1").arg(i));
        QTRY_VERIFY_WITH_TIMEOUT(dlg->Lines().value(0).endsWith(QStringLiteral(": H1300")), 30000);
        // While the window is hidden, nothing has been put into the shown text, even though 1300
        // lines are kept.
        QVERIFY(dlg->ShownText().isEmpty());
        dlg->AppendLine(0, QStringLiteral(" +tail"));
        const QStringList kept = dlg->Lines();
        // The range allows for the one or two separators that may remain after trimming to 1200.
        QVERIFY(kept.size() >= 1200 && kept.size() <= 1202);
        QVERIFY(kept.first().endsWith(QStringLiteral(": H1300 +tail")));
        QVERIFY(kept.join('\n').contains(QStringLiteral("-- 2026-03-15 00:00:00")));

        dlg->show();
        // Showing puts in every kept line at once, in the same order and with the same separators.
        QCOMPARE(dlg->ShownText(), kept.join('\n'));

        dlg->AddText(QStringLiteral("shown"));
        QTRY_VERIFY(dlg->Lines().value(0).endsWith(QStringLiteral(": shown")));
        QCOMPARE(dlg->ShownText(), dlg->Lines().join('\n'));
        QVERIFY(dlg->LineCount() <= 1202);

        // Once the window is hidden again, new lines are only kept. The next show catches the
        // shown text up with them.
        dlg->hide();
        dlg->AddText(QStringLiteral("later"));
        QTRY_VERIFY(dlg->Lines().value(0).endsWith(QStringLiteral(": later")));
        QVERIFY(!dlg->ShownText().contains(QStringLiteral(": later")));
        dlg->show();
        QCOMPARE(dlg->ShownText(), dlg->Lines().join('\n'));
    }

    void closingOnlyHides()
    {
        auto dlg = Make();
        dlg->AddText(QStringLiteral("kept"));
        dlg->show();
        QTRY_COMPARE(dlg->LineCount(), 2);
        // Close only hides the window. The kept lines stay, and the same dialog can be shown
        // again.
        dlg->findChild<QPushButton *>(QStringLiteral("btnClose"))->click();
        QVERIFY(dlg->isHidden());
        dlg->show();
        QCOMPARE(dlg->LineCount(), 2);
        dlg->findChild<QPushButton *>(QStringLiteral("btnClear"))->click();
        QVERIFY(dlg->IsEmpty());
    }

    // Lines still on their way when the window goes are dropped, and threads
    // that keep logging until just before never touch a freed window.
    void destructionWithLinesInFlight()
    {
        // Several rounds give lines that are still queued more chances to meet the destroyed
        // dialog.
        for (int round = 0; round < 5; ++round) {
            auto dlg = Make();
            std::atomic<bool> stop{false};
            std::vector<std::thread> writers;
            for (int t = 0; t < 4; ++t) {
                writers.emplace_back([&] {
                    while (!stop.load())
                        dlg->AddText(QStringLiteral("busy"));
                });
            }
            // Four writers add lines without pause for 20 ms, so many lines are still queued when
            // the dialog is destroyed.
            QTest::qWait(20);
            stop.store(true);
            for (auto &w : writers)
                w.join();
            // The dialog is destroyed after the writers have stopped, but while their queued lines
            // have not yet been delivered.
            dlg.reset();
            // Events still posted for the destroyed dialog are delivered here. The round passes
            // only if nothing reaches the freed window.
            QCoreApplication::processEvents();
        }
    }
};

NUK_TEST_MAIN(TestShowTextDialog)
#include "tst_nukShowTextDlg.moc"
