#pragma once

#include "nukDateTime.h"

#include <QString>
#include <QStringList>

#include <array>

// What the program's version block holds: the thirteen version strings by
// name, the four numbers of the file version and the link time stamp.
struct TVersionBlock
{
    // Names of the version strings, in the order GetProjectVersionInfo lists them.
    static const std::array<const char *, 13> StringNames;

    std::array<QString, 13> strings; // by StringNames; empty when the block lacks one
    quint16 major = 0, minor = 0, release = 0, build = 0;
    qint64 linkTimeEpochSeconds = 0; // UTC seconds since 1970
    bool present = false;            // false: the file has no version block

    // The block generated into this program at build time.
    static TVersionBlock Program();
};

// The executable's version strings and numbers, read once at start-up and
// kept for display (caption " - v%d.%d.%d.%d", legal notice in the status bar).
class TVersionInfo
{
public:
    TVersionInfo(); // the running program's own block
    explicit TVersionInfo(const TVersionBlock &block);

    TDateTime LinkerTimeStamp() const { return FLinkerTimeStamp; }
    const QString &FileVersion() const { return FFileVersion; }
    const QString &CompanyName() const { return FCompanyName; }
    const QString &FileDescription() const { return FFileDescription; }
    const QString &InternalName() const { return FInternalName; }
    const QString &LegalCopyright() const { return FLegalCopyright; }
    const QString &LegalTradeMarks() const { return FLegalTradeMarks; }
    const QString &OriginalFileName() const { return FOriginalFileName; }
    const QString &ProductName() const { return FProductName; }
    const QString &ProductVersion() const { return FProductVersion; }
    const QString &Comments() const { return FComments; }
    const QString &CurrentProgramVersion() const { return FCurrentProgramVersion; }
    const QString &CurrentDatabaseVersion() const { return FCurrentDatabaseVersion; }
    const QString &VersionDetails() const { return FVersionDetails; }
    quint16 Major() const { return FMajor; }
    quint16 Minor() const { return FMinor; }
    quint16 Release() const { return FRelease; }
    quint16 Build() const { return FBuild; }
    // "%d.%d.%d.%d" of the four numbers.
    QString BuildInfo() const;

    // The version block of a file: only the running program carries one here
    // (given by its path, or by an empty name); any other file has none.
    static TVersionBlock BlockOfFile(const QString &aFilename);
    // Empties the list, then adds the thirteen strings in StringNames order;
    // adds nothing for a file without a version block.
    static void GetProjectVersionInfo(const QString &aFilename, QStringList &AVersionList);
    // The four numbers of the file version; all 0 without a version block.
    static void GetBuildInfo(const QString &aFilename, quint16 &aMajor, quint16 &aMinor,
                             quint16 &aRelease, quint16 &aBuild);

private:
    void Fill(const TVersionBlock &block);

    TDateTime FLinkerTimeStamp = 0;
    QString FFileVersion;
    QString FCompanyName;
    QString FFileDescription;
    QString FInternalName;
    QString FLegalCopyright;
    QString FLegalTradeMarks;
    QString FOriginalFileName;
    QString FProductName;
    QString FProductVersion;
    QString FComments;
    QString FCurrentProgramVersion;
    QString FCurrentDatabaseVersion;
    QString FVersionDetails;
    quint16 FMajor = 0;
    quint16 FMinor = 0;
    quint16 FRelease = 0;
    quint16 FBuild = 0;
};

// The one instance, made when the program starts and kept to its end.
extern const TVersionInfo VersionInfo;
