/*
 * Keeps every program setting in one object and moves it to and from an ini file. LoadConfig picks
 * the file and hands a loaded TnukIniFile to ReadSettings, which replaces the server list and
 * fills each options object. SaveConfig reloads the same file, lets WriteSettings overwrite only
 * the program's own keys, and saves it back. The server list owns its entries, and FSelectedServer
 * points into it, so every method that removes or replaces entries clears or rechecks that pointer
 * first. ServersClear, then AddServerIfNotExist for each known server, then ServerRemove drops
 * every entry that was not matched again.
 */
#include "nukTabletConfig.h"

#include "nukFileUtils.h"
#include "nukIniFile.h"
#include "nukStrUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <stdexcept>

namespace {

// Section names shared by ReadSettings and WriteSettings, so both sides use one spelling.
const QString sGeneral = QStringLiteral("General");
const QString sAvailableServers = QStringLiteral("AvailableServers");
const QString sExerciseInfoOptions = QStringLiteral("ExerciseInfoOptions");
const QString sOverviewOptions = QStringLiteral("OverviewOptions");
const QString sMIPOptions = QStringLiteral("MIPOptions");
const QString sTimeGraph = QStringLiteral("TimeGraph");
const QString sDigitalPitchRepair = QStringLiteral("DigitalPitchRepair");
// Only a ClientSecret that starts with this text goes through DecryptString; any other value is
// taken as it stands.
const QString sStoredSecretPrefix = QStringLiteral("aes:");

// Used when a server section has no "Port" key.
constexpr int kDefaultPort = 12345;
// Far more servers than any installation lists. Up to this many entries are
// made as "Count" says, also for sections that are missing; beyond it only
// for the sections the file holds, so a broken "Count" cannot make the load
// build millions of empty entries, while a long list is kept whole.
constexpr int kMaxServers = 1000;

// The MIP options' ini keys and defaults, in file order. Reading and writing
// share the list, so a key cannot be spelt two ways.
struct TMIPSetting
{
    const char *Key;
    int Default;
    // Member-function pointers let one table drive both the read loop (Set) and the write loop
    // (Get).
    int (TnukMIPOptions::*Get)() const;
    void (TnukMIPOptions::*Set)(int);
};

// The ini key spelling is kept exactly as listed here, even where it differs in case from the
// accessor names.
const std::array<TMIPSetting, 8> kMIPSettings{{
    {"BubbleGraphMinStamina", 40, &TnukMIPOptions::BubbleGraphMinStamina,
     &TnukMIPOptions::SetBubbleGraphMinStamina},
    {"BubbleGraphMaxStamina", 150, &TnukMIPOptions::BubbleGraphMaxStamina,
     &TnukMIPOptions::SetBubbleGraphMaxStamina},
    {"BubbleGraphMinPeakoutput", 40, &TnukMIPOptions::BubbleGraphMinPeakoutput,
     &TnukMIPOptions::SetBubbleGraphMinPeakoutput},
    {"BubbleGraphMaxPeakoutput", 150, &TnukMIPOptions::BubbleGraphMaxPeakOutput,
     &TnukMIPOptions::SetBubbleGraphMaxPeakOutput},
    {"GradientGraphMinStamina", 70, &TnukMIPOptions::GradientGraphMinStamina,
     &TnukMIPOptions::SetGradientGraphMinStamina},
    {"GradientGraphMaxStamina", 130, &TnukMIPOptions::GradientGraphMaxStamina,
     &TnukMIPOptions::SetGradientGraphMaxStamina},
    {"GradientGraphMinPeakoutput", 70, &TnukMIPOptions::GradientGraphMinPeakoutput,
     &TnukMIPOptions::SetGradientGraphMinPeakoutput},
    {"GradientGraphMaxPeakoutput", 130, &TnukMIPOptions::GradientGraphMaxPeakOutput,
     &TnukMIPOptions::SetGradientGraphMaxPeakOutput},
}};

// One-based, matching the read and write loops: entry 1 is "AvailableServer1".
QString serverSection(int aNumber)
{
    return QStringLiteral("AvailableServer") + QString::number(aNumber);
}

// A grey that darkens with the value's ordinal (250 for the first).
int defaultColumnColor(TnukSummaryValuesEnum aValue)
{
    // Each channel gets the same byte c, so the result is grey. For ordinal 1, c = 250 and the
    // result is 250 + 64000 + 16384000 = 16448250. For soeHeartbeatMax (20), c = 155.
    const int c = 255 - 5 * int(aValue);
    return c + 256 * c + 65536 * c;
}

} // namespace

// --- TnukExerciseInfoColumn

void TnukExerciseInfoColumn::LoadFromIni(const TnukIniFile &aIni, TnukSummaryValuesEnum aSection)
{
    // The section is the table's Key for the value. For example, soeHID reads section "HID".
    const QString section = SummaryValueInfo(aSection).Key;
    SetVisible(aIni.ReadBool(section, QStringLiteral("Visible"), true));
    FDeviation = aIni.ReadFloat(section, QStringLiteral("Deviation"), 1.0);
    FLowRed = aIni.ReadBool(section, QStringLiteral("LowRed"), false);
    FPartAverage = aIni.ReadBool(section, QStringLiteral("PartAverage"), false);
    FColor = aIni.ReadInteger(section, QStringLiteral("Color"), defaultColumnColor(aSection));
}

// Writes the same five keys that LoadFromIni reads, so a save followed by a load returns the same
// values.
void TnukExerciseInfoColumn::SaveToIni(TnukIniFile &aIni, TnukSummaryValuesEnum aSection) const
{
    const QString section = SummaryValueInfo(aSection).Key;
    aIni.WriteBool(section, QStringLiteral("Visible"), FVisible);
    aIni.WriteFloat(section, QStringLiteral("Deviation"), FDeviation);
    aIni.WriteBool(section, QStringLiteral("LowRed"), FLowRed);
    aIni.WriteBool(section, QStringLiteral("PartAverage"), FPartAverage);
    aIni.WriteInteger(section, QStringLiteral("Color"), FColor);
}

// --- TnukTabletConfig

TnukTabletConfig::TnukTabletConfig()
    : FExerciseInfoOptions(std::make_unique<TnukExerciseInfoOptions>())
    , FOverviewOptions(std::make_unique<TnukOverviewOptions>())
    , FSpeedZones(std::make_unique<TnukZones>())
    , FAccelZones(std::make_unique<TnukZones>())
    , FDecelZones(std::make_unique<TnukZones>())
    , FSprintCategories(std::make_unique<TnukZones>())
    , FAccelCategories(std::make_unique<TnukZones>())
    , FDecelCategories(std::make_unique<TnukZones>())
    , FMIPOptions(std::make_unique<TnukMIPOptions>())
    , FHeartZones(std::make_unique<TnukZones>())
    , FDigitalPitchRepairOptions(std::make_unique<TnukDigitalPitchRepairOptions>())
{}

TnukTabletConfig::~TnukTabletConfig() = default;

QString TnukTabletConfig::ExecutableIniFilename()
{
    // completeBaseName drops only the last suffix: "/opt/x/app.exe" gives "/opt/x/app.ini", and
    // "my.app.exe" gives "my.app.ini".
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return exe.path() + u'/' + exe.completeBaseName() + QStringLiteral(".ini");
}

QString TnukTabletConfig::UserIniFilename()
{
    // Uses the same base name as ExecutableIniFilename, so both candidates name the same file in
    // different folders.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    return GetCommonAppDataFolder() + QStringLiteral("Velotra/") + exe.completeBaseName()
           + QStringLiteral(".ini");
}

bool TnukTabletConfig::LoadConfig(const QString &aIniFilename, QString *aError)
{
    // A name that does not exist is ignored rather than taken; the choice then falls back to the
    // file already in use.
    if (!aIniFilename.isEmpty() && QFileInfo::exists(aIniFilename))
        FiniFilename = aIniFilename;
    // Runs on the first load, or when the file in use has vanished. The file beside the executable
    // is preferred when it exists.
    if (FiniFilename.isEmpty() || !QFileInfo::exists(FiniFilename)) {
        const QString besideExecutable = ExecutableIniFilename();
        FiniFilename = QFileInfo::exists(besideExecutable) ? besideExecutable : UserIniFilename();
    }
    const QString folder = QFileInfo(FiniFilename).path();
    // Permissions are set only when this call created the folder; an existing folder is left as it
    // is.
    if (!QFileInfo::exists(folder) && QDir().mkpath(folder)) {
        // The folder holds stored secrets: for its owner only. A failure here
        // shows when the settings are saved.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                          | QFileDevice::ExeOwner);
    }

    TnukIniFile ini;
    // The result is kept but not acted on, so ReadSettings runs either way and the defaults are
    // applied even on failure.
    const bool readable = ini.LoadFromFile(FiniFilename, aError);
    // An unreadable file reads as empty: every setting gets its default.
    ReadSettings(ini);
    return readable;
}

bool TnukTabletConfig::SaveConfig(const QString &aIniFilename, QString *aError)
{
    // As in LoadConfig, a name that does not exist is not adopted. SaveConfig therefore never
    // creates a file under a new name, only under FiniFilename.
    if (!aIniFilename.isEmpty() && QFileInfo::exists(aIniFilename))
        FiniFilename = aIniFilename;
    // Reached when neither LoadConfig nor an existing aIniFilename has set a file.
    if (FiniFilename.isEmpty()) {
        if (aError)
            *aError = QStringLiteral("No settings file has been loaded");
        return false;
    }
    TnukIniFile ini;
    // A file that cannot be read is not replaced: what it holds beyond the
    // program's own keys would be lost.
    if (!ini.LoadFromFile(FiniFilename, aError))
        return false;
    // Overwrites only the keys WriteSettings knows. Every other section and key loaded above goes
    // back into the file unchanged.
    WriteSettings(ini);
    return ini.SaveToFile(FiniFilename, aError);
}

void TnukTabletConfig::ReadSettings(const TnukIniFile &aIni)
{
    // A fresh GUID is made on each load while the key is missing; it becomes stable only once
    // SaveConfig writes it.
    FInstallationID = aIni.ReadString(sGeneral, QStringLiteral("AppGUID"), QString());
    if (FInstallationID.isEmpty())
        FInstallationID = NewGUIDText();

    // Empties the list and the selection, so a reload does not duplicate entries. A previous
    // selection cannot survive it, and the last-default rule below starts from null.
    ClearServers();
    // A negative Count is clamped to 0, so the loop reads no servers.
    const int count = std::max(aIni.ReadInteger(sAvailableServers, QStringLiteral("Count"), 0), 0);
    for (int i = 1; i <= count; ++i) {
        const QString section = serverSection(i);
        // Example: Count 1005 with sections 1 to 1003 present. Entries 1 to 1003 are built, and
        // the loop stops at 1004.
        if (i > kMaxServers && !aIni.SectionExists(section))
            break;
        auto server = std::make_unique<TnukAvailableServer>();
        server->SetServerName(aIni.ReadString(section, QStringLiteral("ServerName"), QString()));
        server->SetIPAddress(aIni.ReadString(section, QStringLiteral("IP-Address"), QString()));
        server->SetIsDefault(aIni.ReadBool(section, QStringLiteral("IsDefault"), false));
        server->SetPortNr(aIni.ReadInteger(section, QStringLiteral("Port"), kDefaultPort));
        FAvailableServers.push_back(std::move(server));
        // The last one marked default wins.
        if (FAvailableServers.back()->IsDefault())
            FSelectedServer = FAvailableServers.back().get();
    }
    // When no entry carries IsDefault, the first entry is selected. An empty list leaves the
    // selection null.
    if (!FSelectedServer && !FAvailableServers.empty())
        FSelectedServer = FAvailableServers.front().get();

    // SummaryValues excludes soeNone, so that column keeps its constructed state.
    for (const TnukSummaryValuesEnum value : SummaryValues)
        FExerciseInfoOptions->GetValue(value)->LoadFromIni(aIni, value);

    FExerciseInfoOptions->SetAthleteImageVisible(
        aIni.ReadBool(sExerciseInfoOptions, QStringLiteral("AthleteImageVisible"), true));
    FExerciseInfoOptions->SetOnlyNumbersInTable(
        aIni.ReadBool(sExerciseInfoOptions, QStringLiteral("OnlyNumbersInTable"), false));

    FOverviewOptions->SetHeartbeatMiddleIntensityPerc(aIni.ReadInteger(
        sOverviewOptions, QStringLiteral("Heartbeat Middle Intensity Percentage"), 60));
    FOverviewOptions->SetHeartbeatHighIntensityPerc(aIni.ReadInteger(
        sOverviewOptions, QStringLiteral("Heartbeat High Intensity Percentage"), 85));
    FOverviewOptions->SetOnlyNumbersInTable(
        aIni.ReadBool(sOverviewOptions, QStringLiteral("Only Numbers In Table"), false));

    FDefaultPreparationID = aIni.ReadInteger(sGeneral, QStringLiteral("Default Preparation"), 0);

    // Applies each table entry's Set to the value read under its key, with its listed default,
    // e.g. 40 for BubbleGraphMinStamina.
    for (const TMIPSetting &setting : kMIPSettings)
        (FMIPOptions.get()->*setting.Set)(
            aIni.ReadInteger(sMIPOptions, QString::fromLatin1(setting.Key), setting.Default));

    FShowHeartbeatZones = aIni.ReadBool(sTimeGraph, QStringLiteral("Show Heartbeat Zones"), false);

    // The installation settings come first, so the key is known for the password.
    TnukDigitalPitchRepairOptions &dpr = *FDigitalPitchRepairOptions;
    // Read before the client secret and the password, both of which are deciphered with it.
    const QString key
        = aIni.ReadString(sDigitalPitchRepair, QStringLiteral("EncryptionKey"), QString());
    dpr.SetEncryptionKey(key);
    dpr.SetClientID(aIni.ReadString(sDigitalPitchRepair, QStringLiteral("ClientID"),
                                    QStringLiteral("VelotraAPI")));
    // The client secret may be stored enciphered; a plain one is still read.
    const QString secret
        = aIni.ReadString(sDigitalPitchRepair, QStringLiteral("ClientSecret"), QString());
    // The whole stored text, prefix included, is passed to DecryptString.
    dpr.SetClientSecret(secret.startsWith(sStoredSecretPrefix) ? DecryptString(secret, key)
                                                               : secret);
    dpr.SetIdentityBaseURL(
        aIni.ReadString(sDigitalPitchRepair, QStringLiteral("IdentityBaseURL"), QString()));
    dpr.SetBaseURLLiveStreams(
        aIni.ReadString(sDigitalPitchRepair, QStringLiteral("BaseURLLiveStreams"), QString()));
    dpr.SetBaseURLDigitalPitchRepair(aIni.ReadString(
        sDigitalPitchRepair, QStringLiteral("BaseURLDigitalPitchRepair"), QString()));
    dpr.SetKestrovaUsername(
        aIni.ReadString(sDigitalPitchRepair, QStringLiteral("username"), QString()));
    // Unlike the client secret, the password is always passed to DecryptString, with no prefix
    // test.
    dpr.SetKestrovaPassword(DecryptString(
        aIni.ReadString(sDigitalPitchRepair, QStringLiteral("password"), QString()), key));
    dpr.SetHomeTeam(aIni.ReadString(sDigitalPitchRepair, QStringLiteral("hometeam"), QString()));
    dpr.SetNewDamageIsRepaired(
        aIni.ReadBool(sDigitalPitchRepair, QStringLiteral("NewDamageIsRepaired"), true));
}

void TnukTabletConfig::WriteSettings(TnukIniFile &aIni) const
{
    // Writes the InstallationID currently held, which may be one ReadSettings generated because
    // the file had none.
    aIni.WriteString(sGeneral, QStringLiteral("AppGUID"), FInstallationID);

    // ReadSettings reads only sections 1 to Count, so sections left in the file beyond a shorter
    // list are not read back. The entries' GUID and Configured state are neither written here nor
    // read there.
    aIni.WriteInteger(sAvailableServers, QStringLiteral("Count"), ServerCount());
    for (int i = 0; i < ServerCount(); ++i) {
        // FSelectedServer is compared by address, so exactly one section is written with IsDefault
        // true when the selection is listed, and none when it is null.
        const TnukAvailableServer *server = FAvailableServers[size_t(i)].get();
        const QString section = serverSection(i + 1);
        aIni.WriteString(section, QStringLiteral("ServerName"), server->ServerName());
        aIni.WriteString(section, QStringLiteral("IP-Address"), server->IPAddress());
        // The default is the selected server, whatever the marks say.
        aIni.WriteBool(section, QStringLiteral("IsDefault"), server == FSelectedServer);
        aIni.WriteInteger(section, QStringLiteral("Port"), server->PortNr());
    }

    for (const TnukSummaryValuesEnum value : SummaryValues)
        FExerciseInfoOptions->GetValue(value)->SaveToIni(aIni, value);

    aIni.WriteBool(sExerciseInfoOptions, QStringLiteral("AthleteImageVisible"),
                   FExerciseInfoOptions->AthleteImageVisible());
    aIni.WriteBool(sExerciseInfoOptions, QStringLiteral("OnlyNumbersInTable"),
                   FExerciseInfoOptions->OnlyNumbersInTable());

    aIni.WriteInteger(sOverviewOptions, QStringLiteral("Heartbeat Middle Intensity Percentage"),
                      FOverviewOptions->HeartbeatMiddleIntensityPerc());
    aIni.WriteInteger(sOverviewOptions, QStringLiteral("Heartbeat High Intensity Percentage"),
                      FOverviewOptions->HeartbeatHighIntensityPerc());
    aIni.WriteBool(sOverviewOptions, QStringLiteral("Only Numbers In Table"),
                   FOverviewOptions->OnlyNumbersInTable());

    aIni.WriteInteger(sGeneral, QStringLiteral("Default Preparation"), FDefaultPreparationID);

    // Same table and order as the read loop; Get supplies each value.
    for (const TMIPSetting &setting : kMIPSettings)
        aIni.WriteInteger(sMIPOptions, QString::fromLatin1(setting.Key),
                          (FMIPOptions.get()->*setting.Get)());

    aIni.WriteBool(sTimeGraph, QStringLiteral("Show Heartbeat Zones"), FShowHeartbeatZones);

    // The installation settings are never written.
    const TnukDigitalPitchRepairOptions &dpr = *FDigitalPitchRepairOptions;
    // Only these four cloud keys are written. The password goes out through EncryptString with the
    // key loaded from the file.
    aIni.WriteString(sDigitalPitchRepair, QStringLiteral("username"), dpr.KestrovaUsername());
    aIni.WriteString(sDigitalPitchRepair, QStringLiteral("password"),
                     EncryptString(dpr.KestrovaPassword(), dpr.EncryptionKey()));
    aIni.WriteString(sDigitalPitchRepair, QStringLiteral("hometeam"), dpr.HomeTeam());
    aIni.WriteBool(sDigitalPitchRepair, QStringLiteral("NewDamageIsRepaired"),
                   dpr.NewDamageIsRepaired());
}

void TnukTabletConfig::ClearServers()
{
    // Nulled before the entries are destroyed, so the selection never points at a freed server.
    FSelectedServer = nullptr;
    FAvailableServers.clear();
}

void TnukTabletConfig::ClearDefaultMarks(const TnukAvailableServer *aExcept)
{
    // With aExcept null, every entry loses its mark.
    for (const auto &server : FAvailableServers) {
        if (server.get() != aExcept)
            server->SetIsDefault(false);
    }
}

TnukAvailableServer *TnukTabletConfig::AddAvailableServer(const QString &aServerName,
                                                          const QString &aIPAddress, int aPortNr,
                                                          bool aIsDefault, const QString &aGUID)
{
    auto server = std::make_unique<TnukAvailableServer>();
    server->SetServerName(aServerName);
    server->SetIPAddress(aIPAddress);
    server->SetIsDefault(aIsDefault);
    server->SetPortNr(aPortNr);
    if (!aGUID.isEmpty())
        server->SetGUID(aGUID);
    // Marks are cleared before the new entry is appended, so the new entry keeps its own mark.
    if (aIsDefault)
        ClearDefaultMarks(nullptr);
    FAvailableServers.push_back(std::move(server));
    return FAvailableServers.back().get();
}

TnukAvailableServer *TnukTabletConfig::AddServerIfNotExist(const QString &aServerName,
                                                           const QString &aIPAddress, int aPortNr,
                                                           bool aIsDefault, const QString &aGUID)
{
    const auto found
        = std::find_if(FAvailableServers.begin(), FAvailableServers.end(), [&](const auto &s) {
              // Name and address must both match exactly (case-sensitive). The port and GUID play
              // no part in the match.
              return s->ServerName() == aServerName && s->IPAddress() == aIPAddress;
          });
    if (found == FAvailableServers.end())
        return AddAvailableServer(aServerName, aIPAddress, aPortNr, aIsDefault, aGUID);
    TnukAvailableServer *server = found->get();
    // A matched entry is marked again here, which is what lets it survive a ServerRemove that
    // follows ServersClear.
    server->SetConfigured(true);
    server->SetServerName(aServerName);
    server->SetIPAddress(aIPAddress);
    server->SetIsDefault(aIsDefault);
    server->SetPortNr(aPortNr);
    if (!aGUID.isEmpty())
        server->SetGUID(aGUID);
    // Clears every other mark but keeps this entry's own.
    if (aIsDefault)
        ClearDefaultMarks(server);
    return server;
}

void TnukTabletConfig::EditAvailableServer(TnukAvailableServer *aServer, const QString &aServerName,
                                           const QString &aIPAddress, bool aIsDefault)
{
    // A null server is ignored, and nothing changes.
    if (!aServer)
        return;
    if (aIsDefault) {
        ClearDefaultMarks(nullptr);
        // Has an effect only if aServer is in the list. An unlisted server still gets its fields
        // and mark set, but the selection becomes null.
        SetSelectedServer(aServer);
    }
    aServer->SetServerName(aServerName);
    aServer->SetIPAddress(aIPAddress);
    aServer->SetIsDefault(aIsDefault);
}

void TnukTabletConfig::ServersClear()
{
    for (const auto &server : FAvailableServers)
        server->SetConfigured(false);
}

void TnukTabletConfig::ServerRemove()
{
    // Walks backwards so that erasing index i does not shift the entries still to be visited. The
    // test `i-- > 0` stops at zero without unsigned underflow.
    for (auto i = FAvailableServers.size(); i-- > 0;) {
        if (FAvailableServers[i]->Configured())
            continue;
        // Clears the selection before the erase, so it never dangles.
        if (FAvailableServers[i].get() == FSelectedServer)
            FSelectedServer = nullptr;
        FAvailableServers.erase(FAvailableServers.begin() + std::ptrdiff_t(i));
    }
}

void TnukTabletConfig::SetAvailableServers(TServerList aServers)
{
    TnukAvailableServer *selected = FSelectedServer;
    // The old entries are destroyed here. The saved pointer is only compared afterwards, never
    // dereferenced.
    FAvailableServers = std::move(aServers);
    FSelectedServer = nullptr;
    // Keeps the old selection only if the same object was moved into the new list; an equal copy
    // does not count.
    SetSelectedServer(selected);
}

TnukAvailableServer *TnukTabletConfig::Server(int aIndex) const
{
    if (aIndex < 0 || aIndex >= ServerCount())
        throw std::out_of_range("TnukTabletConfig::Server: index out of range");
    return FAvailableServers[size_t(aIndex)].get();
}

TnukAvailableServer *TnukTabletConfig::ServerByGUID(const QString &aGUID) const
{
    for (const auto &server : FAvailableServers) {
        // Returns the first match. An empty aGUID matches only an entry whose GUID is also empty.
        if (server->GUID().compare(aGUID, Qt::CaseInsensitive) == 0)
            return server.get();
    }
    return nullptr;
}

void TnukTabletConfig::SetSelectedServer(TnukAvailableServer *aServer)
{
    // Compares by address. A null or unlisted aServer leaves the selection null.
    const bool listed = std::any_of(FAvailableServers.cbegin(), FAvailableServers.cend(),
                                    [aServer](const auto &s) { return s.get() == aServer; });
    FSelectedServer = listed ? aServer : nullptr;
}

TnukTabletConfig *TabletConfig()
{
    // C++ initialises a function-local static exactly once, even when first called from several
    // threads; it is destroyed at program exit.
    static TnukTabletConfig instance;
    return &instance;
}
