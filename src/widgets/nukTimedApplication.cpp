/*
 * Times each event the main thread delivers while timing is on, and keeps the five slowest
 * outermost deliveries, slowest first. notify wraps QApplication::notify with a nanosecond clock
 * read before and after it. A depth counter lets nested deliveries pass straight through, so their
 * time is counted only inside the outer one. StartTiming restarts the clock and clears the list;
 * Slowest joins the kept entries into one comma-separated text.
 */
#include "nukTimedApplication.h"

#include <QMetaEnum>
#include <QThread>

#include <algorithm>

TnukTimedApplication::TnukTimedApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{}

void TnukTimedApplication::StartTiming()
{
    FSlowest.clear();
    FClock.start();
    FTiming = true;
}

bool TnukTimedApplication::notify(QObject *aReceiver, QEvent *anEvent)
{
    // Worker threads deliver their own events through here too.
    if (!FTiming || QThread::currentThread() != thread())
        return QApplication::notify(aReceiver, anEvent);
    // A nested or null delivery only keeps the depth right; its time already lies inside the
    // enclosing outer delivery.
    if (FDepth > 0 || !aReceiver || !anEvent) {
        ++FDepth;
        const bool done = QApplication::notify(aReceiver, anEvent);
        --FDepth;
        return done;
    }
    const int type = anEvent->type();
    // Read before the delivery: the receiver may delete itself in it.
    const char *receiver = aReceiver->metaObject()->className();
    const qint64 start = FClock.nsecsElapsed();
    ++FDepth;
    const bool done = QApplication::notify(aReceiver, anEvent);
    --FDepth;
    const double ms = double(FClock.nsecsElapsed() - start) / 1e6;
    // A delivery that stopped the timing (the closing) is not part of it.
    if (FTiming && (FSlowest.size() < kKept || ms > FSlowest.back().Ms)) {
        static const QMetaEnum types = QEvent::staticMetaObject.enumerator(
            QEvent::staticMetaObject.indexOfEnumerator("Type"));
        const char *name = types.valueToKey(type);
        // The start is written in seconds since StartTiming with one decimal, so 40512345678 ns
        // becomes "40.5s".
        TDelivery delivery{ms, QByteArray::number(double(start) / 1e9, 'f', 1) + "s:" + receiver
                                   + '/' + (name ? QByteArray(name) : QByteArray::number(type))};
        const auto at
            = std::upper_bound(FSlowest.begin(), FSlowest.end(), ms,
                               [](double aMs, const TDelivery &aKept) { return aMs > aKept.Ms; });
        FSlowest.insert(at, std::move(delivery));
        if (FSlowest.size() > kKept)
            FSlowest.pop_back();
    }
    return done;
}

QByteArray TnukTimedApplication::Slowest() const
{
    QByteArray out;
    for (const TDelivery &d : FSlowest) {
        if (!out.isEmpty())
            out += ',';
        out += QByteArray::number(d.Ms, 'f', 1) + '@' + d.What;
    }
    return out;
}
