/*
 * Keeps the user's unsent tracking-server entries in a per-user file: one header line, then one
 * compact JSON record per line. Open resets the state, checks who owns the file, tightens its
 * permissions, checks the header and loads each valid record. A file that is not this user's
 * journal, or that holds damaged records, is renamed aside. Add, Remove, Hold and Release change
 * FEntries in memory and then call Write, which rewrites the whole file through QSaveFile. An
 * empty FFilename turns writing off, so the journal then lives only in memory; Open clears it
 * whenever a file must not be written over.
 */
#include "nukEntryJournal.h"

#include "nukFileUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>
#include <optional>

#include <unistd.h>

namespace {

// The header must carry this exact name and FormatVersion, or Open treats the file as foreign.
const QString kFormatName = QStringLiteral("qtx3D Tablet entry journal");

struct TCommandKind
{
    const char *Command;
    TwisItemType Kind;
};

// The only commands a record may carry; each maps to the item kind that Kind reports. Lookup is
// linear and exact, so case matters.
constexpr TCommandKind kCommands[] = {
    {"SetMarker", witMarker},
    {"SetExerciseRemark", witExerciseRemark},
    {"SetStartExercise", witExerciseStart},
    {"SetStopExercise", witExerciseStop},
    {"AddPitchEvent", witAddPitchEvent},
    {"SetPitchEvent", witSetPitchEvent},
};

const TCommandKind *CommandKind(const QString &aCommand)
{
    for (const TCommandKind &c : kCommands) {
        if (aCommand == QLatin1String(c.Command))
            return &c;
    }
    return nullptr;
}

QJsonObject ToJson(const TnukJournalEntry &e)
{
    QJsonObject o;
    // The id is written as a string, since QJsonValue holds numbers as doubles and a quint64 above
    // 2^53 would lose digits.
    o.insert(QStringLiteral("id"), QString::number(e.ID));
    o.insert(QStringLiteral("command"), e.Command);
    o.insert(QStringLiteral("request"), e.Request);
    o.insert(QStringLiteral("caption"), e.Caption);
    o.insert(QStringLiteral("address"), e.Address);
    o.insert(QStringLiteral("port"), e.Port);
    // Always written in UTC with milliseconds, whatever the time spec of Made.
    o.insert(QStringLiteral("made"), e.Made.toUTC().toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("held"), e.Held);
    o.insert(QStringLiteral("reason"), e.Reason);
    return o;
}

// A record as the journal wrote it, or nothing for one that is cut off or
// was changed into something no entry could be.
std::optional<TnukJournalEntry> FromLine(const QByteArray &aLine)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(aLine, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    TnukJournalEntry e;
    bool ok = false;
    // The id must be a decimal string: a numeric id, text or 0 makes ok false or ID 0, and the
    // record is refused.
    e.ID = o.value(QStringLiteral("id")).toString().toULongLong(&ok);
    e.Command = o.value(QStringLiteral("command")).toString();
    e.Request = o.value(QStringLiteral("request")).toString();
    e.Address = o.value(QStringLiteral("address")).toString();
    e.Port = o.value(QStringLiteral("port")).toInt();
    // Refused: an unknown command, an empty address, or a port outside 1..65535, which also covers
    // a missing or non-numeric port read as 0.
    if (!ok || e.ID == 0 || !CommandKind(e.Command) || e.Address.isEmpty() || e.Port < 1
        || e.Port > 65535)
        return std::nullopt;
    // The request must be that command and nothing else: a record never
    // sends what the entry does not say.
    const QJsonDocument request = QJsonDocument::fromJson(e.Request.toUtf8(), &error);
    // {"SetMarker":{...}} passes for command SetMarker; a second key, another command's key or a
    // non-object is refused.
    if (error.error != QJsonParseError::NoError || !request.isObject()
        || request.object().size() != 1 || request.object().begin().key() != e.Command)
        return std::nullopt;
    e.Caption = o.value(QStringLiteral("caption")).toString();
    // An unreadable time gives an invalid QDateTime, but the record is still kept.
    e.Made = QDateTime::fromString(o.value(QStringLiteral("made")).toString(), Qt::ISODateWithMs);
    e.Held = o.value(QStringLiteral("held")).toBool();
    e.Reason = o.value(QStringLiteral("reason")).toString();
    return e;
}

bool IsHeader(const QByteArray &aLine)
{
    // Text that does not parse gives an empty object, so any damaged or foreign first line fails
    // the check.
    const QJsonObject o = QJsonDocument::fromJson(aLine).object();
    return o.value(QStringLiteral("format")).toString() == kFormatName
           && o.value(QStringLiteral("version")).toInt() == TnukEntryJournal::FormatVersion;
}

} // namespace

TwisItemType TnukJournalEntry::Kind() const
{
    const TCommandKind *c = CommandKind(Command);
    return c ? c->Kind : witNone;
}

bool TnukEntryJournal::IsEntryCommand(const QString &aCommand)
{
    return CommandKind(aCommand) != nullptr;
}

QString TnukEntryJournal::UserFilename()
{
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // For example, a program file "qtx3D" gives "<common app data>Velotra/qtx3D.journal".
    return GetCommonAppDataFolder() + QStringLiteral("Velotra/") + exe.completeBaseName()
           + QStringLiteral(".journal");
}

QByteArray TnukEntryJournal::Serialize(const std::vector<TnukJournalEntry> &aEntries)
{
    QJsonObject header;
    header.insert(QStringLiteral("format"), kFormatName);
    header.insert(QStringLiteral("version"), FormatVersion);
    // Every line, the header included, ends in "\n"; Open splits on that character.
    QByteArray out = QJsonDocument(header).toJson(QJsonDocument::Compact) + '\n';
    for (const TnukJournalEntry &e : aEntries)
        out += QJsonDocument(ToJson(e)).toJson(QJsonDocument::Compact) + '\n';
    return out;
}

QString TnukEntryJournal::KeepAside(const QString &aWhy) const
{
    // The new name is the file name plus ".<why>-" and a UTC stamp down to milliseconds, so files
    // moved aside in one session do not clash.
    const QString aside
        = FFilename + QLatin1Char('.') + aWhy + QLatin1Char('-')
          + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-hhmmsszzz"));
    // On failure the empty result tells the caller that the file was left in place.
    if (QFile::rename(FFilename, aside))
        return aside;
    return QString();
}

void TnukEntryJournal::Open(const QString &aFilename, QStringList &aLog)
{
    // All state is reset before any check, so every early return leaves an empty journal.
    FFilename = aFilename;
    FEntries.clear();
    FNextID = 1;
    FWriteError.clear();
    QFile file(FFilename);
    if (!file.exists())
        return;
    // Logs the finding either way. It returns false when the rename failed; callers then clear
    // FFilename so Write never overwrites the file that stayed.
    const auto aside = [&](const QString &aWhy, const QString &aWhat) {
        const QString moved = KeepAside(aWhy);
        aLog << (moved.isEmpty() ? QStringLiteral("Entry journal \"%1\" %2; it could not be moved "
                                                  "aside and is left as it is.")
                                       .arg(FFilename, aWhat)
                                 : QStringLiteral("Entry journal \"%1\" %2; kept aside as \"%3\".")
                                       .arg(FFilename, aWhat, moved));
        return !moved.isEmpty();
    };
    // A file someone else owns could send requests in this user's name.
    if (QFileInfo(file).ownerId() != ::getuid()) {
        if (!aside(QStringLiteral("foreign"), QStringLiteral("belongs to another user")))
            FFilename.clear();
        return;
    }
    // The user's own, whoever put it there: readable by nobody else.
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
                                                | QFileDevice::ExeGroup | QFileDevice::ReadOther
                                                | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Group or other bits are removed, leaving owner read and write. The result of setPermissions
    // is not checked.
    if (file.permissions() & others)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (!file.open(QIODevice::ReadOnly)) {
        aLog << QStringLiteral("Entry journal \"%1\" cannot be read: %2; starting without it.")
                    .arg(FFilename, file.errorString());
        // Never written over: what it holds may still be read later.
        FFilename.clear();
        return;
    }
    // The trailing "\n" leaves an empty last element, which the loop skips.
    const QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    if (lines.isEmpty() || !IsHeader(lines.first())) {
        if (!aside(QStringLiteral("foreign"),
                   QStringLiteral("is no entry journal of this version")))
            FFilename.clear();
        return;
    }
    int damaged = 0;
    int firstDamaged = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (lines[i].trimmed().isEmpty())
            continue;
        std::optional<TnukJournalEntry> entry = FromLine(lines[i]);
        // Of two records with the same id, the first is kept and the later one counts as damaged.
        const bool duplicate
            = entry && std::any_of(FEntries.begin(), FEntries.end(), [&entry](const auto &e) {
                  return e.ID == entry->ID;
              });
        if (!entry || duplicate) {
            if (damaged++ == 0)
                firstDamaged = int(i) + 1;
            continue;
        }
        // The next id lies past the largest kept id: kept ids 2 and 5 give 6, even though the
        // records were not in order.
        FNextID = std::max(FNextID, entry->ID + 1);
        FEntries.push_back(std::move(*entry));
    }
    // Records may appear in any order in the file; after this, FEntries is in id order.
    // stable_sort keeps ties as read, but duplicates were already dropped.
    std::stable_sort(FEntries.begin(), FEntries.end(),
                     [](const auto &a, const auto &b) { return a.ID < b.ID; });
    if (damaged == 0)
        return;
    if (!aside(
            QStringLiteral("damaged"),
            QStringLiteral("has %1 cut-off or damaged record(s), the first on line %2; %3 whole "
                           "entr%4 kept")
                .arg(damaged)
                .arg(firstDamaged)
                .arg(FEntries.size())
                .arg(FEntries.size() == 1 ? QStringLiteral("y is") : QStringLiteral("ies are")))) {
        FFilename.clear();
        return;
    }
    // The damaged file has been moved aside, so this writes a fresh file holding only the whole
    // entries.
    Write();
}

const TnukJournalEntry *TnukEntryJournal::Find(quint64 anID) const
{
    const auto it = std::find_if(FEntries.begin(), FEntries.end(),
                                 [anID](const auto &e) { return e.ID == anID; });
    return it == FEntries.end() ? nullptr : &*it;
}

quint64 TnukEntryJournal::Add(TnukJournalEntry anEntry)
{
    // Any id the caller set is replaced by the counter.
    anEntry.ID = FNextID++;
    FEntries.push_back(std::move(anEntry));
    // A failed write only sets WriteError; the entry stays in memory and its id is still returned.
    Write();
    return FEntries.back().ID;
}

void TnukEntryJournal::Remove(quint64 anID)
{
    const auto it = std::find_if(FEntries.begin(), FEntries.end(),
                                 [anID](const auto &e) { return e.ID == anID; });
    // An unknown id changes nothing and writes nothing.
    if (it == FEntries.end())
        return;
    FEntries.erase(it);
    Write();
}

void TnukEntryJournal::Hold(quint64 anID, const QString &aReason)
{
    for (TnukJournalEntry &e : FEntries) {
        // Ids are unique after Open and Add, so the first match is the only one.
        if (e.ID == anID) {
            e.Held = true;
            e.Reason = aReason;
            Write();
            return;
        }
    }
}

void TnukEntryJournal::Release(quint64 anID)
{
    for (TnukJournalEntry &e : FEntries) {
        if (e.ID == anID) {
            e.Held = false;
            e.Reason.clear();
            Write();
            return;
        }
    }
}

void TnukEntryJournal::Write()
{
    // No file (Open never called, or the file must not be overwritten): nothing is written and
    // WriteError is left as it is.
    if (FFilename.isEmpty())
        return;
    const auto fail = [this](const QString &aReason) {
        FWriteError
            = QStringLiteral("Entry journal \"%1\" cannot be written: %2").arg(FFilename, aReason);
    };
    // Creates the folder, such as the Velotra folder, on the first write.
    QDir().mkpath(QFileInfo(FFilename).path());
    QSaveFile file(FFilename);
    // Unbuffered, so a short write shows here and a cut-off file is never
    // renamed over a whole one.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return fail(file.errorString());
    // Before a byte is written: the entries are the user's own.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return fail(file.errorString());
    const QByteArray bytes = Serialize(FEntries);
    // A short write fails here, and the QSaveFile is destroyed without commit, so its temporary
    // file is discarded and the old journal stays whole.
    if (file.write(bytes) != bytes.size())
        return fail(file.errorString());
    // commit renames the finished temporary file over the journal; only then does the new content
    // replace the old.
    if (!file.commit())
        return fail(file.errorString());
    FWriteError.clear();
}
