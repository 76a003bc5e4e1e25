/*
 * Holds a recording's exercises, each exercise's parts and each part's per-athlete values, all
 * owned by unique_ptr vectors with key indexes kept beside them. Every add first pushes the item
 * and then tells the index, and every clear empties the index before the vector frees the items it
 * points at. Parts are found across the data set by ExercisePartID, which is split into an
 * exercise id and a part id. A part's setters mark it Modified and DataChanged for the displays,
 * and its player-data version moves on with each change to its athlete list. Setting another
 * recording date or data-set GUID empties the whole data set.
 */
#include "nukDataSetInfo.h"

#include "nukUtils.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

namespace {

// Values this close to zero count as "the athlete has no value".
constexpr double kNoValue = 0.0001;

} // namespace

// --- TnukExercisePartData

namespace {

// Shared by every part, so that a part made anew never repeats the version a
// display saw of the part it replaces. Parts are changed on the main thread.
quint64 NextPlayerDataVersion()
{
    // One counter for all parts, starting at 0, so the first version handed out is 1 and no two
    // calls ever return the same value.
    static quint64 version = 0;
    return ++version;
}

} // namespace

TnukExercisePartData::TnukExercisePartData(int aExerciseID)
    : FExerciseID(aExerciseID)
    , FPlayerDataVersion(NextPlayerDataVersion())
{}

TnukExercisePartData::~TnukExercisePartData() = default;

TnukExercisePlayerData *TnukExercisePartData::PlayerDataAdd()
{
    // The new entry carries this part's ExercisePartID; its transponder id is still 0 when the
    // index is told of it.
    FPlayersData.push_back(std::make_unique<TnukExercisePlayerData>(ExercisePartID()));
    FPlayerDataByTpID.Added(FPlayersData.back().get());
    // A fresh version, so a display that cached the old list sees a change even though the caller
    // fills the values afterwards.
    FPlayerDataVersion = NextPlayerDataVersion();
    return FPlayersData.back().get();
}

void TnukExercisePartData::PlayerDataClear()
{
    // The index is emptied before the vector frees the entries it refers to.
    FPlayerDataByTpID.Cleared();
    FPlayersData.clear();
    FPlayerDataVersion = NextPlayerDataVersion();
}

TnukExercisePlayerData *TnukExercisePartData::PlayerDataByTPid(int aTPID) const
{
    return FPlayerDataByTpID.Find(aTPID);
}

TnukExercisePlayerData *TnukExercisePartData::GetPlayerData(int aIndex) const
{
    // Only a non-negative position at or past the end gives nullptr; a negative one goes on to
    // ListItemAt, which throws.
    if (aIndex >= 0 && size_t(aIndex) >= FPlayersData.size())
        return nullptr;
    return ListItemAt(FPlayersData, aIndex, "TnukExercisePartData");
}

void TnukExercisePartData::CalculateAverages()
{
    std::vector<double> values;
    values.reserve(FPlayersData.size());
    // Each summary value is handled on its own; the buffer is reused so that it allocates only
    // once.
    for (const TnukSummaryValuesEnum soe : SummaryValues) {
        values.clear();
        for (const auto &player : FPlayersData) {
            const double v = player->GetValue(soe);
            // Values within 0.0001 of zero are left out, so athletes without a value do not pull
            // the mean towards zero.
            if (!(std::fabs(v) <= kNoValue))
                values.push_back(v);
        }
        double average = 0;
        double deviation = 0;
        // With one value the deviation stays 0, since the sample formula would divide by n - 1 =
        // 0; with none, both stay 0.
        if (values.size() == 1) {
            average = values.front();
        } else if (values.size() > 1) {
            double sum = 0;
            for (const double v : values)
                sum += v;
            // Example: values 2 and 4 give sum 6 and average 3.
            average = sum / double(values.size());
            // Kahan summation of the squared differences.
            double squares = 0;
            double compensation = 0;
            for (const double v : values) {
                // Subtracting the compensation feeds back the rounding lost in the previous
                // addition; for 2 and 4 the squares are 1 + 1 = 2.
                const double term = (v - average) * (v - average) - compensation;
                const double next = squares + term;
                compensation = (next - squares) - term;
                squares = next;
            }
            // Sample deviation over n - 1; for 2 and 4 this is sqrt(2 / 1) ≈ 1.414.
            deviation = std::sqrt(squares / double(values.size() - 1));
        }
        FAverage[soe] = average;
        FStdDev[soe] = deviation;
    }
}

void TnukExercisePartData::SetPartID(int value)
{
    // Goes through ChangeKey instead of a plain assignment, and marks the part modified even when
    // the id is unchanged.
    ChangeKey(FPartID, value);
    SetModified(true);
}

void TnukExercisePartData::SetEndTimeInMS(int value)
{
    if (value != FEndTimeInMS) {
        FEndTimeInMS = value;
        SetModified(true);
    }
}

void TnukExercisePartData::SetBeginTimeInMS(int value)
{
    if (value != FBeginTimeInMS) {
        FBeginTimeInMS = value;
        SetModified(true);
    }
}

void TnukExercisePartData::SetDurationInMS(int value)
{
    if (value != FDurationInMS) {
        FDurationInMS = value;
        SetModified(true);
    }
}

void TnukExercisePartData::SetModified(bool value)
{
    // Only true is passed on to DataChanged; a false leaves DataChanged as it was.
    FModified = value;
    if (value)
        FDataChanged = true;
}

void TnukExercisePartData::SetTagObject(TnukTagObject *value)
{
    // Resetting to the pointer already held would free the object and keep a dangling pointer, so
    // that case returns early.
    if (value == FTagObject.get())
        return;
    FTagObject.reset(value);
}

// --- TnukExerciseInfo

void TnukExerciseInfo::PartClear()
{
    // Index first, then the parts it refers to.
    FByPartID.Cleared();
    FParts.clear();
    FDataChanged = true;
}

TnukExercisePartData *TnukExerciseInfo::PartAdd(int aPartId)
{
    // An existing part is kept, together with its athlete data and tag, and only marked as
    // existing again.
    if (TnukExercisePartData *part = PartByID(aPartId)) {
        part->SetExists(true);
        return part;
    }
    // The part takes the exercise's ID at this moment, so its ExercisePartID does not follow a
    // later SetID.
    auto part = std::make_unique<TnukExercisePartData>(FID);
    // The part id is set before the index is told, so the index sees the final key.
    part->SetPartID(aPartId);
    part->SetExists(true);
    FParts.push_back(std::move(part));
    FByPartID.Added(FParts.back().get());
    return FParts.back().get();
}

TnukExercisePartData *TnukExerciseInfo::PartByID(int aPartId) const
{
    return FByPartID.Find(aPartId);
}

void TnukExerciseInfo::PartDelete(int aPartId)
{
    // Removes the first part with this id from both the vector and the index; an unknown id
    // changes nothing.
    EraseFirstByKey(FParts, FByPartID, aPartId);
}

TnukExercisePartData *TnukExerciseInfo::GetPart(int aIndex) const
{
    return ListItemAt(FParts, aIndex, "TnukExerciseInfo");
}

void TnukExerciseInfo::SetGUID(const QString &value)
{
    if (value != FGUID) {
        // Qualified because the class inherits two indexed-item bases, one keyed by GUID and one
        // by ID.
        TnukIndexedItem<QString, TnukExerciseInfo>::ChangeKey(FGUID, value);
        SetModified(true);
    }
}

void TnukExerciseInfo::SetModified(bool value)
{
    FModified = value;
    if (value)
        FDataChanged = true;
}

void TnukExerciseInfo::SetEndTimeInMS(int value)
{
    if (value != FEndTimeInMS) {
        FEndTimeInMS = value;
        SetModified(true);
    }
}

void TnukExerciseInfo::SetBeginTimeInMS(int value)
{
    if (value != FBeginTimeInMS) {
        FBeginTimeInMS = value;
        SetModified(true);
    }
}

void TnukExerciseInfo::SetID(int value)
{
    if (value != FID) {
        // Goes through the id-keyed base, the one marked by TnukExerciseIDKey.
        TnukIndexedItem<int, TnukExerciseInfo, TnukExerciseIDKey>::ChangeKey(FID, value);
        SetModified(true);
    }
}

void TnukExerciseInfo::SetRemark(const QString &value)
{
    if (value != FRemark) {
        FRemark = value;
        SetModified(true);
    }
}

// --- TnukDataSetInfo

TnukDataSetInfo::TnukDataSetInfo()
{
    // Puts the members into the cleared state that the setters compare against.
    Clear();
}

void TnukDataSetInfo::Clear()
{
    // Fields are written directly: the clearing setters would run Clear again.
    FRecordingChanged = true;
    // Both indexes are emptied before the vector frees the exercises.
    FByGUID.Cleared();
    FByID.Cleared();
    FExercisesInfo.clear();
    FDatasetType.clear();
    FHumidity = -1;
    FRecordingDate = 0;
    FSurface.clear();
}

void TnukDataSetInfo::ExerciseInfoClear()
{
    FByGUID.Cleared();
    FByID.Cleared();
    FExercisesInfo.clear();
    FRecordingChanged = true;
}

// The GUID is matched exactly, so GUIDs that differ only in case give two exercises.
TnukExerciseInfo *TnukDataSetInfo::ExerciseInfoAdd(const QString &aGUID)
{
    if (TnukExerciseInfo *found = FByGUID.Find(aGUID)) {
        found->SetExists(true);
        return found;
    }
    auto exercise = std::make_unique<TnukExerciseInfo>();
    exercise->SetGUID(aGUID);
    exercise->SetExists(true);
    FExercisesInfo.push_back(std::move(exercise));
    FByGUID.Added(FExercisesInfo.back().get());
    // One push feeds both indexes, by GUID and by id.
    FByID.Added(FExercisesInfo.back().get());
    return FExercisesInfo.back().get();
}

TnukExerciseInfo *TnukDataSetInfo::ExerciseInfoByID(int aExrID) const
{
    return FByID.Find(aExrID);
}

TnukExercisePartData *TnukDataSetInfo::ExercisePartByID(int aExercisePartID) const
{
    // Example: 1230007 splits into exercise 123 and part 7; an unknown exercise gives nullptr.
    const TnukExerciseInfo *exercise = ExerciseInfoByID(aExercisePartID / 10000);
    return exercise ? exercise->PartByID(aExercisePartID % 10000) : nullptr;
}

TnukExerciseInfo *TnukDataSetInfo::GetExerciseInfo(int aIndex) const
{
    return ListItemAt(FExercisesInfo, aIndex, "TnukDataSetInfo");
}

void TnukDataSetInfo::SetRecordingDate(TDateTime value)
{
    if (value == FRecordingDate)
        return;
    // Clear also resets the date to 0, so the new date is stored only after it.
    Clear();
    FRecordingChanged = true;
    FRecordingDate = value;
}

TDateTime TnukDataSetInfo::BeginTime() const
{
    // The fraction of the day; for example 45000.75 gives 0.75, which is 18:00.
    return FRecordingDate - std::trunc(FRecordingDate);
}

TDateTime TnukDataSetInfo::EndTime() const
{
    return FRecordingDate + FDuarationInMS / MSecsPerDay;
}

void TnukDataSetInfo::SetEndTime(TDateTime value)
{
    FEndTime = value;
    // Example: begin 23:00 (0.9583) and end 01:00 (0.0417) give -0.9167 days, plus 1 gives 0.0833
    // days, which is 7,200,000 ms.
    double days = value - FBeginTime;
    // A recording that crosses midnight ends on the next day; a negative
    // duration would make every part look unfinished.
    if (value < FBeginTime)
        days += 1.0;
    // Rounded to the nearest millisecond; a result outside the int range stores 0.
    const double ms = std::nearbyint(days * MSecsPerDay);
    FDuarationInMS
        = (ms >= std::numeric_limits<int>::min() && ms <= std::numeric_limits<int>::max()) ? int(ms)
                                                                                           : 0;
}

void TnukDataSetInfo::SetDatasetGUID(const QString &value)
{
    if (value == FDatasetGUID)
        return;
    // Clear leaves the GUID alone, so the new one survives being set after it.
    Clear();
    FDatasetGUID = value;
}
