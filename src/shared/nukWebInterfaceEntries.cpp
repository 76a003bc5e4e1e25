// The data manager's entries: what the user made that carries its own time or
// place (markers, remarks, exercise starts and stops, damage points and their
// marks). Each is kept in the journal until its server took it, so closing
// the client loses none. They go out one at a time, in the order they were
// made, each to the server it was made for and only while that server is the
// selected one and answers. One that got no answer to any of its attempts is
// held for the user to send again or discard.

#include "nukCrashReport.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QTimer>

#include <algorithm>

void TnukWebInterfaceClient::OpenEntryJournal(const QString &aFilename)
{
    if (FShuttingDown)
        return;
    if (FEntrySent != 0) {
        // Opened at the start, before anything is sent; not in the middle.
        Log(1, QStringLiteral("Entry journal \"%1\" not opened: an entry is under way.")
                   .arg(aFilename));
        return;
    }
    // Entries made before the journal was opened are kept in it as well.
    std::vector<TnukJournalEntry> made = FJournal.Entries();
    QStringList findings;
    FJournal.Open(aFilename, findings);
    for (const QString &line : findings) {
        Log(1, line);
        nukCrashReport::ReportSilent(QStringLiteral("TnukWebInterfaceClient.OpenEntryJournal"),
                                     line);
    }
    for (TnukJournalEntry &entry : made)
        FJournal.Add(std::move(entry));
    LogJournalWrite();
    const auto waiting = std::count_if(FJournal.Entries().begin(), FJournal.Entries().end(),
                                       [](const auto &e) { return !e.Held; });
    if (waiting > 0)
        Log(1, QStringLiteral("%1 entr%2 from \"%3\" wait for the tracking server.")
                   .arg(waiting)
                   .arg(waiting == 1 ? QStringLiteral("y") : QStringLiteral("ies"))
                   .arg(aFilename));
    if (std::any_of(FJournal.Entries().begin(), FJournal.Entries().end(),
                    [](const auto &e) { return e.Held; }))
        SignalSubscribers(witHeldEntries, 0);
    PumpEntries();
}

void TnukWebInterfaceClient::AddEntry(const QString &aCommand, const QString &aRequest,
                                      const QString &aCaption)
{
    const TnukAvailableServer *server = TabletConfig()->SelectedServer();
    if (FShuttingDown)
        return;
    if (!server) {
        Log(1, aCaption + QStringLiteral(" not kept: no tracking server is chosen."));
        return;
    }
    TnukJournalEntry entry;
    entry.Command = aCommand;
    entry.Request = aRequest;
    entry.Caption = aCaption;
    entry.Address = server->IPAddress();
    entry.Port = server->PortNr();
    entry.Made = QDateTime::currentDateTimeUtc();
    FJournal.Add(std::move(entry));
    LogJournalWrite();
    PumpEntries();
}

void TnukWebInterfaceClient::PumpEntries()
{
    if (FShuttingDown || FEntrySent != 0 || FOnlineCounter <= 0)
        return;
    const TnukAvailableServer *server = TabletConfig()->SelectedServer();
    if (!server)
        return;
    for (const TnukJournalEntry &entry : FJournal.Entries()) {
        if (entry.Held || entry.Address != server->IPAddress() || entry.Port != server->PortNr())
            continue;
        TRequestOwner owner;
        const quint64 id = entry.ID;
        owner.OnEnd = [this, id](TRequestEnd anEnd, const QString &anError) {
            EntryEnded(id, anEnd, anError);
        };
        FEntryRequest = PostOwned(entry.Request, entry.Kind(), std::move(owner));
        if (!FEntryRequest.expired())
            FEntrySent = id;
        return;
    }
}

void TnukWebInterfaceClient::EntryEnded(quint64 anID, TRequestEnd anEnd, const QString &anError)
{
    if (FEntrySent == anID)
        FEntrySent = 0;
    switch (anEnd) {
    case TRequestEnd::Answered:
        // Also a refusal is the server's answer: it is shown with its reason
        // and not sent again by itself.
        FJournal.Remove(anID);
        break;
    case TRequestEnd::Failed:
        FJournal.Hold(anID, anError.isEmpty() ? QStringLiteral("no answer") : anError);
        SignalSubscribers(witHeldEntries, 0);
        break;
    case TRequestEnd::Withdrawn: break; // waits for its server again
    }
    LogJournalWrite();
    // The next one after the current event, so the result of this one is
    // applied and announced first.
    QTimer::singleShot(0, this, [this] { PumpEntries(); });
}

void TnukWebInterfaceClient::LogJournalWrite()
{
    const QString error = FJournal.WriteError();
    if (error == FJournalWriteError)
        return;
    FJournalWriteError = error;
    if (error.isEmpty())
        return;
    Log(1, error + QStringLiteral("; the entries are still sent while the client runs."));
    nukCrashReport::ReportSilent(QStringLiteral("TnukWebInterfaceClient.EntryJournal"), error);
}

std::vector<TnukHeldEntry> TnukWebInterfaceClient::HeldEntries() const
{
    std::vector<TnukHeldEntry> held;
    for (const TnukJournalEntry &entry : FJournal.Entries()) {
        if (entry.Held)
            held.push_back({entry.ID, entry.Kind(), entry.Caption, entry.Reason});
    }
    return held;
}

void TnukWebInterfaceClient::ResendEntries(const std::vector<quint64> &anIDs)
{
    bool changed = false;
    for (quint64 id : anIDs) {
        const TnukJournalEntry *entry = FJournal.Find(id);
        if (!entry || !entry->Held)
            continue;
        FJournal.Release(id);
        changed = true;
    }
    if (!changed)
        return;
    LogJournalWrite();
    SignalSubscribers(witHeldEntries, 0);
    PumpEntries();
}

void TnukWebInterfaceClient::DiscardEntries(const std::vector<quint64> &anIDs)
{
    bool changed = false;
    for (quint64 id : anIDs) {
        const TnukJournalEntry *entry = FJournal.Find(id);
        if (!entry || !entry->Held)
            continue;
        Log(1, entry->Caption + QStringLiteral(" discarded; it was not sent."));
        FJournal.Remove(id);
        changed = true;
    }
    if (!changed)
        return;
    LogJournalWrite();
    SignalSubscribers(witHeldEntries, 0);
}
