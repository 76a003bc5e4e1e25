/*
 * Measures start-up times when the --startup-probe option or the NUK_STARTUP_PROBE variable is
 * given. The origin is the variable's value when it is a positive number, and otherwise the
 * process start read from /proc. Watch puts an event filter on the whole application and notes
 * paints of the watched window. The first such paint queues WindowPainted, and the first paint of
 * a watched item view's viewport while it has rows sets FRowMs. Once both are known, Report prints
 * one line to stderr and removes the filter.
 */
#include "nukStartupProbe.h"

#include "nukModuleBaseFrame.h"

#include <QAbstractItemView>
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QWidget>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>

namespace {

qint64 ClockNs(clockid_t aClock)
{
    timespec ts{};
    clock_gettime(aClock, &ts);
    // Seconds and nanoseconds joined into one nanosecond count.
    return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// The process's start on the monotonic clock, from its start time since boot
// (in clock ticks): the boot-time clock runs beside the monotonic one.
qint64 ProcessStartNs()
{
    QFile stat(QStringLiteral("/proc/self/stat"));
    if (!stat.open(QIODevice::ReadOnly))
        return ClockNs(CLOCK_MONOTONIC);
    const QByteArray line = stat.readAll();
    // Field 22; the command name (field 2) may hold blanks, so count after it.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 20)
        return ClockNs(CLOCK_MONOTONIC);
    // Fields after the name start at field 3, so index 19 is field 22.
    const qint64 ticks = fields.at(19).toLongLong();
    // For example, 250 ticks at 100 ticks a second give 2.5 s after boot.
    const qint64 startSinceBoot = ticks * 1'000'000'000 / sysconf(_SC_CLK_TCK);
    const qint64 sinceStart = ClockNs(CLOCK_BOOTTIME) - startSinceBoot;
    // With the boot-time clock at 10 s and a start at 2.5 s, the process has run 7.5 s, taken off
    // the monotonic clock's present value.
    return ClockNs(CLOCK_MONOTONIC) - sinceStart;
}

bool HasRows(const QAbstractItemView *aView)
{
    return aView && aView->model() && aView->model()->rowCount(aView->rootIndex()) > 0;
}

} // namespace

std::unique_ptr<TnukStartupProbe> TnukStartupProbe::FromEnvironment(int argc, char **argv)
{
    bool option = false;
    // The option counts anywhere after the program name.
    for (int i = 1; i < argc; ++i)
        option = option || std::strcmp(argv[i], "--startup-probe") == 0;
    const QByteArray value = qgetenv("NUK_STARTUP_PROBE");
    if (value.isEmpty() && !option)
        return nullptr;
    bool isNumber = false;
    const qint64 launched = value.toLongLong(&isNumber);
    // A value that is empty, not a number, or not positive falls back to the process start.
    const qint64 origin = isNumber && launched > 0 ? launched : ProcessStartNs();
    return std::unique_ptr<TnukStartupProbe>(new TnukStartupProbe(origin));
}

TnukStartupProbe::TnukStartupProbe(qint64 anOriginNs)
    : FOriginNs(anOriginNs)
{}

double TnukStartupProbe::Elapsed() const
{
    // Milliseconds since the origin.
    return double(ClockNs(CLOCK_MONOTONIC) - FOriginNs) / 1e6;
}

void TnukStartupProbe::Watch(QWidget *aWindow, QWidget *aOverview, QList<QObject *> aPages)
{
    FWindow = aWindow;
    for (QObject *page : aPages)
        FPages << page;
    // Every paint of the window's widgets passes the application first.
    QCoreApplication::instance()->installEventFilter(this);
    if (aOverview) {
        const QList<QAbstractItemView *> views = aOverview->findChildren<QAbstractItemView *>();
        // Only views that exist at Watch are followed.
        for (QAbstractItemView *view : views)
            FViews << view;
    }
}

bool TnukStartupProbe::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // The filter never consumes an event; it only watches.
    if (aEvent->type() != QEvent::Paint || FReported)
        return false;
    auto *widget = qobject_cast<QWidget *>(aWatched);
    if (!widget || !FWindow || widget->window() != FWindow)
        return false;
    if (!FPaintQueued) {
        FPaintQueued = true;
        // The paint is on the screen once this repaint has been flushed,
        // which the window does before the loop delivers the next event.
        QMetaObject::invokeMethod(
            this, [this] { WindowPainted(); }, Qt::QueuedConnection);
    }
    if (FRowMs < 0) {
        for (const QPointer<QAbstractItemView> &view : std::as_const(FViews)) {
            if (view && view->viewport() == widget && HasRows(view)) {
                FRowMs = Elapsed();
                break;
            }
        }
    }
    // Report may be queued several times; FReported makes only the first one print.
    if (FPaintMs >= 0 && FRowMs >= 0)
        QMetaObject::invokeMethod(
            this, [this] { Report(); }, Qt::QueuedConnection);
    return false;
}

void TnukStartupProbe::WindowPainted()
{
    FPaintMs = Elapsed();
    // Counted when the first paint is processed: objects that are not module frames count as
    // built.
    FBuiltAtPaint = 0;
    for (const QPointer<QObject> &page : std::as_const(FPages)) {
        const auto *frame = qobject_cast<const TnukBaseModuleFrame *>(page.data());
        if (!frame || frame->Built())
            ++FBuiltAtPaint;
    }
    if (FRowMs >= 0)
        Report();
}

void TnukStartupProbe::Report()
{
    if (FReported)
        return;
    FReported = true;
    QCoreApplication::instance()->removeEventFilter(this);
    std::fprintf(stderr,
                 "startup: window_ms=%.1f shown_ms=%.1f first_paint_ms=%.1f first_row_ms=%.1f "
                 "pages_built=%d/%d\n",
                 FWindowMs, FShownMs, FPaintMs, FRowMs, FBuiltAtPaint, int(FPages.size()));
    std::fflush(stderr);
}
