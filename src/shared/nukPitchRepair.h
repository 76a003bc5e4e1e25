#pragma once

#include "nukDateTime.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class TJsonNode;

// A compact JSON text writer that keeps members in the order they are
// written and never follows the locale: non-integral numbers in general
// format with up to 15 significant digits and a "." separator.
class TnukJsonTextWriter
{
public:
    void WriteStartObject();
    void WriteEndObject();
    void WriteStartArray();
    void WriteEndArray();
    void WritePropertyName(const QString &name);
    void WriteValue(int value);
    void WriteValue(qint64 value);
    void WriteValue(double value);
    void WriteValue(const QString &value);

    const QString &Text() const { return FText; }

private:
    void beforeValue();

    QString FText;
    // One entry per open container: whether it holds a value already.
    std::vector<bool> FHasValue;
    bool FAfterName = false;
};

// "%.15g" without the locale.
QString JsonFloatText(double value);

class TnukPitchRepairEvent
{
public:
    int EventID() const { return FEventID; }
    void SetEventID(int value) { FEventID = value; }
    int TimeStampMS() const { return FTimeStampMS; }
    void SetTimeStampMS(int value) { FTimeStampMS = value; }
    int PartID() const { return FPartID; }
    void SetPartID(int value) { FPartID = value; }
    int PosXmm() const { return FPosXmm; }
    void SetPosXmm(int value) { FPosXmm = value; }
    int PosYmm() const { return FPosYmm; }
    void SetPosYmm(int value) { FPosYmm = value; }
    const QString &EventName() const { return FEventName; }
    void SetEventName(const QString &value) { FEventName = value; }
    int EventTypeID() const { return FEventTypeID; }
    void SetEventTypeID(int value) { FEventTypeID = value; }
    bool Repaired() const { return FRepaired; }
    void SetRepaired(bool value) { FRepaired = value; }
    bool ActualDamage() const { return FActualDamage; }
    void SetActualDamage(bool value) { FActualDamage = value; }
    bool Handled() const { return FHandled; }
    void SetHandled(bool value) { FHandled = value; }

private:
    int FEventID = 0;
    int FTimeStampMS = 0;
    int FPartID = 0;
    int FPosXmm = 0;
    int FPosYmm = 0;
    QString FEventName;
    int FEventTypeID = 0;
    bool FRepaired = false;
    bool FActualDamage = false;
    bool FHandled = false;
};

// Damage events on the pitch. Positions are held in millimetres and
// exchanged in metres.
class TnukPitchRepairEvents
{
public:
    TnukPitchRepairEvents() = default;
    TnukPitchRepairEvents(const TnukPitchRepairEvents &) = delete;
    TnukPitchRepairEvents &operator=(const TnukPitchRepairEvents &) = delete;

    // 0 read; 1 no JSON; 2 error reply ("Code"); 3 no "items" array; 4 a bad
    // element (the events before it stay). Results 1 to 3 keep the previous
    // events. LastID is always the largest id held afterwards.
    int ParseJSON(const QString &aText);
    QString ToJSON() const;
    // Writes "total" and "items" into an object the caller has opened.
    void WriteJSON(TnukJsonTextWriter &aWriter) const;

    // nullptr for id 0 or when no event has it.
    TnukPitchRepairEvent *EventByID(int anEventID) const;
    // anID 0 takes the next free id (LastID + 1); nullptr, and nothing
    // added, when LastID is already the largest int.
    TnukPitchRepairEvent *NewItem(int anID);

    // Applies the tracking server's answer to an added event ("saved",
    // "eventId", "eventName", positions in millimetres and the three flags).
    // A reply that lacks a flag or holds a value that does not convert adds
    // nothing, counts as not saved and sets LastError; returns false then.
    bool ReadAddPitchEventReply(const TJsonNode &aValue);

    const std::vector<std::unique_ptr<TnukPitchRepairEvent>> &Items() const { return FItems; }
    int Count() const { return int(FItems.size()); }
    // Empties the list; LastID := 0.
    void Clear();

    bool DataReceived() const { return FDataReceived; }
    void SetDataReceived(bool value) { FDataReceived = value; }
    int LastID() const { return FLastID; }
    void SetLastID(int value) { FLastID = value; }
    bool LastPostSaved() const { return FLastPostSaved; }
    void SetLastPostSaved(bool value) { FLastPostSaved = value; }
    const QString &LastError() const { return FLastError; }
    void SetLastError(const QString &value) { FLastError = value; }

private:
    void recomputeLastID();

    std::vector<std::unique_ptr<TnukPitchRepairEvent>> FItems;
    bool FDataReceived = false;
    int FLastID = 0;
    bool FLastPostSaved = false;
    QString FLastError;
};

class TnukPitchRepairHeatmapIntensity
{
public:
    // Lower-left corner of a 1 m square.
    int XinMM() const { return FXinMM; }
    void SetXinMM(int value) { FXinMM = value; }
    int YinMM() const { return FYinMM; }
    void SetYinMM(int value) { FYinMM = value; }
    double Intensity() const { return FIntensity; }
    void SetIntensity(double value) { FIntensity = value; }

private:
    int FXinMM = 0;
    int FYinMM = 0;
    double FIntensity = 0;
};

using TnukPitchRepairHeatmapSquares = std::vector<std::unique_ptr<TnukPitchRepairHeatmapIntensity>>;

// A heatmap reply read apart from the heatmap it is meant for, so that the
// reading can run where the reply was parsed (a pool thread) while the
// heatmap only takes it over (TnukPitchRepairHeatmap::TakeReading). Once taken
// over it holds the squares the heatmap gave up, to be freed with it.
class TnukPitchRepairHeatmapReading
{
public:
    // The reader's result code (see TnukPitchRepairHeatmap::ParseJSON).
    int Result() const { return FResult; }
    const QString &Error() const { return FError; }
    // The squares read: all of them for result 0, those before the failure
    // for 4; nothing without a "blocks" array.
    const TnukPitchRepairHeatmapSquares &Squares() const { return FSquares; }
    bool BlocksFound() const { return FBlocksFound; }
    // Field size and part, when they were read.
    bool SizesRead() const { return FSizesRead; }
    int FieldSizeXmm() const { return FFieldSizeXmm; }
    int FieldSizeYmm() const { return FFieldSizeYmm; }
    int PartID() const { return FPartID; }
    // The revision the heatmap has once it has taken this reading over.
    std::uint64_t Revision() const { return FRevision; }

private:
    friend class TnukPitchRepairHeatmap;

    int FResult = 0;
    QString FError;
    bool FBlocksFound = false;
    bool FSizesRead = false;
    int FFieldSizeXmm = 0;
    int FFieldSizeYmm = 0;
    int FPartID = 0;
    std::uint64_t FRevision = 0;
    TnukPitchRepairHeatmapSquares FSquares;
};

class TnukPitchRepairHeatmap
{
public:
    TnukPitchRepairHeatmap();
    TnukPitchRepairHeatmap(const TnukPitchRepairHeatmap &) = delete;
    TnukPitchRepairHeatmap &operator=(const TnukPitchRepairHeatmap &) = delete;

    // Result codes as for the events, 3 meaning no "blocks" array. The list is
    // emptied once "blocks" is found; DataReceived is false until a read
    // succeeds.
    int ParseJSON(const QString &aText);
    // The reading of ParseJSON for a reply parsed already, made apart from any
    // heatmap: safe on any thread. "No JSON" (1) is the parser's to tell.
    static TnukPitchRepairHeatmapReading Read(const TJsonNode &aRoot);
    // Takes a reading over as ParseJSON would have read the reply in place and
    // returns its result. Costs a swap: the squares replaced go into aReading.
    int TakeReading(TnukPitchRepairHeatmapReading &aReading);
    // How many squares a reading of aRoot holds, for reserving their memory.
    static qsizetype SquaresIn(const TJsonNode &aRoot);
    // The memory one square takes in the list, roughly.
    static constexpr qint64 kBytesPerSquare = 48;
    QString ToJSON() const;
    void WriteJSON(TnukJsonTextWriter &aWriter) const;

    const TnukPitchRepairHeatmapSquares &Heatmap() const { return FHeatmap; }
    int Count() const { return int(FHeatmap.size()); }
    TnukPitchRepairHeatmapIntensity *Add(int aXinMM, int aYinMM, double anIntensity);
    // Empties the squares, which are then no received heatmap; the field
    // size and part stay.
    void Clear();

    int FieldSizeXmm() const { return FFieldSizeXmm; }
    void SetFieldSizeXmm(int value);
    int FieldSizeYmm() const { return FFieldSizeYmm; }
    void SetFieldSizeYmm(int value);
    int PartID() const { return FPartID; }
    void SetPartID(int value) { FPartID = value; }
    bool DataReceived() const { return FDataReceived; }
    void SetDataReceived(bool value) { FDataReceived = value; }
    const QString &LastError() const { return FLastError; }
    void SetLastError(const QString &value) { FLastError = value; }

    // Changes with every change of the squares or of the field size, and is
    // never the same for two heatmaps (a reading made on another thread
    // brings its own): what was made of a heatmap (its grid) tells by it
    // whether it still shows the heatmap as it is. Squares changed through
    // the pointers of Heatmap() do not count.
    std::uint64_t Revision() const { return FRevision; }

private:
    int FFieldSizeXmm = 105000;
    int FFieldSizeYmm = 68000;
    int FPartID = 0;
    TnukPitchRepairHeatmapSquares FHeatmap;
    bool FDataReceived = false;
    QString FLastError;
    std::uint64_t FRevision = 0;
};

class TnukPitchRepairLiveStream
{
public:
    bool IsLive() const { return FIsLive; }
    void SetIsLive(bool value) { FIsLive = value; }
    // The match's data set id in the cloud service.
    const QString &DataSetID() const { return FID; }
    void SetDataSetID(const QString &value) { FID = value; }
    const QString &HomeTeam() const { return FHomeTeam; }
    void SetHomeTeam(const QString &value) { FHomeTeam = value; }
    const QString &AwayTeam() const { return FAwayTeam; }
    void SetAwayTeam(const QString &value) { FAwayTeam = value; }
    // Kick-off in UTC (not local time, unlike the system's other date-times).
    TDateTime KickOffDate() const { return FKickOffDate; }
    void SetKickOffDate(TDateTime value) { FKickOffDate = value; }

private:
    bool FIsLive = false;
    QString FID;
    QString FHomeTeam;
    QString FAwayTeam;
    TDateTime FKickOffDate = 0;
};

class TnukPitchRepairLiveStreams
{
public:
    TnukPitchRepairLiveStreams() = default;
    TnukPitchRepairLiveStreams(const TnukPitchRepairLiveStreams &) = delete;
    TnukPitchRepairLiveStreams &operator=(const TnukPitchRepairLiveStreams &) = delete;

    // The list is emptied first. 0 at least one stream read; 1 no JSON
    // (LastError empty); 2 no "items" array (LastError the reply's "error")
    // or an empty one (LastError empty); 4 not an object or a bad element
    // (the streams before it stay), with LastError.
    int ParseJSON(const QString &aText);
    // Newest kick-off first.
    void Sort();

    const std::vector<std::unique_ptr<TnukPitchRepairLiveStream>> &LiveStreams() const
    {
        return FLiveStreams;
    }
    int Count() const { return int(FLiveStreams.size()); }
    void Clear() { FLiveStreams.clear(); }
    const QString &LastError() const { return FLastError; }
    void SetLastError(const QString &value) { FLastError = value; }

private:
    std::vector<std::unique_ptr<TnukPitchRepairLiveStream>> FLiveStreams;
    QString FLastError;
};
