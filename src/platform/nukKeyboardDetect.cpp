/*
 * Counts keyboard-class devices in the kernel's input-device listing: each blank-line-separated
 * block counts once when its handler list names "kbd" and its EV bitmask has both the key and
 * repeat bits. KeyboardDeviceCount reads the running machine's listing, or returns 0 when it
 * cannot be opened. HasPhysicalKeyboard turns a count into a yes or no.
 */
#include "nukKeyboardDetect.h"

#include <QFile>
#include <QRegularExpression>

int KeyboardDeviceCountOf(const QString &devicesText)
{
    int count = 0;
    // Devices are blocks separated by blank lines.
    const QStringList blocks = devicesText.split(QRegularExpression(QStringLiteral("\\n\\s*\\n")));
    for (const QString &block : blocks) {
        bool hasKbdHandler = false;
        bool reportsKeys = false;
        const QStringList lines = block.split(QLatin1Char('\n'));
        for (const QString &line : lines) {
            if (line.startsWith(QLatin1String("H: Handlers="))) {
                // mid(12) drops the "H: Handlers=" prefix, so "H: Handlers=sysrq kbd event3" gives
                // sysrq, kbd and event3.
                const QStringList handlers
                    = line.mid(12).split(QLatin1Char(' '), Qt::SkipEmptyParts);
                hasKbdHandler = handlers.contains(QLatin1String("kbd"));
            } else if (line.startsWith(QLatin1String("B: EV="))) {
                bool ok = false;
                // mid(6) drops "B: EV=" and the rest is read as hex, so "120013" has bits 1 and 20
                // set and counts.
                const qulonglong ev = line.mid(6).trimmed().toULongLong(&ok, 16);
                // EV_KEY is bit 1; a real keyboard also repeats keys (EV_REP, bit 20).
                reportsKeys = ok && (ev & 0x2) && (ev & 0x100000);
            }
        }
        if (hasKbdHandler && reportsKeys)
            ++count;
    }
    return count;
}

int KeyboardDeviceCount()
{
    QFile f(QStringLiteral("/proc/bus/input/devices"));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return 0;
    return KeyboardDeviceCountOf(QString::fromLatin1(f.readAll()));
}

bool HasPhysicalKeyboard(int aKeyboardDeviceCount)
{
    return aKeyboardDeviceCount > 1;
}
