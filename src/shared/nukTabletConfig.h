#pragma once

#include "nukAvailableServer.h"
#include "nukSummaryValues.h"
#include "nukZones.h"

#include <QMutex>
#include <QString>

#include <array>
#include <atomic>
#include <memory>
#include <vector>

class TnukIniFile;

// Display options of one summary value; its ini section is the value's key.
class TnukExerciseInfoColumn
{
public:
    bool Visible() const { return FVisible; }
    void SetVisible(bool aValue)
    {
        if (FVisible != aValue)
            FVisible = aValue;
    }
    // Deviation from the average, in per cent, at which a deviation bar is full.
    double Deviation() const { return FDeviation; }
    void SetDeviation(double aValue) { FDeviation = aValue; }
    // Below the reference red and above it green; false swaps the colours.
    bool LowRed() const { return FLowRed; }
    void SetLowRed(bool aValue) { FLowRed = aValue; }
    bool PartAverage() const { return FPartAverage; }
    void SetPartAverage(bool aValue) { FPartAverage = aValue; }
    // A 24-bit colour value, blue in the high byte.
    int Color() const { return FColor; }
    void SetColor(int aValue) { FColor = aValue; }

    // The five keys of the value's section; a missing or broken value reads
    // as its default (visible, deviation 1, a grey that darkens with the
    // ordinal).
    void LoadFromIni(const TnukIniFile &aIni, TnukSummaryValuesEnum aSection);
    void SaveToIni(TnukIniFile &aIni, TnukSummaryValuesEnum aSection) const;

private:
    bool FVisible = false;
    double FDeviation = 0;
    bool FLowRed = false;
    bool FPartAverage = false;
    int FColor = 0;
};

class TnukExerciseInfoOptions
{
public:
    // The column of a value; that of soeNone exists but is never loaded or saved.
    TnukExerciseInfoColumn *GetValue(TnukSummaryValuesEnum aEnum) { return &FValues[aEnum]; }
    const TnukExerciseInfoColumn *GetValue(TnukSummaryValuesEnum aEnum) const
    {
        return &FValues[aEnum];
    }
    TnukExerciseInfoColumn *Value(TnukSummaryValuesEnum aEnum) { return GetValue(aEnum); }
    const TnukExerciseInfoColumn *Value(TnukSummaryValuesEnum aEnum) const
    {
        return GetValue(aEnum);
    }

    bool AthleteImageVisible() const { return FAthleteImageVisible; }
    void SetAthleteImageVisible(bool aValue) { FAthleteImageVisible = aValue; }
    // The exercise-info table shows plain numbers without red and green.
    bool OnlyNumbersInTable() const { return FOnlyNumbersInTable; }
    void SetOnlyNumbersInTable(bool aValue) { FOnlyNumbersInTable = aValue; }

private:
    std::array<TnukExerciseInfoColumn, SummaryValueCount> FValues{};
    bool FAthleteImageVisible = false;
    bool FOnlyNumbersInTable = false;
};

class TnukOverviewOptions
{
public:
    int HeartbeatMiddleIntensityPerc() const { return FHeartbeatMiddleIntensityPerc; }
    void SetHeartbeatMiddleIntensityPerc(int aValue) { FHeartbeatMiddleIntensityPerc = aValue; }
    int HeartbeatHighIntensityPerc() const { return FHeartbeatHighIntensityPerc; }
    void SetHeartbeatHighIntensityPerc(int aValue) { FHeartbeatHighIntensityPerc = aValue; }
    // The overview table shows plain numbers.
    bool OnlyNumbersInTable() const { return FOnlyNumbersInTable; }
    void SetOnlyNumbersInTable(bool aValue) { FOnlyNumbersInTable = aValue; }

private:
    int FHeartbeatMiddleIntensityPerc = 0;
    int FHeartbeatHighIntensityPerc = 0;
    bool FOnlyNumbersInTable = false;
};

// Axis bounds of the bubble and gradient charts of the MIP pages.
class TnukMIPOptions
{
public:
    int BubbleGraphMaxStamina() const { return FBubbleGraphMaxStamina; }
    void SetBubbleGraphMaxStamina(int aValue) { FBubbleGraphMaxStamina = aValue; }
    int BubbleGraphMinStamina() const { return FBubbleGraphMinStamina; }
    void SetBubbleGraphMinStamina(int aValue) { FBubbleGraphMinStamina = aValue; }
    int BubbleGraphMaxPeakOutput() const { return FBubbleGraphMaxPeakOutput; }
    void SetBubbleGraphMaxPeakOutput(int aValue) { FBubbleGraphMaxPeakOutput = aValue; }
    int BubbleGraphMinPeakoutput() const { return FBubbleGraphMinPeakoutput; }
    void SetBubbleGraphMinPeakoutput(int aValue) { FBubbleGraphMinPeakoutput = aValue; }
    int GradientGraphMinPeakoutput() const { return FGradientGraphMinPeakoutput; }
    void SetGradientGraphMinPeakoutput(int aValue) { FGradientGraphMinPeakoutput = aValue; }
    int GradientGraphMaxStamina() const { return FGradientGraphMaxStamina; }
    void SetGradientGraphMaxStamina(int aValue) { FGradientGraphMaxStamina = aValue; }
    int GradientGraphMinStamina() const { return FGradientGraphMinStamina; }
    void SetGradientGraphMinStamina(int aValue) { FGradientGraphMinStamina = aValue; }
    int GradientGraphMaxPeakOutput() const { return FGradientGraphMaxPeakOutput; }
    void SetGradientGraphMaxPeakOutput(int aValue) { FGradientGraphMaxPeakOutput = aValue; }

private:
    int FBubbleGraphMaxStamina = 0;
    int FBubbleGraphMinStamina = 0;
    int FBubbleGraphMaxPeakOutput = 0;
    int FBubbleGraphMinPeakoutput = 0;
    int FGradientGraphMinPeakoutput = 0;
    int FGradientGraphMaxStamina = 0;
    int FGradientGraphMinStamina = 0;
    int FGradientGraphMaxPeakOutput = 0;
};

// The cloud pitch-repair options, and the installation settings of the cloud
// client that the program reads from the ini file and never writes. Every
// member may be read from any thread (the token store deciphers from pool
// tasks), so each access takes the lock.
class TnukDigitalPitchRepairOptions
{
public:
    // Held in clear in memory only; stored enciphered.
    QString KestrovaPassword() const { return Locked(FKestrovaPassword); }
    void SetKestrovaPassword(const QString &aValue) { SetLocked(FKestrovaPassword, aValue); }
    QString KestrovaUsername() const { return Locked(FKestrovaUsername); }
    void SetKestrovaUsername(const QString &aValue) { SetLocked(FKestrovaUsername, aValue); }
    // The home-team name by which the renew dialog picks the club's matches.
    QString HomeTeam() const { return Locked(FHomeTeam); }
    void SetHomeTeam(const QString &aValue) { SetLocked(FHomeTeam, aValue); }
    // Initial state of the pitch-events page's "Repaired" switch.
    bool NewDamageIsRepaired() const { return Locked(FNewDamageIsRepaired); }
    void SetNewDamageIsRepaired(bool aValue) { SetLocked(FNewDamageIsRepaired, aValue); }

    // Installation settings: set by LoadConfig, never saved.
    // The key text of the stored-secret cipher; empty means no key.
    QString EncryptionKey() const { return Locked(FEncryptionKey); }
    void SetEncryptionKey(const QString &aValue) { SetLocked(FEncryptionKey, aValue); }
    QString ClientID() const { return Locked(FClientID); }
    void SetClientID(const QString &aValue) { SetLocked(FClientID, aValue); }
    QString ClientSecret() const { return Locked(FClientSecret); }
    void SetClientSecret(const QString &aValue) { SetLocked(FClientSecret, aValue); }
    // Ends with a slash; the token endpoint is this followed by "connect/token".
    QString IdentityBaseURL() const { return Locked(FIdentityBaseURL); }
    void SetIdentityBaseURL(const QString &aValue) { SetLocked(FIdentityBaseURL, aValue); }
    QString BaseURLLiveStreams() const { return Locked(FBaseURLLiveStreams); }
    void SetBaseURLLiveStreams(const QString &aValue) { SetLocked(FBaseURLLiveStreams, aValue); }
    QString BaseURLDigitalPitchRepair() const { return Locked(FBaseURLDigitalPitchRepair); }
    void SetBaseURLDigitalPitchRepair(const QString &aValue)
    {
        SetLocked(FBaseURLDigitalPitchRepair, aValue);
    }

private:
    // A copy taken under the lock: a reader never sees a string half-assigned.
    template <typename T> T Locked(const T &aField) const
    {
        QMutexLocker l(&FLock);
        return aField;
    }
    template <typename T> void SetLocked(T &aField, const T &aValue)
    {
        QMutexLocker l(&FLock);
        aField = aValue;
    }

    mutable QMutex FLock;
    QString FKestrovaPassword;
    QString FKestrovaUsername;
    QString FHomeTeam;
    bool FNewDamageIsRepaired = false;
    QString FEncryptionKey;
    QString FClientID;
    QString FClientSecret;
    QString FIdentityBaseURL;
    QString FBaseURLLiveStreams;
    QString FBaseURLDigitalPitchRepair;
};

// The one settings object: servers, options, the cloud settings and the zone
// lists of the current tracking server. Everything but the zone lists is
// loaded from the ini file and saved back to it; keys the program does not
// write (the installation settings among them) keep whatever the file holds.
//
// Main thread only, except where a member says otherwise. The zone lists come
// from the tracking server's configuration: build new lists in the reply's
// task and Assign them here on the main thread, so readers never see a list
// being rebuilt.
class TnukTabletConfig
{
public:
    using TServerList = std::vector<std::unique_ptr<TnukAvailableServer>>;

    // Creates the lists and options; nothing is loaded, every value is empty.
    TnukTabletConfig();
    ~TnukTabletConfig();
    TnukTabletConfig(const TnukTabletConfig &) = delete;
    TnukTabletConfig &operator=(const TnukTabletConfig &) = delete;

    // Chooses the ini file and reads every setting. The file is aIniFilename
    // when that exists; else the one in use when it still exists; else the
    // executable's name with ".ini" beside it when that exists; else
    // "Velotra/<executable name>.ini" in the per-user configuration folder,
    // which is created when missing. A missing file gives every default; a
    // file that cannot be read gives every default too and returns false with
    // the reason. Nothing is written.
    bool LoadConfig(const QString &aIniFilename, QString *aError = nullptr);
    // Writes every setting into the file (aIniFilename when that exists, else
    // the one last loaded), keeping everything else the file holds. The file
    // is replaced as a whole or not at all; on failure false is returned with
    // the reason, and the old file stays as it was.
    [[nodiscard]] bool SaveConfig(const QString &aIniFilename, QString *aError = nullptr);
    // Empty until the first LoadConfig.
    const QString &IniFilename() const { return FiniFilename; }

    // Appends a new entry (aGUID replaces its fresh GUID when not empty); with
    // aIsDefault every other entry loses its default mark. SelectedServer
    // does not change.
    TnukAvailableServer *AddAvailableServer(const QString &aServerName, const QString &aIPAddress,
                                            int aPortNr, bool aIsDefault, const QString &aGUID);
    // Updates the first entry with exactly this name and address, or appends one.
    TnukAvailableServer *AddServerIfNotExist(const QString &aServerName, const QString &aIPAddress,
                                             int aPortNr, bool aIsDefault, const QString &aGUID);
    // With aIsDefault every mark is cleared and aServer becomes SelectedServer.
    // The port stays.
    void EditAvailableServer(TnukAvailableServer *aServer, const QString &aServerName,
                             const QString &aIPAddress, bool aIsDefault);
    // Marks every entry not configured.
    void ServersClear();
    // Deletes every entry not configured; SelectedServer is cleared with its entry.
    void ServerRemove();

    const TServerList &AvailableServers() const { return FAvailableServers; }
    // Replaces the list; SelectedServer is cleared unless it is still listed.
    void SetAvailableServers(TServerList aServers);
    int ServerCount() const { return int(FAvailableServers.size()); }
    // Throws std::out_of_range outside the list.
    TnukAvailableServer *Server(int aIndex) const;
    // The entry with that GUID (compared without regard to case), or nullptr.
    TnukAvailableServer *ServerByGUID(const QString &aGUID) const;

    // Null or a member of the list; a server that is not listed selects none.
    TnukAvailableServer *SelectedServer() const { return FSelectedServer; }
    void SetSelectedServer(TnukAvailableServer *aServer);

    const QString &InstallationID() const { return FInstallationID; }
    void SetInstallationID(const QString &aValue) { FInstallationID = aValue; }
    int DefaultPreparationID() const { return FDefaultPreparationID; }
    void SetDefaultPreparationID(int aValue) { FDefaultPreparationID = aValue; }
    // The current server's configuration has been read into the zone lists.
    // Any thread.
    bool SettingsReceived() const { return FSettingsReceived; }
    void SetSettingsReceived(bool aValue) { FSettingsReceived = aValue; }
    // The time graph draws the heart-rate zones.
    bool ShowHeartbeatZones() const { return FShowHeartbeatZones; }
    void SetShowHeartbeatZones(bool aValue) { FShowHeartbeatZones = aValue; }

    TnukExerciseInfoOptions *ExerciseInfoOptions() const { return FExerciseInfoOptions.get(); }
    TnukOverviewOptions *OverviewOptions() const { return FOverviewOptions.get(); }
    TnukMIPOptions *MIPOptions() const { return FMIPOptions.get(); }
    TnukDigitalPitchRepairOptions *DigitalPitchRepairOptions() const
    {
        return FDigitalPitchRepairOptions.get();
    }

    TnukZones *SpeedZones() const { return FSpeedZones.get(); }
    TnukZones *AccelZones() const { return FAccelZones.get(); }
    TnukZones *DecelZones() const { return FDecelZones.get(); }
    TnukZones *SprintCategories() const { return FSprintCategories.get(); }
    TnukZones *AccelCategories() const { return FAccelCategories.get(); }
    TnukZones *DecelCategories() const { return FDecelCategories.get(); }
    TnukZones *HeartZones() const { return FHeartZones.get(); }

    // The ini file beside the executable, and the one in the per-user folder.
    static QString ExecutableIniFilename();
    static QString UserIniFilename();

private:
    void ReadSettings(const TnukIniFile &aIni);
    void WriteSettings(TnukIniFile &aIni) const;
    void ClearServers();
    void ClearDefaultMarks(const TnukAvailableServer *aExcept);

    QString FiniFilename;
    QString FInstallationID;
    TServerList FAvailableServers;
    TnukAvailableServer *FSelectedServer = nullptr;
    std::unique_ptr<TnukExerciseInfoOptions> FExerciseInfoOptions;
    std::unique_ptr<TnukOverviewOptions> FOverviewOptions;
    int FDefaultPreparationID = 0;
    std::unique_ptr<TnukZones> FSpeedZones;
    std::unique_ptr<TnukZones> FAccelZones;
    std::unique_ptr<TnukZones> FDecelZones;
    std::unique_ptr<TnukZones> FSprintCategories;
    std::unique_ptr<TnukZones> FAccelCategories;
    std::unique_ptr<TnukZones> FDecelCategories;
    std::unique_ptr<TnukMIPOptions> FMIPOptions;
    std::atomic<bool> FSettingsReceived{false};
    std::unique_ptr<TnukZones> FHeartZones;
    bool FShowHeartbeatZones = false;
    std::unique_ptr<TnukDigitalPitchRepairOptions> FDigitalPitchRepairOptions;
};

// The one instance, created on first use and freed at program end. Any thread.
TnukTabletConfig *TabletConfig();
