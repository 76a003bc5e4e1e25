#pragma once

#include "nukStateObject.h"

#include <QString>

// A new GUID text in the registry form: 38 characters, upper-case hexadecimal
// in groups of 8, 4, 4, 4 and 12, in braces.
QString NewGUIDText();

// One configured tracking server. Its GUID ties it to a settings-grid row or a
// server-box entry while the program runs and is never saved, so every load
// gives every entry a new one.
class TnukAvailableServer
{
public:
    // A fresh GUID, Configured true, everything else empty, 0, false or stkUnknown.
    TnukAvailableServer();

    bool IsDefault() const { return FIsDefault; }
    void SetIsDefault(bool aValue) { FIsDefault = aValue; }
    const QString &IPAddress() const { return FIPAddress; }
    void SetIPAddress(const QString &aValue) { FIPAddress = aValue; }
    const QString &ServerName() const { return FServerName; }
    void SetServerName(const QString &aValue) { FServerName = aValue; }
    const QString &GUID() const { return FGUID; }
    void SetGUID(const QString &aValue) { FGUID = aValue; }
    // Last known state, kept up to date by the server box's pings.
    TnukStateKind State() const { return FState; }
    void SetState(TnukStateKind aValue) { FState = aValue; }
    // The text that goes with the state; the server box's hint.
    const QString &Reason() const { return FReason; }
    void SetReason(const QString &aValue) { FReason = aValue; }
    bool Recording() const { return FRecording; }
    void SetRecording(bool aValue) { FRecording = aValue; }
    int PortNr() const { return FPortNr; }
    void SetPortNr(int aValue) { FPortNr = aValue; }
    // Still present in the list being edited (ServersClear, ServerRemove).
    bool Configured() const { return FConfigured; }
    void SetConfigured(bool aValue) { FConfigured = aValue; }

private:
    bool FIsDefault = false;
    QString FIPAddress;
    QString FServerName;
    QString FGUID;
    TnukStateKind FState = stkUnknown;
    QString FReason;
    bool FRecording = false;
    int FPortNr = 0;
    bool FConfigured = true;
};
