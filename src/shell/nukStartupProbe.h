#pragma once

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class QAbstractItemView;
class QWidget;

// For measurements from outside: how long the start takes as a user sees it.
// With NUK_STARTUP_PROBE set (or the option --startup-probe), one line goes to
// stderr once the overview has painted its first row:
//
//   startup: window_ms=W shown_ms=S first_paint_ms=P first_row_ms=R pages_built=B/N
//
// all counted from the program's exec: W when the main window is made, S when
// it was asked to show, P when its first paint is on the screen, R when the
// overview's table painted a row (the first live data), B of the N pages had
// built their controls by the first paint. The variable may hold the
// CLOCK_MONOTONIC time in nanoseconds at which a launcher started the program;
// otherwise the process's start time is the origin, in the kernel's 10 ms
// steps. Nothing is watched without it.
class TnukStartupProbe : public QObject
{
    Q_OBJECT
public:
    // A probe when the variable or the option asks for one, else null.
    static std::unique_ptr<TnukStartupProbe> FromEnvironment(int argc, char **argv);

    // Milliseconds since the origin.
    double Elapsed() const;
    void MarkWindowMade() { FWindowMs = Elapsed(); }
    void MarkShown() { FShownMs = Elapsed(); }
    // Watches aWindow for its first paint and the views under aOverview for
    // their first painted row; reports once both were seen. aPages are the
    // module pages, counted for pages_built.
    void Watch(QWidget *aWindow, QWidget *aOverview, QList<QObject *> aPages);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    explicit TnukStartupProbe(qint64 anOriginNs);
    void WindowPainted();
    void Report();

    qint64 FOriginNs = 0;
    double FWindowMs = -1;
    double FShownMs = -1;
    double FPaintMs = -1;
    double FRowMs = -1;
    int FBuiltAtPaint = -1;
    bool FPaintQueued = false;
    bool FReported = false;
    QPointer<QWidget> FWindow;
    QList<QPointer<QAbstractItemView>> FViews;
    QList<QPointer<QObject>> FPages;
};
