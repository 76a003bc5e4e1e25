#pragma once

#include "nukDateTime.h"

#include <QDialog>
#include <QMutex>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>

class QPlainTextEdit;
class QPushButton;
class TnukFileLogger;

// The log window. Lines come from any thread; each is stamped with the time at
// the call, and shown, newest first, once the main thread's event loop runs.
// At most about 1200 lines are kept; a dated separator line marks every change
// of day. Every shown line also goes to a background file logger, which writes
// only once it has been given a file name. The lines are kept apart from the
// window's text, which is filled from them while the window is shown: a
// hidden window costs nothing per line.
class TnukShowTextDialog : public QDialog
{
    Q_OBJECT
public:
    static constexpr int MaxLines = 1200;
    static constexpr int MaxTextLength = 255;

    using TClock = std::function<TDateTime()>;

    TnukShowTextDialog(QWidget *aOwner, const QString &aLogName);
    ~TnukShowTextDialog() override;

    // Any thread. Always queues the line, also on the main thread; returns 0.
    int AddText(const QString &aValue);
    // Any thread: the line "<level> - <text>".
    void Log(int aLevel, const QString &aText);

    // Appends aValue to the line at aIndex (0 is the newest); nothing when
    // there is no such line.
    void AppendLine(int aIndex, const QString &aValue);
    void Clear();
    bool IsEmpty() const;
    // Writes the shown lines, newest first, as a text file; false on failure.
    bool SaveToFile(const QString &aFilename) const;

    QString LogName() const { return FLogName; }
    void SetLogName(const QString &aValue);
    // Gives the file logger its file; raises TnukFileLoggerError when the file
    // cannot be opened.
    void SetLogToFile(const QString &aValue);

    // The shown lines, newest first.
    QStringList Lines() const;
    int LineCount() const;
    // The text of the window itself; while the window is hidden it may lag
    // behind Lines(), and catches up when the window is shown.
    QString ShownText() const;

    // Replaces the wall clock, so that tests can cross midnight.
    void SetClock(TClock aClock);
    TnukFileLogger *FileLogger() const { return FFileLogger.get(); }

protected:
    void closeEvent(QCloseEvent *aEvent) override;
    void showEvent(QShowEvent *aEvent) override;

private:
    void FormCreate();
    void InsertLine(TDateTime aLogTime, bool aAddDateLine, const QString &aLine);
    void AddTopLine(const QString &aLine);
    void RemoveLastLine();
    // The window's text follows the lines while it is shown.
    bool MemoFollows() const { return !FMemoStale && isVisible(); }
    void InsertTopLine(const QString &aLine);
    void DeleteLastLine();
    void RefreshMemo();
    void btnClearClick();
    void btnCloseClick();

    std::unique_ptr<TnukFileLogger> FFileLogger;
    TDateTime FLastMessageDate = 0;
    QString FLogName;
    // Guards the time stamp and the day decision of AddText, and the memo and
    // the file logger against the queued insertions.
    mutable QMutex FLock;
    TClock FClock;
    bool FInUpdate = false;
    bool FPlaced = false;
    // Newest first, at most MaxLines + 2; the window's text is made from it.
    std::deque<QString> FLines;
    // The window's text lags behind FLines (lines came while it was hidden).
    bool FMemoStale = false;

    QPlainTextEdit *mmText = nullptr;
    QPushButton *btnClear = nullptr;
    QPushButton *btnClose = nullptr;
};

// "hh:nn:ss.zzz" and "yyyy-mm-dd hh:nn:ss.zzz" of a day count.
QString FormatLogTime(TDateTime aValue);
QString FormatLogDateTime(TDateTime aValue);
