/*
 * Fills a TVersionInfo with the version texts, file-version numbers and link time compiled into
 * the program, for display. TVersionBlock::Program copies the generated values into a block whose
 * thirteen strings follow the StringNames order. Fill spreads a block over the named fields and
 * zeroes all of them when the block is absent. BlockOfFile knows only the running executable, and
 * the static list and number queries read through it.
 */
#include "qtxVersionInfo.h"

#include "nukVersionBlock.h"

#include <QFileInfo>

// Index i here, in the texts array of Program and in the fields array of Fill must name the same
// string.
const std::array<const char *, 13> TVersionBlock::StringNames
    = {"FileVersion",    "CompanyName",     "FileDescription",       "InternalName",
       "LegalCopyright", "LegalTradeMarks", "OriginalFileName",      "ProductName",
       "ProductVersion", "Comments",        "CurrentProgramVersion", "CurrentDatabaseVersion",
       "VersionDetails"};

TVersionBlock TVersionBlock::Program()
{
    namespace v = nukVersionBlock;
    TVersionBlock b;
    b.present = true;
    const char *const texts[13] = {
        v::FileVersion,    v::CompanyName,     v::FileDescription,       v::InternalName,
        v::LegalCopyright, v::LegalTradeMarks, v::OriginalFileName,      v::ProductName,
        v::ProductVersion, v::Comments,        v::CurrentProgramVersion, v::CurrentDatabaseVersion,
        v::VersionDetails};
    for (size_t i = 0; i < b.strings.size(); ++i)
        b.strings[i] = QString::fromUtf8(texts[i]);
    b.major = quint16(v::FileMajor);
    b.minor = quint16(v::FileMinor);
    b.release = quint16(v::FileRelease);
    b.build = quint16(v::FileBuild);
    b.linkTimeEpochSeconds = v::LinkTimeEpochSeconds;
    return b;
}

TVersionInfo::TVersionInfo()
    : TVersionInfo(TVersionBlock::Program())
{}

TVersionInfo::TVersionInfo(const TVersionBlock &block)
{
    Fill(block);
}

void TVersionInfo::Fill(const TVersionBlock &block)
{
    QString *const fields[13]
        = {&FFileVersion,    &FCompanyName,     &FFileDescription,       &FInternalName,
           &FLegalCopyright, &FLegalTradeMarks, &FOriginalFileName,      &FProductName,
           &FProductVersion, &FComments,        &FCurrentProgramVersion, &FCurrentDatabaseVersion,
           &FVersionDetails};
    // An absent block empties every field, whatever its strings hold.
    for (size_t i = 0; i < block.strings.size(); ++i)
        *fields[i] = block.present ? block.strings[i] : QString();
    FMajor = block.present ? block.major : 0;
    FMinor = block.present ? block.minor : 0;
    FRelease = block.present ? block.release : 0;
    FBuild = block.present ? block.build : 0;
    // The stamp is UTC; the program shows it in the local time zone.
    FLinkerTimeStamp = QDateTimeToDateTime(
        QDateTime::fromSecsSinceEpoch(block.linkTimeEpochSeconds, Qt::UTC).toLocalTime());
}

QString TVersionInfo::BuildInfo() const
{
    return QString::asprintf("%d.%d.%d.%d", FMajor, FMinor, FRelease, FBuild);
}

TVersionBlock TVersionInfo::BlockOfFile(const QString &aFilename)
{
    // The executable is found by resolving the link the kernel keeps for the running process; a
    // name matches when both canonical paths agree.
    const QString own = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (aFilename.isEmpty() || QFileInfo(aFilename).canonicalFilePath() == own)
        return TVersionBlock::Program();
    // An empty block: not present, with empty strings and zero numbers and stamp.
    return {};
}

void TVersionInfo::GetProjectVersionInfo(const QString &aFilename, QStringList &AVersionList)
{
    // Cleared first, so a file without a block leaves the list empty rather than holding older
    // entries.
    AVersionList.clear();
    const TVersionBlock block = BlockOfFile(aFilename);
    if (!block.present)
        return;
    for (const QString &s : block.strings)
        AVersionList.append(s);
}

void TVersionInfo::GetBuildInfo(const QString &aFilename, quint16 &aMajor, quint16 &aMinor,
                                quint16 &aRelease, quint16 &aBuild)
{
    const TVersionBlock block = BlockOfFile(aFilename);
    aMajor = block.major;
    aMinor = block.minor;
    aRelease = block.release;
    aBuild = block.build;
}

// Built during static start-up from the program's own block, and never changed after.
const TVersionInfo VersionInfo;
