#pragma once

#include "nukColors.h"
#include "nukJSONUtils.h"
#include "nukKeyIndex.h"
#include "nukSummaryValues.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

// The live values of one transponder from the latest positions reply.
// Positions are in metres from the centre of the pitch; speeds in m/s.
class TnukPosition : public TnukIndexedItem<int, TnukPosition>
{
public:
    TnukPosition() = default;
    TnukPosition(const TnukPosition &) = delete;
    TnukPosition &operator=(const TnukPosition &) = delete;

    // The live value of a summary value, in the unit the displays expect:
    // high-intensity heart-rate time in minutes, the relative heart rate in
    // percent of the athlete's maximum (200 when the maximum is 0).
    double GetValue(TnukSummaryValuesEnum soe) const;
    double Value(TnukSummaryValuesEnum soe) const { return GetValue(soe); }
    // False for the server's off-pitch mark, 99999.999 m in x or y.
    bool OnField() const;

    double Acceleration() const { return FAcceleration; }
    void SetAcceleration(double value) { FAcceleration = value; }
    int TpID() const { return FTpID; }
    void SetTpID(int value) { ChangeKey(FTpID, value); }
    double Heartbeat() const { return FHeartbeat; }
    void SetHeartbeat(double value) { FHeartbeat = value; }
    double TrackPosInM() const { return FTrackPosM; }
    void SetTrackPosInM(double value) { FTrackPosM = value; }
    int TimestampMS() const { return FTimestampMS; }
    void SetTimestampMS(int value) { FTimestampMS = value; }
    int DtsID() const { return FDtsID; }
    void SetDtsID(int value) { FDtsID = value; }
    double LanePosInM() const { return FLanePosM; }
    void SetLanePosInM(double value) { FLanePosM = value; }
    double Speed() const { return FSpeed; }
    void SetSpeed(double value) { FSpeed = value; }
    double x_pos() const { return Fx_pos; }
    void Setx_pos(double value) { Fx_pos = value; }
    double y_pos() const { return Fy_pos; }
    void Sety_pos(double value) { Fy_pos = value; }
    double z_pos() const { return Fz_pos; }
    void Setz_pos(double value) { Fz_pos = value; }
    int Decelerations() const { return FDecelerations; }
    void SetDecelerations(int value) { FDecelerations = value; }
    double DecelIndex() const { return FDecelIndex; }
    void SetDecelIndex(double value) { FDecelIndex = value; }
    double HRIndex() const { return FHRIndex; }
    void SetHRIndex(double value) { FHRIndex = value; }
    double SpeedIndex() const { return FSpeedIndex; }
    void SetSpeedIndex(double value) { FSpeedIndex = value; }
    int Sprints() const { return FSprints; }
    void SetSprints(int value) { FSprints = value; }
    double DistanceInM() const { return FDistanceInM; }
    void SetDistanceInM(double value) { FDistanceInM = value; }
    int Accelerations() const { return FAccelerations; }
    void SetAccelerations(int value) { FAccelerations = value; }
    double HIDinM() const { return FHIDinM; }
    void SetHIDinM(double value) { FHIDinM = value; }
    double AccelIndex() const { return FAccelIndex; }
    void SetAccelIndex(double value) { FAccelIndex = value; }
    double DistDeltaInM() const { return FDistDeltaInM; }
    void SetDistDeltaInM(double value) { FDistDeltaInM = value; }
    int PlrID() const { return FPlrID; }
    void SetPlrID(int value) { FPlrID = value; }
    const QString &Athletename() const { return FAthletename.Text(); }
    void SetAthletename(const QString &value) { FAthletename.Assign(value); }
    // From a reply's value (nullptr when missing), as JSONToStrDef reads it.
    void ReadAthletename(const TJsonNode *value) { FAthletename.Read(value); }
    const QString &VestID() const { return FVestID.Text(); }
    void SetVestID(const QString &value) { FVestID.Assign(value); }
    // From a reply's value (nullptr when missing), as JSONToStrDef reads it.
    void ReadVestID(const TJsonNode *value) { FVestID.Read(value); }
    int AthleteMaxHB() const { return FAthleteMaxHB; }
    void SetAthleteMaxHB(int value) { FAthleteMaxHB = value; }
    double AthleteMaxAccel() const { return FAthleteMaxAccel; }
    void SetAthleteMaxAccel(double value) { FAthleteMaxAccel = value; }
    double AthleteMaxDecel() const { return FAthleteMaxDecel; }
    void SetAthleteMaxDecel(double value) { FAthleteMaxDecel = value; }
    double AthleteMaxSpeed() const { return FAthleteMaxSpeed; }
    void SetAthleteMaxSpeed(double value) { FAthleteMaxSpeed = value; }
    const QString &SpeedDistribute() const { return FSpeedDistribute.Text(); }
    void SetSpeedDistribute(const QString &value) { FSpeedDistribute.Assign(value); }
    // From a reply's value (nullptr when missing), as JSONToStrDef reads it.
    void ReadSpeedDistribute(const TJsonNode *value) { FSpeedDistribute.Read(value); }
    int ShirtNumber() const { return FShirtNumber; }
    void SetShirtNumber(int value) { FShirtNumber = value; }
    int TeamID() const { return FTeamID; }
    void SetTeamID(int value) { FTeamID = value; }
    int PlayerRole() const { return FPlayerRole; }
    void SetPlayerRole(int value) { FPlayerRole = value; }
    int FatigueIndex() const { return FFatigueIndex; }
    void SetFatigueIndex(int value) { FFatigueIndex = value; }
    TColor ShirtColor() const { return FShirtColor; }
    void SetShirtColor(TColor value) { FShirtColor = value; }
    int HeartbeatHITimeMS() const { return FHeartbeatHITimeMS; }
    void SetHeartbeatHITimeMS(int value) { FHeartbeatHITimeMS = value; }
    bool Active() const { return FActive; }
    void SetActive(bool value) { FActive = value; }
    std::uint16_t AntennaID() const { return FAntennaID; }
    void SetAntennaID(std::uint16_t value) { FAntennaID = value; }
    QList<int> &AccelArray() { return FAccelArray; }
    const QList<int> &AccelArray() const { return FAccelArray; }
    QList<int> &SprintsArray() { return FSprintsArray; }
    const QList<int> &SprintsArray() const { return FSprintsArray; }
    QList<int> &DecelArray() { return FDecelArray; }
    const QList<int> &DecelArray() const { return FDecelArray; }
    int NumberShifts() const { return FNumberShifts; }
    void SetNumberShifts(int value) { FNumberShifts = value; }
    int AvgTOIShiftMS() const { return FAvgTOIShiftMS; }
    void SetAvgTOIShiftMS(int value) { FAvgTOIShiftMS = value; }
    QList<int> &SpeedArray() { return FSpeedArray; }
    const QList<int> &SpeedArray() const { return FSpeedArray; }
    const QString &DecelDistribute() const { return FDecelDistribute; }
    void SetDecelDistribute(const QString &value) { FDecelDistribute = value; }
    const QString &AccelDistribute() const { return FAccelDistribute; }
    void SetAccelDistribute(const QString &value) { FAccelDistribute = value; }
    QList<int> &AccelIndexArray() { return FAccelIndexArray; }
    const QList<int> &AccelIndexArray() const { return FAccelIndexArray; }
    QList<int> &DecelIndexArray() { return FDecelIndexArray; }
    const QList<int> &DecelIndexArray() const { return FDecelIndexArray; }
    QList<int> &HeartIndexArray() { return FHeartIndexArray; }
    const QList<int> &HeartIndexArray() const { return FHeartIndexArray; }
    const QString &HeartDistribute() const { return FHeartDistribute; }
    void SetHeartDistribute(const QString &value) { FHeartDistribute = value; }
    double HeartbeatMax() const { return FHeartbeatMax; }
    void SetHeartbeatMax(double value) { FHeartbeatMax = value; }
    double SpeedMax() const { return FSpeedMax; }
    void SetSpeedMax(double value) { FSpeedMax = value; }

private:
    friend class TnukPositionsInfo;
    // Where the position stands in its list, and the update that last listed
    // it: kept by the list for its updates in place.
    size_t FSlot = 0;
    std::uint64_t FListedIn = 0;

    double FAcceleration = 0;
    int FTpID = 0;
    double FHeartbeat = 0;
    double FTrackPosM = 0;
    int FTimestampMS = 0;
    int FDtsID = 0;
    double FLanePosM = 0;
    double FSpeed = 0;
    double Fx_pos = 0;
    double Fy_pos = 0;
    double Fz_pos = 0;
    int FDecelerations = 0;
    double FDecelIndex = 0;
    double FHRIndex = 0;
    double FSpeedIndex = 0;
    int FSprints = 0;
    double FDistanceInM = 0;
    int FAccelerations = 0;
    double FHIDinM = 0;
    double FAccelIndex = 0;
    double FDistDeltaInM = 0;
    int FPlrID = 0;
    TJSONText FAthletename;
    TJSONText FVestID;
    int FAthleteMaxHB = 0;
    double FAthleteMaxAccel = 0;
    double FAthleteMaxDecel = 0;
    double FAthleteMaxSpeed = 0;
    TJSONText FSpeedDistribute;
    int FShirtNumber = 0;
    int FTeamID = 0;
    int FPlayerRole = 0;
    int FFatigueIndex = 0;
    TColor FShirtColor = 0;
    int FHeartbeatHITimeMS = 0;
    bool FActive = false;
    std::uint16_t FAntennaID = 0;
    QList<int> FAccelArray;
    QList<int> FSprintsArray;
    QList<int> FDecelArray;
    int FNumberShifts = 0;
    int FAvgTOIShiftMS = 0;
    QList<int> FSpeedArray;
    QString FDecelDistribute;
    QString FAccelDistribute;
    QList<int> FAccelIndexArray;
    QList<int> FDecelIndexArray;
    QList<int> FHeartIndexArray;
    QString FHeartDistribute;
    double FHeartbeatMax = 0;
    double FSpeedMax = 0;
};

// The live list: one position per transponder, listed anew by every reply.
class TnukPositionsInfo
{
public:
    TnukPositionsInfo() = default;
    TnukPositionsInfo(const TnukPositionsInfo &) = delete;
    TnukPositionsInfo &operator=(const TnukPositionsInfo &) = delete;

    // Empties the list; the times and the pitch size stay.
    void Clear();
    // Find-or-add by transponder id.
    TnukPosition *Add(int aTPID);

    // Listing the positions anew, as a reply does, without making a new object
    // for a transponder that was listed before: BeginListing, then List for
    // every transponder in the reply's order, then EndListing, which removes
    // the positions not listed again. In between the list holds the positions
    // listed so far, in their order, followed by the ones not listed yet.
    void BeginListing();
    // The position of aTPID, placed after those listed so far. aFirst tells
    // whether it is listed for the first time in this listing; a position that
    // was in the list before keeps its values until they are written again.
    TnukPosition *List(int aTPID, bool &aFirst);
    void EndListing();
    // Replaces a listed position by a new one of the same transponder, with
    // every value at its default, in the same place; aPosition is freed.
    TnukPosition *Renew(TnukPosition *aPosition);
    // Takes aListed's positions in place of these, which aListed holds
    // afterwards (to be freed where it costs no one). The times and field
    // sizes stay.
    void Adopt(TnukPositionsInfo &aListed) { std::swap(FStore, aListed.FStore); }
    int Count() const { return int(FStore->Items.size()); }
    // Throws std::out_of_range outside the list.
    TnukPosition *GetItem(int aIndex) const;
    TnukPosition *Item(int aIndex) const { return GetItem(aIndex); }
    const std::vector<std::unique_ptr<TnukPosition>> &Items() const { return FStore->Items; }
    // The index by transponder id behind Add.
    const TnukKeyIndex<int, TnukPosition> &TpIDIndex() const { return FStore->ByTpID; }

    // Mean of the non-zero values: an athlete standing still does not pull
    // the average of a count or distance down. 0 when none is left.
    double GetAvgValue(TnukSummaryValuesEnum soe) const;
    // GetAvgValue rounded to the nearest integer, halves to even.
    int GetAvgValueInt(TnukSummaryValuesEnum soe) const;
    // Largest and smallest non-zero value; 0 when there is none.
    double GetMaxValue(TnukSummaryValuesEnum soe) const;
    double GetMinValue(TnukSummaryValuesEnum soe) const;
    double AvgValue(TnukSummaryValuesEnum soe) const { return GetAvgValue(soe); }
    int AvgValueInt(TnukSummaryValuesEnum soe) const { return GetAvgValueInt(soe); }
    double MaxValue(TnukSummaryValuesEnum soe) const { return GetMaxValue(soe); }
    double MinValue(TnukSummaryValuesEnum soe) const { return GetMinValue(soe); }

    // The window sent with the next positions request.
    int EndTimeMS() const { return FEndTimeMS; }
    void SetEndTimeMS(int value) { FEndTimeMS = value; }
    int BeginTimeMS() const { return FBeginTimeMS; }
    void SetBeginTimeMS(int value) { FBeginTimeMS = value; }
    int FieldWidthInMM() const { return FFieldWidthInMM; }
    void SetFieldWidthInMM(int value) { FFieldWidthInMM = value; }
    int FieldLengthInMM() const { return FFieldLengthInMM; }
    void SetFieldLengthInMM(int value) { FFieldLengthInMM = value; }
    int TimeStampInMS() const { return FTimeStampInMS; }
    void SetTimeStampInMS(int value) { FTimeStampInMS = value; }

private:
    // The list with its index and listing marks, kept together so that a list
    // built elsewhere (a pool thread reading the next reply) is taken over
    // whole, without a pass over its items: each item points to its store's index.
    struct TStore
    {
        std::vector<std::unique_ptr<TnukPosition>> Items;
        TnukKeyIndex<int, TnukPosition> ByTpID{Items,
                                               [](const TnukPosition &p) { return p.TpID(); }};
        std::uint64_t Listing = 0;
        size_t Listed = 0;
    };
    std::unique_ptr<TStore> FStore = std::make_unique<TStore>();
    int FEndTimeMS = 0;
    int FBeginTimeMS = 0;
    int FFieldWidthInMM = 0;
    int FFieldLengthInMM = 0;
    int FTimeStampInMS = 0;
};
