/*
 * Keeps the athletes of a preparation in a vector that owns them, plus two key indexes over it,
 * one by transponder id and one by player id, which Clear and Add keep in step with the vector.
 * The lookups by either id go through these indexes. A player's picture bytes are decoded only on
 * request, under an allocation limit.
 */
#include "nukPlayers.h"

#include <QBuffer>
#include <QImageReader>

QImage TnukPlayer::PictureImage() const
{
    if (FPicture.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(FPicture);
    if (!buffer.open(QIODevice::ReadOnly))
        return QImage();
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kPictureAllocationLimitMB);
    return reader.read();
}

void TnukPlayers::Clear()
{
    // Both indexes are emptied before the vector frees the players, so neither is left pointing at
    // freed players.
    FByTpID.Cleared();
    FByPlayerID.Cleared();
    FPlayers.clear();
    FReceived = false;
}

TnukPlayer *TnukPlayers::Add(int aTPID)
{
    if (TnukPlayer *found = FByTpID.Find(aTPID))
        return found;
    auto player = std::make_unique<TnukPlayer>();
    player->SetTpID(aTPID);
    FPlayers.push_back(std::move(player));
    // The new player's player id is still 0 here, and PlayerByPlayerID never looks up 0.
    FByTpID.Added(FPlayers.back().get());
    FByPlayerID.Added(FPlayers.back().get());
    return FPlayers.back().get();
}

TnukPlayer *TnukPlayers::GetItem(int aIndex) const
{
    if (aIndex < 0 || size_t(aIndex) >= FPlayers.size())
        return nullptr;
    return FPlayers[size_t(aIndex)].get();
}

TnukPlayer *TnukPlayers::PlayerByPlayerID(int aPlayerID) const
{
    if (aPlayerID == 0)
        return nullptr;
    return FByPlayerID.Find(aPlayerID);
}

TnukPlayer *TnukPlayers::PlayerByTPid(int aTPID) const
{
    if (aTPID == 0)
        return nullptr;
    return FByTpID.Find(aTPID);
}

int TnukPlayers::MaxHB(int aTPID) const
{
    // A maximum of 30 or less counts as not set.
    if (const TnukPlayer *player = FByTpID.Find(aTPID))
        return player->MaxHB() > 30 ? player->MaxHB() : 200;
    return 200;
}

void TnukPlayers::SetPreparationID(int value)
{
    if (value == FPreparationID)
        return;
    FPreparationID = value;
    FReceived = false;
}
