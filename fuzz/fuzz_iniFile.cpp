// The ini reader and its write-back. Whatever the bytes: a loaded file saved
// and loaded again holds the same sections, keys and values, and saves to the
// same bytes; the typed reads take any value; and values written into it read
// back as written, with everything else of the file kept, also through a real
// save to disk (in the run's temporary folder).

#include "nukFuzzSupport.h"

#include "nukIniFile.h"

#include <QDir>

namespace {

// Every section with its keys and the value each key reads as.
void checkSameContents(const TnukIniFile &aHeld, const TnukIniFile &aRead, const char *aStep)
{
    nukfuzz::Check(aHeld.Sections() == aRead.Sections(), aStep);
    for (const QString &section : aHeld.Sections()) {
        nukfuzz::Check(aHeld.Keys(section) == aRead.Keys(section), aStep);
        for (const QString &key : aHeld.Keys(section))
            nukfuzz::Check(aHeld.ReadString(section, key, QStringLiteral("<none>"))
                               == aRead.ReadString(section, key, QStringLiteral("<none>")),
                           aStep);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString &folder = nukfuzz::Setup();
    const QByteArray bytes = nukfuzz::Bytes(data, size);

    TnukIniFile ini;
    ini.LoadFromBytes(bytes);
    const QByteArray saved = ini.ToBytes();
    TnukIniFile again;
    again.LoadFromBytes(saved);
    checkSameContents(ini, again, "a saved ini reads as it was held");
    nukfuzz::Check(again.ToBytes() == saved, "a saved ini saves to the same bytes again");
    nukfuzz::Check(again.Encoding() == ini.Encoding(), "a saved ini keeps its encoding");

    // The typed reads the settings make, over every value of the file.
    const QStringList sections = ini.Sections();
    for (const QString &section : sections) {
        for (const QString &key : ini.Keys(section)) {
            (void)ini.ReadInteger(section, key, 7);
            (void)ini.ReadBool(section, key, true);
            (void)ini.ReadFloat(section, key, 0.5);
        }
    }

    // Values of the file written back under other keys, as a settings save
    // does, next to what the program does not touch.
    TnukIniFile written;
    written.LoadFromBytes(bytes);
    int copied = 0;
    for (const QString &section : sections) {
        for (const QString &key : ini.Keys(section)) {
            if (copied == 8)
                break;
            written.WriteString(QStringLiteral("Fuzz Copies"),
                                QStringLiteral("Copy%1").arg(copied++),
                                ini.ReadString(section, key, QString()));
        }
    }
    written.WriteInteger(QStringLiteral("Fuzz Copies"), QStringLiteral("Number"), int(size));
    written.WriteBool(QStringLiteral("Fuzz Copies"), QStringLiteral("Flag"), size % 2 == 0);
    written.WriteFloat(QStringLiteral("Fuzz Copies"), QStringLiteral("Float"), size / 3.0);
    TnukIniFile reread;
    // The disk costs most of an input: one in four goes through it.
    if (size % 4 == 0) {
        const QString file = QDir(folder).filePath(QStringLiteral("fuzz.ini"));
        QString error;
        nukfuzz::Check(written.SaveToFile(file, &error), "an ini saves to its temporary folder");
        nukfuzz::Check(reread.LoadFromFile(file, &error), "a saved ini loads from disk");
    } else {
        reread.LoadFromBytes(written.ToBytes());
    }
    checkSameContents(written, reread, "a written ini reads back as it was held");
    nukfuzz::Check(reread.ReadInteger(QStringLiteral("Fuzz Copies"), QStringLiteral("Number"), -1)
                       == int(size),
                   "a written integer reads back");
    return 0;
}
