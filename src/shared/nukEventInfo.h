/*
 * Plain value classes for recording events, speed and heart-rate samples, exercise names, prepared
 * exercises and preparations, each paired with a container that owns them. The containers give out
 * raw pointers into their vectors by index. They cannot be copied, because their items are
 * unique_ptr and the keyed containers hold an index bound to their own vector. The Loading and
 * Received flags are only stored here; callers set and read them around a server reply.
 * TnukSpeedAndHeartbeatInfo alone tracks changes, through its Modified flag.
 */
#pragma once

#include "nukKeyIndex.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

// Kinds of recording events. The texts are the server's "Type" values and are
// compared exactly; any other text is evtNone.
enum TnukEventTypes : std::uint8_t {
    // Value 0, with the empty text at index 0 of EventTypeTexts.
    evtNone,
    evtMarker,
    evtStartGame,
    evtStartExercise,
    evtEndGame,
    evtEndExercise,
};

// Indexed by the enum value, so a new event kind needs its text at the same position and a larger
// array size.
inline constexpr std::array<const char *, 6> EventTypeTexts{
    "", "Marker", "GameBegin", "ExerciseBegin", "GameEnd", "ExerciseEnd"};

QString EventTypeToText(TnukEventTypes type);
TnukEventTypes EventTypeFromText(const QString &text);

// One event of a recording; its setters store values as given, without checks or change tracking.
class TnukEventData
{
public:
    TnukEventTypes EventType() const { return FEventType; }
    void SetEventType(TnukEventTypes value) { FEventType = value; }
    int EndTimeMS() const { return FEndTimeMS; }
    void SetEndTimeMS(int value) { FEndTimeMS = value; }
    int ID() const { return FID; }
    void SetID(int value) { FID = value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }
    // Milliseconds of the recording; the sort key.
    int BeginTimeMS() const { return FBeginTimeMS; }
    void SetBeginTimeMS(int value) { FBeginTimeMS = value; }
    const QString &GUID() const { return FGUID; }
    void SetGUID(const QString &value) { FGUID = value; }
    // Image number of the marker's symbol.
    int Symbol() const { return FSymbol; }
    void SetSymbol(int value) { FSymbol = value; }

private:
    TnukEventTypes FEventType = evtNone;
    // Stored beside BeginTimeMS; SortOnTime and EventOnTimestamp look only at the begin time.
    int FEndTimeMS = 0;
    int FID = 0;
    QString FDescription;
    int FBeginTimeMS = 0;
    QString FGUID;
    int FSymbol = 0;
};

class TnukEventInfo
{
public:
    // Copying is deleted because the events are owned through unique_ptr.
    TnukEventInfo() = default;
    TnukEventInfo(const TnukEventInfo &) = delete;
    TnukEventInfo &operator=(const TnukEventInfo &) = delete;

    void DataClear();
    TnukEventData *DataAdd();
    // The count is narrowed to int to match the int indexes of GetData.
    int DataCount() const { return int(FEvents.size()); }
    // Throws std::out_of_range outside the list.
    TnukEventData *GetData(int aIndex) const;
    // Same lookup as GetData, under a second name.
    TnukEventData *Data(int aIndex) const { return GetData(aIndex); }

    // Returns nullptr when no event begins at exactly that time.
    TnukEventData *EventOnTimestamp(int aTimestamp) const;
    // Moves only the first event with that GUID and does not re-sort.
    void ChangeEventTimestamp(const QString &aGUID, int aTimeStampMS);
    void SortOnTime();

    // Read-only access to the owning vector in its current order: insertion order, or time order
    // after SortOnTime.
    const std::vector<std::unique_ptr<TnukEventData>> &EventData() const { return FEvents; }

    // Set by the client while a reply rebuilds the list.
    bool Loading() const { return FLoading; }
    void SetLoading(bool value) { FLoading = value; }

private:
    std::vector<std::unique_ptr<TnukEventData>> FEvents;
    bool FLoading = false;
};

// One sample; speed and heart rate are doubles, while the time stamp is whole milliseconds.
class TnukSpeedAndHeartbeatData
{
public:
    double Heartbeat() const { return FHeartbeat; }
    void SetHeartbeat(double value) { FHeartbeat = value; }
    int TimeStampInMS() const { return FTimeStampInMS; }
    void SetTimeStampInMS(int value) { FTimeStampInMS = value; }
    double Speed() const { return FSpeed; }
    void SetSpeed(double value) { FSpeed = value; }

private:
    double FHeartbeat = 0;
    int FTimeStampInMS = 0;
    double FSpeed = 0;
};

// The speed and heart-rate samples of one transponder over a time window. The
// window, the transponder and the maxima mark the object as modified when they
// change, which makes the client ask for the samples again.
class TnukSpeedAndHeartbeatInfo
{
public:
    TnukSpeedAndHeartbeatInfo() = default;
    TnukSpeedAndHeartbeatInfo(const TnukSpeedAndHeartbeatInfo &) = delete;
    TnukSpeedAndHeartbeatInfo &operator=(const TnukSpeedAndHeartbeatInfo &) = delete;

    // Frees the samples only; window, maxima and Modified stay.
    void DataClear();
    // Builds the sample from the three values and returns a pointer that lasts until DataClear.
    TnukSpeedAndHeartbeatData *DataAdd(int aTimeStampMS, double aSpeed, double aHeartbeat);
    int DataCount() const { return int(FSpeedAndHeartbeat.size()); }
    // Throws std::out_of_range outside the list.
    TnukSpeedAndHeartbeatData *GetData(int aIndex) const;
    TnukSpeedAndHeartbeatData *Data(int aIndex) const { return GetData(aIndex); }

    int TransponderID() const { return FTransponderID; }
    void SetTransponderID(int value);
    int EndTimeMS() const { return FEndTimeMS; }
    void SetEndTimeMS(int value);
    int BeginTimeMS() const { return FBeginTimeMS; }
    void SetBeginTimeMS(int value);
    bool Modified() const { return FModified; }
    // The only way to lower the flag after a setter raised it.
    void SetModified(bool value) { FModified = value; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool value) { FLoading = value; }
    int MaxHeartbeat() const { return FMaxHeartbeat; }
    // An int, while each sample's heart rate is a double.
    void SetMaxHeartbeat(int value);
    double MaxSpeed() const { return FMaxSpeed; }
    // Exact comparison; a NaN always counts as a change.
    void SetMaxSpeed(double value);

private:
    // Samples stay in the order DataAdd appended them; nothing here sorts them.
    std::vector<std::unique_ptr<TnukSpeedAndHeartbeatData>> FSpeedAndHeartbeat;
    int FTransponderID = 0;
    int FEndTimeMS = 0;
    int FBeginTimeMS = 0;
    // False for a new object, so the first change of window, transponder or maxima makes it true.
    bool FModified = false;
    bool FLoading = false;
    int FMaxHeartbeat = 0;
    double FMaxSpeed = 0;
};

// Built in one step with all three values; the setters change them separately afterwards.
class TnukExerciseName
{
public:
    TnukExerciseName(int aExrID, const QString &aDescription, const QString &aGUID)
        : FExrID(aExrID)
        , FDescription(aDescription)
        , FGUID(aGUID)
    {}

    int ExrID() const { return FExrID; }
    void SetExrID(int value) { FExrID = value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }
    const QString &GUID() const { return FGUID; }
    void SetGUID(const QString &value) { FGUID = value; }

private:
    int FExrID = 0;
    QString FDescription;
    QString FGUID;
};

// The list of exercise names and the data set whose GUIDs they carry.
class TnukExerciseNames
{
public:
    TnukExerciseNames() = default;
    TnukExerciseNames(const TnukExerciseNames &) = delete;
    TnukExerciseNames &operator=(const TnukExerciseNames &) = delete;

    void Clear();
    // Always appends; names are not keyed.
    void Add(int aExrID, const QString &aDescription, const QString &aGUID);
    int Count() const { return int(FExerciseNames.size()); }
    // Throws std::out_of_range outside the list.
    TnukExerciseName *GetExerciseName(int aIndex) const;
    TnukExerciseName *Item(int aIndex) const { return GetExerciseName(aIndex); }
    // Read-only access to the owning vector, in the order Add appended.
    const std::vector<std::unique_ptr<TnukExerciseName>> &Items() const { return FExerciseNames; }

    // Only stored here; Clear resets it to false.
    bool Received() const { return FReceived; }
    void SetReceived(bool value) { FReceived = value; }
    const QString &DatasetGUID() const { return FDatasetGUID; }
    // The names outlive a change of data set, their GUIDs do not. An empty
    // text is ignored.
    void SetDatasetGUID(const QString &value);

private:
    std::vector<std::unique_ptr<TnukExerciseName>> FExerciseNames;
    bool FReceived = false;
    // Empty until a non-empty GUID is set; only Clear empties it again.
    QString FDatasetGUID;
};

// The ExnID is fixed by the constructor and has no setter, so its key in the index cannot change
// after Add.
class TnukPreparedExercise : public TnukIndexedItem<int, TnukPreparedExercise>
{
public:
    explicit TnukPreparedExercise(int aExnID)
        : FExnID(aExnID)
    {}

    int Order() const { return FOrder; }
    void SetOrder(int value) { FOrder = value; }
    // 0 or less: an exercise without parts.
    int Parts() const { return FParts; }
    void SetParts(int value) { FParts = value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }
    int ExnID() const { return FExnID; }

private:
    int FOrder = 0;
    int FParts = 0;
    QString FDescription;
    int FExnID = 0;
};

// Prepared exercises in the order added, with one entry per ExnID.
class TnukPreparedExerciseInfo
{
public:
    TnukPreparedExerciseInfo() = default;
    TnukPreparedExerciseInfo(const TnukPreparedExerciseInfo &) = delete;
    TnukPreparedExerciseInfo &operator=(const TnukPreparedExerciseInfo &) = delete;

    void Clear();
    // Find-or-add by ExnID.
    TnukPreparedExercise *Add(int aExnID);
    int Count() const { return int(FPreparedExercises.size()); }
    // Throws std::out_of_range outside the list.
    TnukPreparedExercise *GetItem(int aIndex) const;
    TnukPreparedExercise *Item(int aIndex) const { return GetItem(aIndex); }

    bool Received() const { return FReceived; }
    void SetReceived(bool value) { FReceived = value; }

private:
    std::vector<std::unique_ptr<TnukPreparedExercise>> FPreparedExercises;
    // Declared after the vector, so the vector is built before the index that takes a reference to
    // it and is destroyed after it.
    TnukKeyIndex<int, TnukPreparedExercise> FByExnID{
        FPreparedExercises, [](const TnukPreparedExercise &e) { return e.ExnID(); }};
    bool FReceived = false;
};

// Unlike ExnID, the ID has a setter, and it goes through the base's ChangeKey rather than
// assigning FID directly.
class TnukPreparation : public TnukIndexedItem<int, TnukPreparation>
{
public:
    const QString &PitchName() const { return FPitchName; }
    void SetPitchName(const QString &value) { FPitchName = value; }
    int ID() const { return FID; }
    void SetID(int value) { ChangeKey(FID, value); }
    int PitchID() const { return FPitchID; }
    void SetPitchID(int value) { FPitchID = value; }
    const QString &Description() const { return FDescription; }
    void SetDescription(const QString &value) { FDescription = value; }

private:
    QString FPitchName;
    int FID = 0;
    int FPitchID = 0;
    QString FDescription;
};

// Preparations in the order added, with one entry per ID.
class TnukPreparationInfo
{
public:
    TnukPreparationInfo() = default;
    TnukPreparationInfo(const TnukPreparationInfo &) = delete;
    TnukPreparationInfo &operator=(const TnukPreparationInfo &) = delete;

    void Clear();
    // Find-or-add by ID.
    TnukPreparation *Add(int aID);
    int Count() const { return int(FPreparations.size()); }
    // Throws std::out_of_range outside the list.
    TnukPreparation *GetData(int aIndex) const;
    TnukPreparation *Data(int aIndex) const { return GetData(aIndex); }

    bool Received() const { return FReceived; }
    void SetReceived(bool value) { FReceived = value; }
    bool Loading() const { return FLoading; }
    void SetLoading(bool value) { FLoading = value; }

private:
    std::vector<std::unique_ptr<TnukPreparation>> FPreparations;
    // Declared after the vector for the same construction and destruction order as the
    // prepared-exercise index.
    TnukKeyIndex<int, TnukPreparation> FByID{FPreparations,
                                             [](const TnukPreparation &p) { return p.ID(); }};
    bool FReceived = false;
    bool FLoading = false;
};
