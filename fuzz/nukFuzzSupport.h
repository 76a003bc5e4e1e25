#pragma once

// What every fuzz target stands on. Targets never reach the network and write
// only below the run's own temporary folder.

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

class QCoreApplication;

namespace nukfuzz {

// Made on the first call: a core application, and HOME, the XDG folders and
// the crash log moved into a temporary folder that goes when the run ends.
// Returns that folder.
const QString &Setup();
// Setup with a QApplication in place of the core application, for the
// targets that draw on the module pages (fuzz_page*.cpp, which link them).
// Called before anything else of the run, also before Setup.
const QString &SetupWidgets();
// Setup with the application aMake makes: the first call's kind of
// application stays for the whole run.
const QString &SetupWith(QCoreApplication *(*aMake)(int &argc, char **argv));

QByteArray Bytes(const std::uint8_t *aData, std::size_t aSize);

// A property the code under test must keep: when it does not, says which and
// aborts, so the input is kept as a crash.
void Check(bool aHolds, const char *aProperty);

// The input cut into a short head and the rest: the low seven bits of the
// first byte, bounded by aLimit, name how many of the following bytes form
// the head (the high bit is left to the target).
struct TSplit
{
    QByteArray Head;
    QByteArray Rest;
};
TSplit SplitByFirstByte(const QByteArray &aInput, int aLimit);

} // namespace nukfuzz
