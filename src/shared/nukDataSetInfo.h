#pragma once

#include "nukDateTime.h"
#include "nukKeyIndex.h"
#include "nukSummaryValues.h"

#include <QString>

#include <array>
#include <memory>
#include <vector>

// Whatever a display keeps with an exercise part (the exercise-info table
// keeps its grid bookkeeping here). The part owns it.
class TnukTagObject
{
public:
    virtual ~TnukTagObject() = default;
};

using TnukSummaryValueArray = std::array<double, SummaryValueCount>;

// One athlete's values in one exercise part, in the units the server sends.
class TnukExercisePlayerData : public TnukIndexedItem<int, TnukExercisePlayerData>
{
public:
    explicit TnukExercisePlayerData(int aExercisePartID)
        : FExercisePartID(aExercisePartID)
    {}

    const QString &Athletename() const { return FAthletename; }
    void SetAthletename(const QString &value) { FAthletename = value; }
    int PlayerID() const { return FPlayerID; }
    void SetPlayerID(int value) { FPlayerID = value; }
    int TpID() const { return FTpID; }
    void SetTpID(int value) { ChangeKey(FTpID, value); }
    int ExercisePartID() const { return FExercisePartID; }

    double GetValue(TnukSummaryValuesEnum anEnum) const { return FValues.at(anEnum); }
    void SetValue(TnukSummaryValuesEnum anEnum, double value) { FValues.at(anEnum) = value; }
    double Value(TnukSummaryValuesEnum anEnum) const { return GetValue(anEnum); }

private:
    QString FAthletename;
    int FPlayerID = 0;
    int FTpID = 0;
    int FExercisePartID = 0;
    TnukSummaryValueArray FValues{};
};

// One part (drill or period) of an exercise. Across the system a part is
// named by ExercisePartID = ExerciseID x 10000 + PartID, where ExerciseID is
// the exercise's id when the part was made; part ids stay below 10000.
class TnukExercisePartData : public TnukIndexedItem<int, TnukExercisePartData>
{
public:
    explicit TnukExercisePartData(int aExerciseID);
    ~TnukExercisePartData();
    TnukExercisePartData(const TnukExercisePartData &) = delete;
    TnukExercisePartData &operator=(const TnukExercisePartData &) = delete;

    int ExercisePartID() const { return FExerciseID * 10000 + FPartID; }
    int ExerciseID() const { return FExerciseID; }

    TnukExercisePlayerData *PlayerDataAdd();
    void PlayerDataClear();
    // Changes with every PlayerDataAdd and PlayerDataClear (the reader fills
    // an entry's values right after adding it), and differs between parts:
    // a display that saw this version has seen the athlete values.
    quint64 PlayerDataVersion() const { return FPlayerDataVersion; }
    int PlayerdataCount() const { return int(FPlayersData.size()); }
    TnukExercisePlayerData *PlayerDataByTPid(int aTPID) const;
    // nullptr at or beyond the count; a negative position throws std::out_of_range.
    TnukExercisePlayerData *GetPlayerData(int aIndex) const;
    TnukExercisePlayerData *PlayerData(int aIndex) const { return GetPlayerData(aIndex); }
    const std::vector<std::unique_ptr<TnukExercisePlayerData>> &PlayersData() const
    {
        return FPlayersData;
    }
    // The index by transponder id behind PlayerDataByTPid.
    const TnukKeyIndex<int, TnukExercisePlayerData> &PlayerDataIndex() const
    {
        return FPlayerDataByTpID;
    }

    // Per summary value over the athletes, leaving out values within 0.0001
    // of zero: the mean and the sample standard deviation.
    void CalculateAverages();
    double GetAverage(TnukSummaryValuesEnum anEnum) const { return FAverage.at(anEnum); }
    void SetAverage(TnukSummaryValuesEnum anEnum, double value) { FAverage.at(anEnum) = value; }
    double GetStdDev(TnukSummaryValuesEnum anEnum) const { return FStdDev.at(anEnum); }
    void SetStdDev(TnukSummaryValuesEnum anEnum, double value) { FStdDev.at(anEnum) = value; }
    double Average(TnukSummaryValuesEnum anEnum) const { return GetAverage(anEnum); }
    double StdDev(TnukSummaryValuesEnum anEnum) const { return GetStdDev(anEnum); }

    int PartID() const { return FPartID; }
    // Marks without comparing.
    void SetPartID(int value);
    const QString &Dimensions() const { return FDimensions; }
    void SetDimensions(const QString &value) { FDimensions = value; }
    int RestTimeInMS() const { return FRestTimeInMS; }
    void SetRestTimeInMS(int value) { FRestTimeInMS = value; }
    const QString &PartName() const { return FPartName; }
    void SetPartName(const QString &value) { FPartName = value; }
    int EndTimeInMS() const { return FEndTimeInMS; }
    void SetEndTimeInMS(int value);
    int BeginTimeInMS() const { return FBeginTimeInMS; }
    void SetBeginTimeInMS(int value);
    int DurationInMS() const { return FDurationInMS; }
    void SetDurationInMS(int value);
    bool Modified() const { return FModified; }
    // True also sets DataChanged; false leaves it for the display to reset.
    void SetModified(bool value);
    bool DataChanged() const { return FDataChanged; }
    void SetDataChanged(bool value) { FDataChanged = value; }

    TnukTagObject *TagObject() const { return FTagObject.get(); }
    // Takes ownership and frees the object held so far, unless it is the same.
    void SetTagObject(TnukTagObject *value);
    void SetTagObject(std::unique_ptr<TnukTagObject> value) { SetTagObject(value.release()); }

    bool Exists() const { return FExists; }
    void SetExists(bool value) { FExists = value; }
    // 0 never fetched; positive the fetch counter at which the athlete values
    // arrived; negative to be fetched again.
    int DataReceived() const { return FDataReceived; }
    void SetDataReceived(int value) { FDataReceived = value; }

private:
    int FPartID = 0;
    std::vector<std::unique_ptr<TnukExercisePlayerData>> FPlayersData;
    TnukKeyIndex<int, TnukExercisePlayerData> FPlayerDataByTpID{
        FPlayersData, [](const TnukExercisePlayerData &d) { return d.TpID(); }};
    QString FDimensions;
    int FRestTimeInMS = 0;
    QString FPartName;
    int FEndTimeInMS = 0;
    int FBeginTimeInMS = 0;
    int FDurationInMS = 0;
    bool FModified = false;
    bool FDataChanged = false;
    int FExerciseID = 0;
    TnukSummaryValueArray FAverage{};
    TnukSummaryValueArray FStdDev{};
    std::unique_ptr<TnukTagObject> FTagObject;
    bool FExists = false;
    int FDataReceived = 0;
    quint64 FPlayerDataVersion = 0;
};

// Tells the index of exercises by id from the one by GUID.
struct TnukExerciseIDKey;

class TnukExerciseInfo : public TnukIndexedItem<QString, TnukExerciseInfo>,
                         public TnukIndexedItem<int, TnukExerciseInfo, TnukExerciseIDKey>
{
public:
    TnukExerciseInfo() = default;
    TnukExerciseInfo(const TnukExerciseInfo &) = delete;
    TnukExerciseInfo &operator=(const TnukExerciseInfo &) = delete;

    int PartCount() const { return int(FParts.size()); }
    void PartClear();
    // Find-or-add by part id; a new part takes the exercise's current ID.
    TnukExercisePartData *PartAdd(int aPartId);
    bool PartExists(int aPartId) const { return PartByID(aPartId) != nullptr; }
    TnukExercisePartData *PartByID(int aPartId) const;
    void PartDelete(int aPartId);
    // Throws std::out_of_range outside the list.
    TnukExercisePartData *GetPart(int aIndex) const;
    TnukExercisePartData *Part(int aIndex) const { return GetPart(aIndex); }
    const std::vector<std::unique_ptr<TnukExercisePartData>> &Parts() const { return FParts; }
    // The index by part id behind PartAdd and the lookups.
    const TnukKeyIndex<int, TnukExercisePartData> &PartIDIndex() const { return FByPartID; }

    const QString &GUID() const { return FGUID; }
    void SetGUID(const QString &value);
    bool Modified() const { return FModified; }
    // True also sets DataChanged; false leaves it for the display to reset.
    void SetModified(bool value);
    const QString &ExerciseName() const { return FExerciseName; }
    void SetExerciseName(const QString &value) { FExerciseName = value; }
    int EndTimeInMS() const { return FEndTimeInMS; }
    void SetEndTimeInMS(int value);
    int BeginTimeInMS() const { return FBeginTimeInMS; }
    void SetBeginTimeInMS(int value);
    bool DataChanged() const { return FDataChanged; }
    void SetDataChanged(bool value) { FDataChanged = value; }
    int ID() const { return FID; }
    void SetID(int value);
    bool Exists() const { return FExists; }
    void SetExists(bool value) { FExists = value; }
    bool Visible() const { return FVisible; }
    void SetVisible(bool value) { FVisible = value; }
    bool DetailDataSet() const { return FDetailDataSet; }
    void SetDetailDataSet(bool value) { FDetailDataSet = value; }
    const QString &Remark() const { return FRemark; }
    void SetRemark(const QString &value);

private:
    QString FGUID;
    bool FModified = false;
    std::vector<std::unique_ptr<TnukExercisePartData>> FParts;
    TnukKeyIndex<int, TnukExercisePartData> FByPartID{
        FParts, [](const TnukExercisePartData &p) { return p.PartID(); }};
    QString FExerciseName;
    int FEndTimeInMS = 0;
    int FBeginTimeInMS = 0;
    bool FDataChanged = false;
    int FID = 0;
    bool FExists = false;
    bool FVisible = true;
    bool FDetailDataSet = false;
    QString FRemark;
};

// The data set (recording) the server reports, with its exercises.
class TnukDataSetInfo
{
public:
    TnukDataSetInfo();
    TnukDataSetInfo(const TnukDataSetInfo &) = delete;
    TnukDataSetInfo &operator=(const TnukDataSetInfo &) = delete;

    // Frees the exercises and resets type, humidity, date and surface;
    // sets RecordingChanged. The times, temperature and GUID stay.
    void Clear();
    int ExerciseInfoCount() const { return int(FExercisesInfo.size()); }
    void ExerciseInfoClear();
    // Find-or-add by GUID (exact); either way Exists := true.
    TnukExerciseInfo *ExerciseInfoAdd(const QString &aGUID);
    TnukExerciseInfo *ExerciseInfoByID(int aExrID) const;
    TnukExercisePartData *ExercisePartByID(int aExercisePartID) const;
    // Throws std::out_of_range outside the list.
    TnukExerciseInfo *GetExerciseInfo(int aIndex) const;
    TnukExerciseInfo *ExerciseInfo(int aIndex) const { return GetExerciseInfo(aIndex); }
    const std::vector<std::unique_ptr<TnukExerciseInfo>> &ExercisesInfo() const
    {
        return FExercisesInfo;
    }
    // The index by GUID behind ExerciseInfoAdd.
    const TnukKeyIndex<QString, TnukExerciseInfo> &GUIDIndex() const { return FByGUID; }
    // The index by exercise id behind ExerciseInfoByID.
    const TnukKeyIndex<int, TnukExerciseInfo, TnukExerciseIDKey> &IDIndex() const { return FByID; }

    int Humidity() const { return FHumidity; }
    void SetHumidity(int value) { FHumidity = value; }
    TDateTime RecordingDate() const { return FRecordingDate; }
    // Another date (exactly compared; NaN always differs) empties the data set.
    void SetRecordingDate(TDateTime value);
    int DurationInMS() const { return FDuarationInMS; }
    void SetDurationInMS(int value) { FDuarationInMS = value; }
    // The time of day of RecordingDate (not the stored begin).
    TDateTime BeginTime() const;
    void SetBeginTime(TDateTime value) { FBeginTime = value; }
    // RecordingDate + DurationInMS: a full date and time.
    TDateTime EndTime() const;
    // Stores the end and derives DurationInMS from the stored begin; an end
    // before the begin lies on the next day.
    void SetEndTime(TDateTime value);
    const QString &DatasetType() const { return FDatasetType; }
    void SetDatasetType(const QString &value) { FDatasetType = value; }
    const QString &Surface() const { return FSurface; }
    void SetSurface(const QString &value) { FSurface = value; }
    int Temperature() const { return FTemperature; }
    void SetTemperature(int value) { FTemperature = value; }
    bool RecordingChanged() const { return FRecordingChanged; }
    void SetRecordingChanged(bool value) { FRecordingChanged = value; }
    const QString &DatasetGUID() const { return FDatasetGUID; }
    // Another GUID empties the data set.
    void SetDatasetGUID(const QString &value);
    int NextPartID() const { return FNextPartID; }
    void SetNextPartID(int value) { FNextPartID = value; }
    const QString &NextExerciseGUID() const { return FNextExerciseGUID; }
    void SetNextExerciseGUID(const QString &value) { FNextExerciseGUID = value; }

private:
    std::vector<std::unique_ptr<TnukExerciseInfo>> FExercisesInfo;
    TnukKeyIndex<QString, TnukExerciseInfo> FByGUID{
        FExercisesInfo, [](const TnukExerciseInfo &e) { return e.GUID(); }};
    TnukKeyIndex<int, TnukExerciseInfo, TnukExerciseIDKey> FByID{
        FExercisesInfo, [](const TnukExerciseInfo &e) { return e.ID(); }};
    int FHumidity = -1;
    TDateTime FRecordingDate = 0;
    int FDuarationInMS = 0;
    TDateTime FBeginTime = 0;
    TDateTime FEndTime = 0;
    QString FDatasetType;
    QString FSurface;
    int FTemperature = 0;
    bool FRecordingChanged = false;
    QString FDatasetGUID;
    int FNextPartID = 0;
    QString FNextExerciseGUID;
};
