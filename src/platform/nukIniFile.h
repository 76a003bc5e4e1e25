#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// Decodes bytes held in the system's code page: UTF-8 when they are valid
// UTF-8, else Windows-1252, the code page of values written on Windows.
// A byte-order mark among the bytes is kept as the character U+FEFF.
QString DecodeAnsiBytes(const QByteArray &bytes);
// Windows-1252 alone; every byte gives a character, so it never fails.
QString DecodeCp1252Bytes(const QByteArray &bytes);

// A whole ini file held in memory. Sections and keys keep the order of the
// file, names are matched without regard to case, and everything the program
// does not touch (unknown keys, comments, stale sections) is written back as
// read. Lines are split at the first "=", so Base64 values ending in "==" stay
// whole. Sections and keys are found through an index beside the list, so
// loading and every lookup take time in proportion to the text, however many
// sections it holds. A byte-order mark counts only at the start of the file;
// elsewhere it is part of a name or value. Reading and writing are separate
// steps: nothing reaches the disk before SaveToFile.
class TnukIniFile
{
public:
    // The encoding a file is written back in: the one its byte-order mark
    // names, or the system code page (UTF-8, no mark) for a file without one.
    enum class TEncoding { Ansi, Utf8Bom, Utf16LE, Utf16BE };

    TnukIniFile() = default;

    // Replaces the contents by those of the file. A missing file reads as
    // empty and succeeds; a file that cannot be read leaves the object empty
    // and returns false with the reason in error.
    bool LoadFromFile(const QString &fileName, QString *error = nullptr);
    void LoadFromBytes(const QByteArray &bytes);

    // Writes the whole text to a temporary file beside the target and renames
    // it over the target, so a failed write leaves the old file whole. The file
    // is readable by its owner only, since it holds stored secrets.
    [[nodiscard]] bool SaveToFile(const QString &fileName, QString *error = nullptr) const;
    QByteArray ToBytes() const;

    void Clear();
    TEncoding Encoding() const { return FEncoding; }
    void SetEncoding(TEncoding encoding) { FEncoding = encoding; }

    QStringList Sections() const;
    QStringList Keys(const QString &section) const;
    bool SectionExists(const QString &section) const;
    bool ValueExists(const QString &section, const QString &key) const;
    void EraseSection(const QString &section);
    void DeleteKey(const QString &section, const QString &key);

    // A key that is present returns its text, also when that is empty.
    QString ReadString(const QString &section, const QString &key, const QString &def) const;
    // Decimal (or "$"/"0x" hexadecimal) 32-bit integers; anything else gives def.
    int ReadInteger(const QString &section, const QString &key, int def) const;
    // False only for the integer 0; a value that is no integer gives def.
    bool ReadBool(const QString &section, const QString &key, bool def) const;
    // With the decimal separator of the user's number format (QLocale()).
    double ReadFloat(const QString &section, const QString &key, double def) const;

    // Changes the first key of that name in place, or appends it to its
    // section; a missing section is appended to the file.
    void WriteString(const QString &section, const QString &key, const QString &value);
    void WriteInteger(const QString &section, const QString &key, int value);
    // Written "1" and "0".
    void WriteBool(const QString &section, const QString &key, bool value);
    void WriteFloat(const QString &section, const QString &key, double value);

private:
    struct TLine
    {
        bool isPair = false;
        QString key; // as first written; lookups ignore case
        QString value;
        QString raw; // comments and lines without "=" survive as they stand
    };
    struct TSection
    {
        QString name;
        QList<TLine> lines;
        // Case-folded key -> the line of its first pair. A short section is
        // searched instead: a hash of its own for each of many small
        // sections would cost more than the search.
        QHash<QString, qsizetype> keyIndex;
        static constexpr qsizetype kScanLines = 16;

        void indexFirst(const QString &key, qsizetype line);
        void append(TLine &&line);
        void reindex();
        // The line of the first pair of that key, -1 when none.
        qsizetype find(const QString &key) const;
    };

    static QString foldedName(const QString &name);
    // One line of the file, into the preamble or the current section.
    void parseLine(QStringView line, TSection *&current);
    // The section of that name, appended to the file when missing.
    TSection &sectionFor(const QString &name);
    const TSection *findSection(const QString &name) const;
    TSection *findSection(const QString &name);
    const TLine *findPair(const QString &section, const QString &key) const;

    QStringList FPreamble; // lines before the first section
    QList<TSection> FSections;
    QHash<QString, qsizetype> FSectionIndex; // case-folded name -> FSections index
    TEncoding FEncoding = TEncoding::Ansi;
    bool FCrLf = false;
};
