/*
 * Holds the lists behind a recording's events, one transponder's speed and heart-rate samples, the
 * exercise names, the prepared exercises and the preparations. Each container owns its items
 * through unique_ptr in a vector and hands out raw pointers, which stay valid until the container
 * is cleared or destroyed. Index access goes through ListItemAt. The prepared-exercise and
 * preparation lists also keep a key index beside the vector, so their Add finds an existing item
 * before appending a new one, and their Clear empties the index together with the vector.
 */
#include "nukEventInfo.h"

#include "nukUtils.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

// A value past the table, such as 6 for a table of six texts, gives the same empty text as
// evtNone.
QString EventTypeToText(TnukEventTypes type)
{
    if (size_t(type) >= EventTypeTexts.size())
        return QString();
    return QString::fromLatin1(EventTypeTexts[size_t(type)]);
}

// Starts at 1, so "" and any unknown or differently cased text give evtNone; "Marker" gives
// evtMarker and "marker" gives evtNone.
TnukEventTypes EventTypeFromText(const QString &text)
{
    // The empty text of evtNone must not match an empty "Type".
    for (size_t i = 1; i < EventTypeTexts.size(); ++i) {
        if (text == QLatin1String(EventTypeTexts[i]))
            return TnukEventTypes(i);
    }
    return evtNone;
}

// --- TnukEventInfo

void TnukEventInfo::DataClear()
{
    FEvents.clear();
}

TnukEventData *TnukEventInfo::DataAdd()
{
    // The unique_ptr keeps the event at one address, so the returned pointer survives later
    // appends that move the vector; it dies with DataClear.
    FEvents.push_back(std::make_unique<TnukEventData>());
    return FEvents.back().get();
}

TnukEventData *TnukEventInfo::GetData(int aIndex) const
{
    return ListItemAt(FEvents, aIndex, "TnukEventInfo");
}

// Linear scan for an exact match on the begin time; with several matches the first in list order
// wins, and nullptr means none.
TnukEventData *TnukEventInfo::EventOnTimestamp(int aTimestamp) const
{
    for (const auto &event : FEvents) {
        if (event->BeginTimeMS() == aTimestamp)
            return event.get();
    }
    return nullptr;
}

// An unknown GUID leaves every event unchanged; a moved event stays at its place in the list until
// SortOnTime runs.
void TnukEventInfo::ChangeEventTimestamp(const QString &aGUID, int aTimeStampMS)
{
    for (const auto &event : FEvents) {
        if (event->GUID() == aGUID) {
            event->SetBeginTimeMS(aTimeStampMS);
            return;
        }
    }
}

// std::sort is not stable, so events with equal begin times may come out in any order.
void TnukEventInfo::SortOnTime()
{
    // Compared with "<": subtracting two times could overflow.
    std::sort(FEvents.begin(), FEvents.end(),
              [](const auto &a, const auto &b) { return a->BeginTimeMS() < b->BeginTimeMS(); });
}

// --- TnukSpeedAndHeartbeatInfo

void TnukSpeedAndHeartbeatInfo::DataClear()
{
    FSpeedAndHeartbeat.clear();
}

// Only appends: the window, the maxima and the Modified flag are left as they are.
TnukSpeedAndHeartbeatData *TnukSpeedAndHeartbeatInfo::DataAdd(int aTimeStampMS, double aSpeed,
                                                              double aHeartbeat)
{
    auto sample = std::make_unique<TnukSpeedAndHeartbeatData>();
    sample->SetTimeStampInMS(aTimeStampMS);
    sample->SetSpeed(aSpeed);
    sample->SetHeartbeat(aHeartbeat);
    FSpeedAndHeartbeat.push_back(std::move(sample));
    return FSpeedAndHeartbeat.back().get();
}

TnukSpeedAndHeartbeatData *TnukSpeedAndHeartbeatInfo::GetData(int aIndex) const
{
    return ListItemAt(FSpeedAndHeartbeat, aIndex, "TnukSpeedAndHeartbeatInfo");
}

// Like the other window and maximum setters, it raises Modified only when the value differs;
// setting the same value twice raises it once, and nothing here lowers it again.
void TnukSpeedAndHeartbeatInfo::SetTransponderID(int value)
{
    if (value != FTransponderID) {
        FTransponderID = value;
        FModified = true;
    }
}

void TnukSpeedAndHeartbeatInfo::SetEndTimeMS(int value)
{
    if (value != FEndTimeMS) {
        FEndTimeMS = value;
        FModified = true;
    }
}

void TnukSpeedAndHeartbeatInfo::SetBeginTimeMS(int value)
{
    if (value != FBeginTimeMS) {
        FBeginTimeMS = value;
        FModified = true;
    }
}

void TnukSpeedAndHeartbeatInfo::SetMaxHeartbeat(int value)
{
    if (value != FMaxHeartbeat) {
        FMaxHeartbeat = value;
        FModified = true;
    }
}

void TnukSpeedAndHeartbeatInfo::SetMaxSpeed(double value)
{
    // "!(a == b)" so that a NaN on either side counts as a change.
    if (!(value == FMaxSpeed)) {
        FMaxSpeed = value;
        FModified = true;
    }
}

// --- TnukExerciseNames

void TnukExerciseNames::Clear()
{
    // Written directly: the setter ignores an empty text.
    FDatasetGUID.clear();
    // Received goes back to false as well, so the names count as not fetched.
    FExerciseNames.clear();
    FReceived = false;
}

void TnukExerciseNames::Add(int aExrID, const QString &aDescription, const QString &aGUID)
{
    FExerciseNames.push_back(std::make_unique<TnukExerciseName>(aExrID, aDescription, aGUID));
}

TnukExerciseName *TnukExerciseNames::GetExerciseName(int aIndex) const
{
    return ListItemAt(FExerciseNames, aIndex, "TnukExerciseNames");
}

// For a new, non-empty GUID, every name keeps its ID and description but loses its GUID, because
// the GUIDs belong to the old data set.
void TnukExerciseNames::SetDatasetGUID(const QString &value)
{
    if (value.isEmpty() || value == FDatasetGUID)
        return;
    FDatasetGUID = value;
    for (const auto &name : FExerciseNames)
        name->SetGUID(QString());
}

// --- TnukPreparedExerciseInfo

void TnukPreparedExerciseInfo::Clear()
{
    // The index is emptied first, while the items it was given still exist.
    FByExnID.Cleared();
    FPreparedExercises.clear();
    FReceived = false;
}

// An ExnID already present returns the existing exercise unchanged and adds nothing.
TnukPreparedExercise *TnukPreparedExerciseInfo::Add(int aExnID)
{
    if (TnukPreparedExercise *found = FByExnID.Find(aExnID))
        return found;
    FPreparedExercises.push_back(std::make_unique<TnukPreparedExercise>(aExnID));
    // Registered only after the vector owns the exercise, so the index gets the pointer that lives
    // on.
    FByExnID.Added(FPreparedExercises.back().get());
    return FPreparedExercises.back().get();
}

TnukPreparedExercise *TnukPreparedExerciseInfo::GetItem(int aIndex) const
{
    return ListItemAt(FPreparedExercises, aIndex, "TnukPreparedExerciseInfo");
}

// --- TnukPreparationInfo

void TnukPreparationInfo::Clear()
{
    FByID.Cleared();
    FPreparations.clear();
    FReceived = false;
}

// An ID already present returns the existing preparation; the ID is set before registration so the
// index sees the item under its key.
TnukPreparation *TnukPreparationInfo::Add(int aID)
{
    if (TnukPreparation *found = FByID.Find(aID))
        return found;
    auto preparation = std::make_unique<TnukPreparation>();
    preparation->SetID(aID);
    FPreparations.push_back(std::move(preparation));
    FByID.Added(FPreparations.back().get());
    return FPreparations.back().get();
}

TnukPreparation *TnukPreparationInfo::GetData(int aIndex) const
{
    return ListItemAt(FPreparations, aIndex, "TnukPreparationInfo");
}
