#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

#include "nukKeyIndex.h"

#include <cstdint>
#include <memory>
#include <vector>

// Tells the index of athletes by player id from the one by transponder id.
struct TnukPlayerIDKey;

// One athlete of the current preparation.
class TnukPlayer : public TnukIndexedItem<int, TnukPlayer>,
                   public TnukIndexedItem<int, TnukPlayer, TnukPlayerIDKey>
{
public:
    // The decoded image bytes as the server sent them; empty when none.
    const QByteArray &Picture() const { return FPicture; }
    void SetPicture(const QByteArray &value) { FPicture = value; }
    // Picture as an image. The bytes come from the server, so the decoder
    // runs under an allocation limit; a null image when they are no image.
    QImage PictureImage() const;

    const QString &Athletename() const { return FAthletename; }
    void SetAthletename(const QString &value) { FAthletename = value; }
    const QString &VestID() const { return FVestID; }
    void SetVestID(const QString &value) { FVestID = value; }
    int PlayerID() const { return FPlayerID; }
    void SetPlayerID(int value)
    {
        TnukIndexedItem<int, TnukPlayer, TnukPlayerIDKey>::ChangeKey(FPlayerID, value);
    }
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    int TpID() const { return FTpID; }
    void SetTpID(int value) { TnukIndexedItem<int, TnukPlayer>::ChangeKey(FTpID, value); }
    // Beats per minute; 0 when not set.
    int MaxHB() const { return FMaxHB; }
    void SetMaxHB(int value) { FMaxHB = value; }
    std::uint16_t AntennaID() const { return FAntennaID; }
    void SetAntennaID(std::uint16_t value) { FAntennaID = value; }
    // -1 not yet asked; 0 the server has none; 1 Picture holds it.
    int PictureExists() const { return FPictureExists; }
    void SetPictureExists(int value) { FPictureExists = value; }

    // Largest image the picture decoder allocates, in megabytes.
    static constexpr int kPictureAllocationLimitMB = 32;

private:
    QByteArray FPicture;
    QString FAthletename;
    QString FVestID;
    int FPlayerID = 0;
    bool FActive = false;
    int FTpID = 0;
    int FMaxHB = 0;
    std::uint16_t FAntennaID = 0;
    int FPictureExists = -1;
};

// The athletes of a preparation, keyed by transponder id.
class TnukPlayers
{
public:
    TnukPlayers() = default;
    TnukPlayers(const TnukPlayers &) = delete;
    TnukPlayers &operator=(const TnukPlayers &) = delete;

    // Empties the list; Received := false.
    void Clear();
    // Find-or-add by transponder id; 0 is a key like any other here.
    TnukPlayer *Add(int aTPID);
    int Count() const { return int(FPlayers.size()); }
    // nullptr outside the list.
    TnukPlayer *GetItem(int aIndex) const;
    TnukPlayer *Item(int aIndex) const { return GetItem(aIndex); }
    // First match; 0 yields nothing.
    TnukPlayer *PlayerByPlayerID(int aPlayerID) const;
    TnukPlayer *PlayerByTPid(int aTPID) const;
    // The maximum heart rate to use: the first matching athlete's when it is
    // above 30, else 200.
    int MaxHB(int aTPID) const;

    const std::vector<std::unique_ptr<TnukPlayer>> &Player() const { return FPlayers; }
    // The index by transponder id behind Add and the lookups.
    const TnukKeyIndex<int, TnukPlayer> &TpIDIndex() const { return FByTpID; }
    // The index by player id behind PlayerByPlayerID.
    const TnukKeyIndex<int, TnukPlayer, TnukPlayerIDKey> &PlayerIDIndex() const
    {
        return FByPlayerID;
    }

    bool Received() const { return FReceived; }
    void SetReceived(bool value) { FReceived = value; }
    int PreparationID() const { return FPreparationID; }
    // Another preparation makes the list incomplete (Received := false) but
    // keeps its players.
    void SetPreparationID(int value);
    // While set, no new players request is sent.
    bool Loading() const { return FLoading; }
    void SetLoading(bool value) { FLoading = value; }

private:
    std::vector<std::unique_ptr<TnukPlayer>> FPlayers;
    TnukKeyIndex<int, TnukPlayer> FByTpID{FPlayers, [](const TnukPlayer &p) { return p.TpID(); }};
    TnukKeyIndex<int, TnukPlayer, TnukPlayerIDKey> FByPlayerID{
        FPlayers, [](const TnukPlayer &p) { return p.PlayerID(); }};
    bool FReceived = false;
    int FPreparationID = 0;
    bool FLoading = false;
};
