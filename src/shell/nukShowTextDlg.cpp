/*
 * Implements the log window. AddText stamps each line under FLock and posts InsertLine to the
 * dialog's event loop. InsertLine trims the oldest lines, adds a dated separator when the day
 * changed, and pushes each line to the front of FLines and to the file logger. While the window is
 * visible, the plain-text edit is changed line by line in step with FLines; while it is hidden,
 * only FMemoStale is set, and showEvent rebuilds the whole text once through RefreshMemo.
 * Insertions that find no file logger do nothing.
 */
#include "nukShowTextDlg.h"

#include "nukGUIUtils.h"
#include "nukThreadedFileLogger.h"

#include <QCloseEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QMutexLocker>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Zero-pads to two digits, so 7 gives "07" and 42 gives "42".
QString Two(int v)
{
    return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
}

// For example, 9 h 5 min 3 s and 42 ms give "09:05:03.042"; milliseconds are padded to three
// digits.
QString TimeText(const TDateTimeParts &p)
{
    return Two(p.hour) + QLatin1Char(':') + Two(p.minute) + QLatin1Char(':') + Two(p.second)
           + QLatin1Char('.') + QStringLiteral("%1").arg(p.msec, 3, 10, QLatin1Char('0'));
}

// The whole-day part of a day count: 3.9 and 3.1 both give 3, so two stamps of the same day
// compare equal.
double DatePart(TDateTime value)
{
    return std::trunc(value);
}

// Built once on first use; it ends every separator line.
const QString &Dashes()
{
    static const QString dashes(61, QLatin1Char('-'));
    return dashes;
}

} // namespace

QString FormatLogTime(TDateTime aValue)
{
    return TimeText(DecodeDateTime(aValue));
}

QString FormatLogDateTime(TDateTime aValue)
{
    // Year padded to four digits, month and day to two, then the time text after a blank.
    const TDateTimeParts p = DecodeDateTime(aValue);
    return QStringLiteral("%1-%2-%3 ")
               .arg(p.year, 4, 10, QLatin1Char('0'))
               .arg(Two(p.month), Two(p.day))
           + TimeText(p);
}

// A Qt::Tool window that uses the wall clock until SetClock replaces it; FormCreate builds the
// controls and starts the file logger.
TnukShowTextDialog::TnukShowTextDialog(QWidget *aOwner, const QString &aLogName)
    : QDialog(aOwner, Qt::Tool)
    , FLogName(aLogName)
    , FClock(&NowDateTime)
{
    FormCreate();
}

TnukShowTextDialog::~TnukShowTextDialog()
{
    // Lines still queued find no logger and are dropped; the logger itself
    // writes what it already holds before its thread ends.
    std::unique_ptr<TnukFileLogger> logger;
    {
        // The logger is moved out under the lock, so a queued InsertLine that runs later finds no
        // logger and returns.
        QMutexLocker locker(&FLock);
        logger = std::move(FFileLogger);
    }
    // Destroyed after the lock is released, so whatever the logger does while stopping runs
    // without FLock held.
    logger.reset();
}

void TnukShowTextDialog::FormCreate()
{
    setWindowTitle(QStringLiteral("Log"));
    QFont f = font();
    f.setFamilies(
        {QStringLiteral("Segoe UI"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    setFont(f);
    resize(635, 304);
    setSizeGripEnabled(true);

    auto *panel2 = new QWidget(this);
    auto *panel2Layout = new QVBoxLayout(panel2);
    panel2Layout->setContentsMargins(2, 2, 2, 2);
    mmText = new QPlainTextEdit(panel2);
    mmText->setObjectName(QStringLiteral("mmText"));
    mmText->setReadOnly(true);
    mmText->setLineWrapMode(QPlainTextEdit::NoWrap);
    mmText->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmText->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    mmText->setUndoRedoEnabled(false);
    panel2Layout->addWidget(mmText);

    auto *panel1 = new QWidget(this);
    panel1->setFixedHeight(41);
    auto *panel1Layout = new QHBoxLayout(panel1);
    panel1Layout->setContentsMargins(8, 4, 8, 4);
    btnClear = new QPushButton(QStringLiteral("Clear"), panel1);
    btnClear->setObjectName(QStringLiteral("btnClear"));
    btnClear->setAutoDefault(false);
    btnClose = new QPushButton(QStringLiteral("Close"), panel1);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    btnClose->setDefault(true);
    // The close icon is set only when the GUI utilities exist.
    if (dmGuiUtils)
        btnClose->setIcon(dmGuiUtils->imgNavigate.Icon(TdmGuiUtils::NavigateClose));
    panel1Layout->addWidget(btnClear);
    panel1Layout->addStretch(1);
    panel1Layout->addWidget(btnClose);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(panel2, 1);
    layout->addWidget(panel1);

    connect(btnClear, &QPushButton::clicked, this, &TnukShowTextDialog::btnClearClick);
    connect(btnClose, &QPushButton::clicked, this, &TnukShowTextDialog::btnCloseClick);

    // Day 0 as the last date, so the first line whose day differs from day 0 gets a separator.
    FLastMessageDate = 0;
    mmText->clear();
    FFileLogger = std::make_unique<TnukFileLogger>();
    FFileLogger->SetName(FLogName);
    FFileLogger->Start();
    // Replaces the fixed "Log" title with the log name.
    setWindowTitle(FLogName);
}

int TnukShowTextDialog::AddText(const QString &aValue)
{
    QMutexLocker locker(&FLock);
    const TDateTime logTime = FClock();
    // With a last stamp of 3.9 and a new one of 4.1, the days 3 and 4 differ and a separator is
    // queued; a following 4.8 adds none.
    const bool addDateLine = DatePart(FLastMessageDate) != DatePart(logTime);
    FLastMessageDate = logTime;
    // Only the caller's text is cut to 255 characters; the time prefix comes on top of that.
    const QString line = FormatLogTime(logTime) + QStringLiteral(": ") + aValue.left(MaxTextLength);
    // Posted while the lock is held, so the order of insertion is the order
    // of the stamps, whichever thread called.
    QMetaObject::invokeMethod(
        this, [this, logTime, addDateLine, line] { InsertLine(logTime, addDateLine, line); },
        Qt::QueuedConnection);
    return 0;
}

void TnukShowTextDialog::Log(int aLevel, const QString &aText)
{
    AddText(QString::number(aLevel) + QStringLiteral(" - ") + aText);
}

void TnukShowTextDialog::InsertLine(TDateTime aLogTime, bool aAddDateLine, const QString &aLine)
{
    QMutexLocker locker(&FLock);
    // FInUpdate keeps a re-entered call from editing the document in the middle of an update.
    if (!FFileLogger || FInUpdate)
        return;
    FInUpdate = true;
    // Decided once per insertion; repaints of the edit are held back while it is changed several
    // times.
    const bool follows = MemoFollows();
    if (follows)
        mmText->setUpdatesEnabled(false);
    // With 1202 lines, the two oldest go and then at most a separator and the line come back, so
    // FLines never holds more than MaxLines + 2.
    while (LineCount() > MaxLines)
        RemoveLastLine();
    if (aAddDateLine) {
        const QString separator
            = QStringLiteral("-- ") + FormatLogDateTime(aLogTime) + QLatin1Char(' ') + Dashes();
        AddTopLine(separator);
        // The separator reaches the file before its line, in the same order as on screen.
        FFileLogger->Add(separator);
    }
    AddTopLine(aLine);
    FFileLogger->Add(aLine);
    if (follows)
        mmText->setUpdatesEnabled(true);
    FInUpdate = false;
}

void TnukShowTextDialog::AddTopLine(const QString &aLine)
{
    // FLines changes whether or not the edit follows; a hidden window only marks its text as
    // stale.
    if (MemoFollows())
        InsertTopLine(aLine);
    else
        FMemoStale = true;
    FLines.push_front(aLine);
}

void TnukShowTextDialog::RemoveLastLine()
{
    // Called only while LineCount exceeds MaxLines, so FLines is not empty here.
    if (MemoFollows())
        DeleteLastLine();
    else
        FMemoStale = true;
    FLines.pop_back();
}

void TnukShowTextDialog::InsertTopLine(const QString &aLine)
{
    QTextCursor cursor(mmText->document());
    cursor.movePosition(QTextCursor::Start);
    // Checked before AddTopLine pushes the line: into an empty document the line goes without a
    // break, otherwise its break separates it from the old top line.
    if (FLines.empty())
        cursor.insertText(aLine);
    else
        cursor.insertText(aLine + QLatin1Char('\n'));
}

void TnukShowTextDialog::DeleteLastLine()
{
    QTextDocument *doc = mmText->document();
    QTextCursor cursor(doc);
    const QTextBlock last = doc->lastBlock();
    // A single block is the only line, and clearing removes it whole.
    if (last == doc->firstBlock()) {
        doc->clear();
        return;
    }
    // From the end of the line before, so that its line break goes too.
    cursor.setPosition(last.position() - 1);
    // Selects up to the document's end, taking the last line with it.
    cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void TnukShowTextDialog::RefreshMemo()
{
    // Does nothing when the text already matches FLines.
    if (!FMemoStale)
        return;
    FMemoStale = false;
    QString text;
    qsizetype size = 0;
    // Each line plus one line break, so the text is allocated once.
    for (const QString &line : FLines)
        size += line.size() + 1;
    text.reserve(size);
    bool first = true;
    for (const QString &line : FLines) {
        if (!first)
            text += QLatin1Char('\n');
        first = false;
        text += line;
    }
    // One document for all the lines; the newest is on top, where the view
    // starts.
    mmText->setPlainText(text);
}

void TnukShowTextDialog::AppendLine(int aIndex, const QString &aValue)
{
    // For example, with 5 lines, index 5 or -1 is ignored.
    if (aIndex < 0 || aIndex >= LineCount())
        return;
    QString &line = FLines[size_t(aIndex)];
    line += aValue;
    if (MemoFollows()) {
        // When the text follows, block number n is line n, since both are newest first with one
        // block per line.
        QTextCursor cursor(mmText->document()->findBlockByNumber(aIndex));
        cursor.movePosition(QTextCursor::EndOfBlock);
        cursor.insertText(aValue);
    } else {
        FMemoStale = true;
    }
    // The whole extended line goes to the file logger again, as a new record.
    QMutexLocker locker(&FLock);
    if (FFileLogger)
        FFileLogger->Add(line);
}

void TnukShowTextDialog::Clear()
{
    // The edit is cleared with FLines, so its text is no longer stale; the file logger is left as
    // it is.
    FLines.clear();
    FMemoStale = false;
    mmText->clear();
}

bool TnukShowTextDialog::IsEmpty() const
{
    return LineCount() == 0;
}

bool TnukShowTextDialog::SaveToFile(const QString &aFilename) const
{
    // QSaveFile replaces the target only when commit succeeds; it writes FLines, so it works while
    // the window is hidden.
    QSaveFile file(aFilename);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text))
        return false;
    for (const QString &line : FLines)
        file.write((line + QLatin1Char('\n')).toUtf8());
    return file.commit();
}

void TnukShowTextDialog::SetLogName(const QString &aValue)
{
    FLogName = aValue;
    {
        QMutexLocker locker(&FLock);
        if (FFileLogger)
            FFileLogger->SetName(aValue);
    }
    setWindowTitle(aValue);
}

void TnukShowTextDialog::SetLogToFile(const QString &aValue)
{
    {
        QMutexLocker locker(&FLock);
        if (FFileLogger)
            FFileLogger->SetFilename(aValue);
    }
    // The marker passes through AddText, so it is stamped and queued like any line.
    AddText(QStringLiteral("---------------- Application started ------------------------"));
}

QStringList TnukShowTextDialog::Lines() const
{
    return QStringList(FLines.begin(), FLines.end());
}

int TnukShowTextDialog::LineCount() const
{
    return int(FLines.size());
}

QString TnukShowTextDialog::ShownText() const
{
    return mmText->toPlainText();
}

void TnukShowTextDialog::SetClock(TClock aClock)
{
    QMutexLocker locker(&FLock);
    // An empty clock brings back the wall clock.
    FClock = aClock ? std::move(aClock) : TClock(&NowDateTime);
}

void TnukShowTextDialog::closeEvent(QCloseEvent *aEvent)
{
    // Closing only hides the window; the dialog lives on and keeps collecting lines.
    hide();
    aEvent->accept();
}

void TnukShowTextDialog::showEvent(QShowEvent *aEvent)
{
    // Centred only on its first showing, on the screen of the owner's window or else on its own
    // screen.
    if (!FPlaced) {
        FPlaced = true;
        const QWidget *owner = parentWidget() ? parentWidget()->window() : nullptr;
        QScreen *screen = owner ? owner->screen() : this->screen();
        if (screen) {
            QRect r = geometry();
            r.moveCenter(screen->availableGeometry().center());
            move(r.topLeft());
        }
    }
    // The text catches up before the base class shows the window.
    RefreshMemo();
    QDialog::showEvent(aEvent);
}

void TnukShowTextDialog::btnClearClick()
{
    Clear();
}

void TnukShowTextDialog::btnCloseClick()
{
    close();
}
