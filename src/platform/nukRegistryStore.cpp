#include "nukRegistryStore.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <QTemporaryFile>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <unistd.h>

namespace {

const QString kKeyMarker = QStringLiteral("%key");
const QLatin1String kDWordTag("dword:");
const QLatin1String kStringTag("sz:");
const QLatin1String kBinaryTag("bin:");

// QSettings treats '/' and '\' in names as level separators; registry names
// may hold both, and the unnamed value has an empty name that QSettings
// cannot carry. The escaped form never equals the key marker.
QString escapeName(const QString &name)
{
    if (name.isEmpty())
        return QStringLiteral("%");
    QString out;
    out.reserve(name.size());
    for (QChar c : name) {
        if (c == u'%')
            out += QLatin1String("%25");
        else if (c == u'/')
            out += QLatin1String("%2F");
        else if (c == u'\\')
            out += QLatin1String("%5C");
        else
            out += c;
    }
    return out;
}

QString unescapeName(const QString &escaped)
{
    if (escaped == QLatin1String("%"))
        return QString();
    QString out = escaped;
    out.replace(QLatin1String("%2F"), QLatin1String("/"));
    out.replace(QLatin1String("%5C"), QLatin1String("\\"));
    out.replace(QLatin1String("%25"), QLatin1String("%"));
    return out;
}

QString encode(const TRegistryValue &value)
{
    switch (value.Type) {
    case TRegistryDataType::DWord: return kDWordTag + QString::number(value.DWord);
    case TRegistryDataType::String: return kStringTag + value.Text;
    case TRegistryDataType::Binary: return kBinaryTag + QString::fromLatin1(value.Data.toHex());
    case TRegistryDataType::Unknown: break;
    }
    return QString();
}

TRegistryValue decode(const QVariant &raw)
{
    TRegistryValue value;
    if (raw.typeId() != QMetaType::QString)
        return value;
    const QString text = raw.toString();
    if (text.startsWith(kDWordTag)) {
        bool ok = false;
        const uint n = QStringView(text).mid(kDWordTag.size()).toUInt(&ok, 10);
        if (ok) {
            value.Type = TRegistryDataType::DWord;
            value.DWord = n;
        }
    } else if (text.startsWith(kStringTag)) {
        value.Type = TRegistryDataType::String;
        value.Text = text.mid(kStringTag.size());
    } else if (text.startsWith(kBinaryTag)) {
        const QByteArray hex = QStringView(text).mid(kBinaryTag.size()).toLatin1();
        const bool isHex
            = hex.size() % 2 == 0 && std::all_of(hex.begin(), hex.end(), [](char c) {
                  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
              });
        if (isHex) {
            value.Type = TRegistryDataType::Binary;
            value.Data = QByteArray::fromHex(hex);
        }
    }
    return value;
}

QString findChild(const QStringList &children, const QString &escaped)
{
    for (const QString &child : children) {
        if (child.compare(escaped, Qt::CaseInsensitive) == 0)
            return child;
    }
    return QString();
}

// One QSettings per operation: a long-lived one would flush itself from its
// thread's event loop, outside the caller's lock.
class Session
{
public:
    // aUnreadable: the stamp of the last version of the file that did not
    // parse, kept by the store from one operation to the next.
    Session(const QString &fileName, QString &aUnreadable)
        : m_settings(fileName, QSettings::IniFormat)
        , m_unreadable(aUnreadable)
    {}

    // A file that is no settings file is left as it is: nothing written into
    // it would be kept as meant, and rewriting it would lose what it holds.
    // QSettings keeps the files it has read, per process, and tells of a
    // format error only the first time: the store remembers the file until
    // it changes.
    bool readable()
    {
        const QFileInfo info(m_settings.fileName());
        const QString stamp = info.exists()
                                  ? QString::number(info.size()) + u'@'
                                        + QString::number(info.lastModified().toMSecsSinceEpoch())
                                  : QString();
        if (m_settings.status() == QSettings::FormatError)
            m_unreadable = stamp;
        return m_settings.status() == QSettings::NoError
               && (m_unreadable.isEmpty() || m_unreadable != stamp);
    }

    // The stored group path of a section, every level matched without regard
    // to case; a level that does not exist yet keeps the caller's spelling.
    // exists tells whether every level was found.
    QString resolve(const QString &section, bool *exists)
    {
        *exists = true;
        QStringList path;
        if (!section.isEmpty()) {
            for (const QString &part : section.split(u'\\')) {
                const QString escaped = escapeName(part);
                QString found;
                if (*exists) {
                    m_settings.beginGroup(path.join(u'/'));
                    found = findChild(m_settings.childGroups(), escaped);
                    m_settings.endGroup();
                }
                if (found.isEmpty())
                    *exists = false;
                path << (found.isEmpty() ? escaped : found);
            }
        }
        return path.join(u'/');
    }

    // The stored spelling of a value name in a group, or nothing.
    QString findValue(const QString &group, const QString &name)
    {
        m_settings.beginGroup(group);
        const QString found = findChild(m_settings.childKeys(), escapeName(name));
        m_settings.endGroup();
        return found;
    }

    QStringList valueKeys(const QString &group)
    {
        m_settings.beginGroup(group);
        QStringList keys = m_settings.childKeys();
        m_settings.endGroup();
        keys.removeAll(kKeyMarker);
        return keys;
    }

    QVariant value(const QString &key) const { return m_settings.value(key); }
    // Changes are held here until commit; the file is not touched before.
    void setValue(const QString &key, const QString &value) { m_pending[key] = value; }
    void remove(const QString &key) { m_pending[key] = std::nullopt; }

    // Writes the file; false when it cannot be written, and the file is then
    // as it was. QSettings writes through a buffered QSaveFile, which commits
    // a file that a full disk cut short and reports success: so the whole
    // new content goes to a file beside the store first, is read back and
    // compared, and only then replaces the store in one rename.
    bool commit()
    {
        const QString fileName = m_settings.fileName();
        const QFileInfo before(fileName);
        // A store made read-only stays as it is, though its folder would let
        // a rename through.
        if (before.exists() && !before.isWritable())
            return false;
        if (!QDir().mkpath(before.absolutePath()))
            return false;
        // Values as QSettings read them, so that one edited by hand into
        // another form is written back in that form.
        QMap<QString, QVariant> content;
        for (const QString &key : m_settings.allKeys())
            content.insert(key, m_settings.value(key));
        for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it) {
            if (it->second)
                content.insert(it->first, *it->second);
            else
                content.remove(it->first);
        }
        // Created 0600 before any content goes in (it holds enciphered
        // tokens); QSettings keeps the mode of the file it replaces.
        QString staging;
        {
            QTemporaryFile file(fileName + QStringLiteral(".XXXXXX"));
            file.setAutoRemove(false);
            if (!file.open())
                return false;
            staging = file.fileName();
        }
        const auto fail = [&staging] {
            QFile::remove(staging);
            return false;
        };
        {
            QSettings out(staging, QSettings::IniFormat);
            for (auto it = content.cbegin(); it != content.cend(); ++it)
                out.setValue(it.key(), it.value());
            out.sync();
            if (out.status() != QSettings::NoError)
                return fail();
        }
        // Read back under a second name: under the name it was written by,
        // QSettings would answer from what it meant to write, not from the disk.
        const QString check = staging + QStringLiteral(".check");
        if (::link(QFile::encodeName(staging).constData(), QFile::encodeName(check).constData())
            != 0)
            return fail();
        const bool whole = [&content, &check] {
            const QSettings back(check, QSettings::IniFormat);
            if (back.status() != QSettings::NoError || back.allKeys().size() != content.size())
                return false;
            return std::all_of(content.keyValueBegin(), content.keyValueEnd(),
                               [&back](auto kv) { return back.value(kv.first) == kv.second; });
        }();
        QFile::remove(check);
        if (!whole)
            return fail();
        QFile::setPermissions(staging, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        const QDateTime previous = before.exists() ? before.lastModified() : QDateTime();
        if (::rename(QFile::encodeName(staging).constData(),
                     QFile::encodeName(fileName).constData())
            != 0)
            return fail();
        // QSettings keeps files it has read in a cache of the process and reads
        // a file again only when its size or time differs: a new file of the
        // same size within the same millisecond must still be read again.
        if (previous.isValid() && QFileInfo(fileName).lastModified() <= previous) {
            QFile file(fileName);
            if (file.open(QIODevice::ReadWrite))
                file.setFileTime(previous.addMSecs(1), QFileDevice::FileModificationTime);
        }
        m_pending.clear();
        return true;
    }

private:
    QSettings m_settings;
    QString &m_unreadable;
    std::map<QString, std::optional<QString>> m_pending;
};

QString join(const QString &group, const QString &key)
{
    return group.isEmpty() ? key : group + u'/' + key;
}

} // namespace

TRegistryStore::TRegistryStore()
{
    QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("Corvantis"),
                       QStringLiteral("qtx3D"));
    m_fileName = settings.fileName();
}

TRegistryStore::TRegistryStore(const QString &fileName)
    : m_fileName(fileName)
{}

bool TRegistryStore::IsValidSection(const QString &section)
{
    if (section.isEmpty())
        return true;
    const QStringList parts = section.split(u'\\');
    return std::none_of(parts.begin(), parts.end(), [](const QString &p) { return p.isEmpty(); });
}

bool TRegistryStore::KeyExists(const QString &section) const
{
    if (!IsValidSection(section))
        return false;
    Session session(m_fileName, m_unreadable);
    bool exists = false;
    const QString group = session.resolve(section, &exists);
    return exists;
}

bool TRegistryStore::CreateKey(const QString &section)
{
    if (!IsValidSection(section))
        return false;
    Session session(m_fileName, m_unreadable);
    if (!session.readable())
        return false;
    bool exists = false;
    const QString group = session.resolve(section, &exists);
    if (exists)
        return true;
    // An empty group leaves no trace in the file; the marker keeps the new
    // key (and so every key above it) in existence.
    session.setValue(join(group, kKeyMarker), QString());
    return session.commit();
}

std::optional<TRegistryValue> TRegistryStore::ReadValue(const QString &section,
                                                        const QString &name) const
{
    if (!IsValidSection(section))
        return std::nullopt;
    Session session(m_fileName, m_unreadable);
    bool exists = false;
    const QString group = session.resolve(section, &exists);
    if (!exists)
        return std::nullopt;
    const QString key = session.findValue(group, name);
    if (key.isEmpty())
        return std::nullopt;
    return decode(session.value(join(group, key)));
}

QStringList TRegistryStore::ValueNames(const QString &section) const
{
    QStringList names;
    if (!IsValidSection(section))
        return names;
    Session session(m_fileName, m_unreadable);
    bool exists = false;
    const QString group = session.resolve(section, &exists);
    if (!exists)
        return names;
    for (const QString &key : session.valueKeys(group))
        names << unescapeName(key);
    return names;
}

void TRegistryStore::writeRaw(const QString &section,
                              const QList<std::pair<QString, QString>> &encoded)
{
    if (!IsValidSection(section))
        throw ERegistryError("Invalid registry key: " + section.toStdString());
    Session session(m_fileName, m_unreadable);
    if (!session.readable())
        throw ERegistryError("Registry file not readable: " + m_fileName.toStdString());
    bool exists = false;
    const QString group = session.resolve(section, &exists);
    for (const auto &[name, text] : encoded) {
        QString key = exists ? session.findValue(group, name) : QString();
        if (key.isEmpty())
            key = escapeName(name);
        session.setValue(join(group, key), text);
    }
    if (!session.commit()) {
        const std::string what = encoded.size() == 1
                                     ? "value " + encoded.first().first.toStdString()
                                     : std::to_string(encoded.size()) + " values";
        throw ERegistryError("Failed to write registry " + what + " in " + section.toStdString());
    }
}

void TRegistryStore::WriteDWord(const QString &section, const QString &name, quint32 value)
{
    TRegistryValue v;
    v.Type = TRegistryDataType::DWord;
    v.DWord = value;
    writeRaw(section, {{name, encode(v)}});
}

void TRegistryStore::WriteString(const QString &section, const QString &name, const QString &value)
{
    TRegistryValue v;
    v.Type = TRegistryDataType::String;
    v.Text = value;
    writeRaw(section, {{name, encode(v)}});
}

void TRegistryStore::WriteBinary(const QString &section, const QString &name,
                                 const QByteArray &value)
{
    TRegistryValue v;
    v.Type = TRegistryDataType::Binary;
    v.Data = value;
    writeRaw(section, {{name, encode(v)}});
}

void TRegistryStore::WriteValues(const QString &section,
                                 const QList<std::pair<QString, TRegistryValue>> &values)
{
    QList<std::pair<QString, QString>> encoded;
    encoded.reserve(values.size());
    for (const auto &[name, value] : values) {
        if (value.Type != TRegistryDataType::Unknown)
            encoded.append({name, encode(value)});
    }
    if (!encoded.isEmpty())
        writeRaw(section, encoded);
}

bool TRegistryStore::DeleteValue(const QString &section, const QString &name)
{
    if (!IsValidSection(section))
        return false;
    Session session(m_fileName, m_unreadable);
    bool exists = false;
    const QString group = session.resolve(section, &exists);
    if (!exists)
        return false;
    const QString key = session.findValue(group, name);
    if (key.isEmpty())
        return false;
    session.remove(join(group, key));
    // The key outlives its last value, as a registry key does.
    session.setValue(join(group, kKeyMarker), QString());
    if (!session.commit())
        throw ERegistryError("Failed to delete registry value " + name.toStdString() + " in "
                             + section.toStdString());
    return true;
}
