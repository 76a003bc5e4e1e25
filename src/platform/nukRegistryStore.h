#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <utility>

// Raised by the store when a value cannot be written or deleted.
class ERegistryError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

enum class TRegistryDataType {
    DWord,
    String,
    Binary,
    // Present but not readable as any of the above (edited by hand, or from
    // a newer program).
    Unknown,
};

struct TRegistryValue
{
    TRegistryDataType Type = TRegistryDataType::Unknown;
    quint32 DWord = 0;
    QString Text;
    QByteArray Data;
};

// The per-user registry of the program: a tree of keys ("sections", their
// levels separated by '\') holding typed values, kept in one QSettings file
// (~/.config/Corvantis/qtx3D.conf). Key and value names are matched without
// regard to letter case and keep the spelling of their first write, as the
// registry does. Every value carries its data type, so a value of another
// type can be told from a missing one. The file is created with mode 0600
// (it holds enciphered tokens) and replaced atomically on every change.
//
// Each call stands alone; simultaneous calls must be serialised by the user
// (the registry helper holds its lock around them).
class TRegistryStore
{
public:
    // The per-user store of organisation "Corvantis", application "qtx3D".
    TRegistryStore();
    // A store in the given file (tests, tools).
    explicit TRegistryStore(const QString &fileName);

    const QString &FileName() const { return m_fileName; }

    // A section name that no key can have: an empty level (a leading,
    // trailing or doubled '\').
    static bool IsValidSection(const QString &section);

    bool KeyExists(const QString &section) const;
    // Creates the key and every missing key above it. False when the name is
    // invalid or the file cannot be written.
    bool CreateKey(const QString &section);

    // Nothing when the key or the value is missing.
    std::optional<TRegistryValue> ReadValue(const QString &section, const QString &name) const;
    // Names of the section's values (not of its subkeys), in file order.
    QStringList ValueNames(const QString &section) const;

    // Writes into an existing or new key; ERegistryError when the file cannot
    // be written or the section name is invalid.
    void WriteDWord(const QString &section, const QString &name, quint32 value);
    void WriteString(const QString &section, const QString &name, const QString &value);
    void WriteBinary(const QString &section, const QString &name, const QByteArray &value);
    // Several values of one section with one write of the file (a window's
    // whole layout); ERegistryError as above. Unknown values are left out.
    void WriteValues(const QString &section,
                     const QList<std::pair<QString, TRegistryValue>> &values);

    // False when there is no such value; ERegistryError when the file cannot
    // be written.
    bool DeleteValue(const QString &section, const QString &name);

private:
    void writeRaw(const QString &section, const QList<std::pair<QString, QString>> &encoded);

    QString m_fileName;
    // Size and time of the store file when it last did not parse (see Session).
    mutable QString m_unreadable;
};
