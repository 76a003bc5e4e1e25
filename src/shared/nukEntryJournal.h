#pragma once

#include "nukWebInterfaceTypes.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <vector>

// One entry the user made for the tracking server that carries its own time
// or place (a marker, a remark, an exercise's start or stop, a damage point
// or the marks of one), from the moment it was made until the server took it.
struct TnukJournalEntry
{
    quint64 ID = 0;  // order of making
    QString Command; // the request's command, "SetMarker"
    QString Request; // the request text, sent as it stands
    QString Caption; // what the user entered, in words, for the pages
    // The server it is for, as the settings name it: address and port are
    // what the settings keep from one run to the next.
    QString Address;
    int Port = 0;
    QDateTime Made;    // UTC
    bool Held = false; // not taken: waits for the user to send it again
    QString Reason;    // why it is held

    TwisItemType Kind() const;
};

// The entries waiting for the tracking server, kept in a small file of the
// user's so that closing the client loses none: a header line, then one JSON
// record per line, in the order the entries were made. Every change rewrites
// the file atomically (a temporary file renamed over it), readable by its
// owner only. Without a file (Open never called) the journal lives in memory.
class TnukEntryJournal
{
public:
    static constexpr int FormatVersion = 1;
    // The commands an entry may carry; a record of any other is refused.
    static bool IsEntryCommand(const QString &aCommand);

    // <per-user settings folder>/Velotra/<program>.journal
    static QString UserFilename();

    // Reads the file; a missing one is an empty journal. A file that is no
    // journal of this user's is moved aside; one with a damaged record is
    // moved aside too and its whole records are kept. Each finding adds a
    // line to aLog; none stops the start.
    void Open(const QString &aFilename, QStringList &aLog);
    const QString &Filename() const { return FFilename; }

    const std::vector<TnukJournalEntry> &Entries() const { return FEntries; }
    const TnukJournalEntry *Find(quint64 anID) const;
    // Gives the entry the next id and keeps it; returns the id.
    quint64 Add(TnukJournalEntry anEntry);
    void Remove(quint64 anID);
    void Hold(quint64 anID, const QString &aReason);
    // No longer held: sent again once its server answers.
    void Release(quint64 anID);

    // The last write failure, empty after a good write; the entries stay in
    // memory either way.
    const QString &WriteError() const { return FWriteError; }

    static QByteArray Serialize(const std::vector<TnukJournalEntry> &aEntries);

private:
    void Write();
    // Moves the file aside under a name that tells why; the new name.
    QString KeepAside(const QString &aWhy) const;

    QString FFilename;
    std::vector<TnukJournalEntry> FEntries;
    quint64 FNextID = 1;
    QString FWriteError;
};
