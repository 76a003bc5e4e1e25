/*
 * Exercises TnukTabletConfig's loading and saving of its ini file. The tests cover which file is
 * chosen (an explicit name, the file beside the executable, or the per-user file), the defaults,
 * and byte-identical round trips. They also check that unknown text and spelling survive a save,
 * the rules for reading and selecting servers, password encryption with the key from the
 * DigitalPitchRepair section, and the handling of unreadable, unwritable and locale-formatted
 * input. Helpers in the anonymous namespace write and read raw files, set every saved setting
 * (setEverything) and snapshot everything saved as text (dump). Each test gets a fresh temporary
 * folder from init(), and init()/cleanup() delete the files at both fixed locations so that file
 * choice always starts from nothing.
 */
#include "nukFileUtils.h"
#include "nukFullDisk.h"
#include "nukIniFile.h"
#include "nukStrUtils.h"
#include "nukTabletConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/stat.h>

namespace {

// Written as EncryptionKey into several test files and set on the global instance in
// globalInstance. This is why the "aes:" values in storedSecrets and globalInstance agree.
const QString K1 = QStringLiteral("0123456789abcdef0123456789abcdef");

// Braces, uppercase hex digits and 8-4-4-4-12 groups; a GUID in lowercase would not match.
const QRegularExpression guidForm(
    QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));

// A failed QVERIFY here returns only from this helper, so the calling test runs on, but Qt still
// records the failure. Truncate makes the file hold exactly these bytes, even if it existed
// before.
void writeFile(const QString &name, const QByteArray &bytes)
{
    QFile f(name);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

// Gives an empty array when the file cannot be opened, so comparing against a missing file
// compares against empty bytes.
QByteArray readFile(const QString &name)
{
    QFile f(name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Reads the file with a separate TnukIniFile, so the checks see what was actually written rather
// than what the config object holds. The result of LoadFromFile is not checked.
TnukIniFile iniOf(const QString &name)
{
    TnukIniFile ini;
    ini.LoadFromFile(name);
    return ini;
}

QStringList serverNames(const TnukTabletConfig &c)
{
    QStringList names;
    for (const auto &s : c.AvailableServers())
        names.append(s->ServerName());
    return names;
}

// Keeps only the permission bits (including setuid, setgid and sticky) and returns 0 when stat
// fails. A missing path therefore never equals 0700 or 0600.
mode_t modeOf(const QString &name)
{
    struct stat st = {};
    if (::stat(QFile::encodeName(name).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

// Sets every saved setting to a value other than its default.
void setEverything(TnukTabletConfig &c)
{
    // Values are chosen to differ from the defaults; the second server is selected, although the
    // first one added with the default mark is "Pitch 2".
    c.SetInstallationID(QStringLiteral("{11111111-2222-3333-4444-555555555555}"));
    c.AddAvailableServer("Pitch 1", "192.168.1.10", 8080, false, {});
    c.AddAvailableServer("Pitch 2", "tracker.local", 9000, true, {});
    c.AddAvailableServer("Hall", "::1", 1, false, {});
    c.SetSelectedServer(c.Server(1));
    // Values derive from the enum number, so the columns differ from one another and a swap
    // between sections would show in dump(). For example, v = 3 gives hidden, deviation 0.75,
    // LowRed true, PartAverage false and colour 0x030609.
    for (const TnukSummaryValuesEnum v : SummaryValues) {
        TnukExerciseInfoColumn *col = c.ExerciseInfoOptions()->GetValue(v);
        col->SetVisible(int(v) % 2 == 0);
        col->SetDeviation(0.25 * int(v));
        col->SetLowRed(int(v) % 3 == 0);
        col->SetPartAverage(int(v) % 4 == 0);
        col->SetColor(0x010203 * int(v));
    }
    c.ExerciseInfoOptions()->SetAthleteImageVisible(false);
    c.ExerciseInfoOptions()->SetOnlyNumbersInTable(true);
    c.OverviewOptions()->SetHeartbeatMiddleIntensityPerc(55);
    c.OverviewOptions()->SetHeartbeatHighIntensityPerc(91);
    c.OverviewOptions()->SetOnlyNumbersInTable(true);
    c.SetDefaultPreparationID(42);
    TnukMIPOptions *m = c.MIPOptions();
    m->SetBubbleGraphMinStamina(1);
    m->SetBubbleGraphMaxStamina(2);
    m->SetBubbleGraphMinPeakoutput(3);
    m->SetBubbleGraphMaxPeakOutput(4);
    m->SetGradientGraphMinStamina(5);
    m->SetGradientGraphMaxStamina(6);
    m->SetGradientGraphMinPeakoutput(7);
    m->SetGradientGraphMaxPeakOutput(8);
    c.SetShowHeartbeatZones(true);
    TnukDigitalPitchRepairOptions *d = c.DigitalPitchRepairOptions();
    d->SetKestrovaUsername(QStringLiteral("coach@example.org"));
    d->SetKestrovaPassword(QStringLiteral("p=ss wörd=="));
    d->SetHomeTeam(QStringLiteral("FC Example"));
    d->SetNewDamageIsRepaired(false);
}

// Everything that is saved, as text, for comparing two objects.
QStringList dump(const TnukTabletConfig &c)
{
    // Also covers the installation values (EncryptionKey, ClientID, the URLs), which setEverything
    // never sets, so a round trip shows whether they came back from the file unchanged.
    QStringList out;
    out << c.InstallationID();
    for (const auto &s : c.AvailableServers())
        out << QStringLiteral("%1|%2|%3|%4")
                   .arg(s->ServerName(), s->IPAddress())
                   .arg(s->PortNr())
                   .arg(s.get() == c.SelectedServer());
    for (const TnukSummaryValuesEnum v : SummaryValues) {
        const TnukExerciseInfoColumn *col = c.ExerciseInfoOptions()->GetValue(v);
        out << QStringLiteral("%1|%2|%3|%4|%5")
                   .arg(col->Visible())
                   .arg(col->Deviation())
                   .arg(col->LowRed())
                   .arg(col->PartAverage())
                   .arg(col->Color());
    }
    const auto *e = c.ExerciseInfoOptions();
    const auto *o = c.OverviewOptions();
    const auto *m = c.MIPOptions();
    const auto *d = c.DigitalPitchRepairOptions();
    out << QString::number(e->AthleteImageVisible()) << QString::number(e->OnlyNumbersInTable())
        << QString::number(o->HeartbeatMiddleIntensityPerc())
        << QString::number(o->HeartbeatHighIntensityPerc())
        << QString::number(o->OnlyNumbersInTable()) << QString::number(c.DefaultPreparationID())
        << QString::number(m->BubbleGraphMinStamina())
        << QString::number(m->BubbleGraphMaxStamina())
        << QString::number(m->BubbleGraphMinPeakoutput())
        << QString::number(m->BubbleGraphMaxPeakOutput())
        << QString::number(m->GradientGraphMinStamina())
        << QString::number(m->GradientGraphMaxStamina())
        << QString::number(m->GradientGraphMinPeakoutput())
        << QString::number(m->GradientGraphMaxPeakOutput())
        << QString::number(c.ShowHeartbeatZones()) << d->KestrovaUsername() << d->KestrovaPassword()
        << d->HomeTeam() << QString::number(d->NewDamageIsRepaired()) << d->EncryptionKey()
        << d->ClientID() << d->ClientSecret() << d->IdentityBaseURL() << d->BaseURLLiveStreams()
        << d->BaseURLDigitalPitchRepair();
    return out;
}

} // namespace

// Every slot loads from or saves to files in FDir, except the ones that test where the file goes
// by default.
class TestTabletConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void defaultsWithoutFile();
    void fullRoundTrip();
    void handWrittenFile();
    void serverSections_data();
    void serverSections();
    void newGuidsEveryLoad();
    void savedDefaultIsTheSelectedServer();
    void shorterListLeavesStaleSections();
    void longServerListIsKept_data();
    void longServerListIsKept();
    void serverListOperations();
    void settingsModuleRebuild();
    void storedSecrets();
    void fileChoice();
    void unreadableAndUnwritable();
    void failedWriteKeepsOldFile();
    void deviationFollowsLocale();
    void zoneListsNeverTouchTheFile();
    void globalInstance();

private:
    // A path inside this test's temporary folder.
    QString file(const QString &name) const { return FDir->filePath(name); }
    // Created anew in init() for each test and deleted in cleanup(), so no test sees another's
    // files.
    std::unique_ptr<QTemporaryDir> FDir;
};

// The folder of the user file is removed too, so that defaultsWithoutFile can see it created with
// mode 0700. QDir::rmdir removes only an empty folder, so a folder with other content stays.
void TestTabletConfig::init()
{
    FDir = std::make_unique<QTemporaryDir>();
    QVERIFY(FDir->isValid());
    QFile::remove(TnukTabletConfig::ExecutableIniFilename());
    QFile::remove(TnukTabletConfig::UserIniFilename());
    QDir().rmdir(QFileInfo(TnukTabletConfig::UserIniFilename()).path());
}

// Deletes any file a test left at the two fixed locations before the temporary folder goes.
void TestTabletConfig::cleanup()
{
    QFile::remove(TnukTabletConfig::ExecutableIniFilename());
    QFile::remove(TnukTabletConfig::UserIniFilename());
    FDir.reset();
}

// With no file anywhere, loading with an empty name still succeeds: it picks the per-user path,
// creates its folder, sets every default and writes nothing.
void TestTabletConfig::defaultsWithoutFile()
{
    TnukTabletConfig c;
    // No file is chosen before the first load.
    QVERIFY(c.IniFilename().isEmpty());
    QVERIFY(c.LoadConfig(QString()));

    // No file beside the executable: the per-user folder, created owner-only.
    const QString expected = GetCommonAppDataFolder() + QStringLiteral("Velotra/")
                             + QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName()
                             + QStringLiteral(".ini");
    // Absolute paths are compared so that separators and relative parts do not matter.
    // completeBaseName drops only the last suffix of the executable's name.
    QCOMPARE(QFileInfo(c.IniFilename()).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    QVERIFY(QFileInfo(QFileInfo(expected).path()).isDir());
    QCOMPARE(modeOf(QFileInfo(expected).path()), mode_t(0700));
    QVERIFY(!QFileInfo::exists(expected)); // loading writes nothing

    // With no file to read, a new installation id is made in GUID form.
    QVERIFY(guidForm.match(c.InstallationID()).hasMatch());
    QCOMPARE(c.ServerCount(), 0);
    QCOMPARE(c.SelectedServer(), nullptr);
    const auto *dist = c.ExerciseInfoOptions()->GetValue(soeDistance);
    QVERIFY(dist->Visible());
    QCOMPARE(dist->Deviation(), 1.0);
    QVERIFY(!dist->LowRed());
    QVERIFY(!dist->PartAverage());
    QCOMPARE(dist->Color(), 16448250);
    QCOMPARE(c.ExerciseInfoOptions()->GetValue(soeHIHBTime)->Color(), 12829635);
    QCOMPARE(c.ExerciseInfoOptions()->GetValue(soeHeartbeatMax)->Color(), 10197915);
    // The column of soeNone is never loaded.
    QVERIFY(!c.ExerciseInfoOptions()->GetValue(soeNone)->Visible());
    QCOMPARE(c.ExerciseInfoOptions()->GetValue(soeNone)->Color(), 0);
    QVERIFY(c.ExerciseInfoOptions()->AthleteImageVisible());
    QVERIFY(!c.ExerciseInfoOptions()->OnlyNumbersInTable());
    QCOMPARE(c.OverviewOptions()->HeartbeatMiddleIntensityPerc(), 60);
    QCOMPARE(c.OverviewOptions()->HeartbeatHighIntensityPerc(), 85);
    QVERIFY(!c.OverviewOptions()->OnlyNumbersInTable());
    QCOMPARE(c.DefaultPreparationID(), 0);
    const auto *m = c.MIPOptions();
    QCOMPARE(m->BubbleGraphMinStamina(), 40);
    QCOMPARE(m->BubbleGraphMaxStamina(), 150);
    QCOMPARE(m->BubbleGraphMinPeakoutput(), 40);
    QCOMPARE(m->BubbleGraphMaxPeakOutput(), 150);
    QCOMPARE(m->GradientGraphMinStamina(), 70);
    QCOMPARE(m->GradientGraphMaxStamina(), 130);
    QCOMPARE(m->GradientGraphMinPeakoutput(), 70);
    QCOMPARE(m->GradientGraphMaxPeakOutput(), 130);
    QVERIFY(!c.ShowHeartbeatZones());
    const auto *d = c.DigitalPitchRepairOptions();
    QCOMPARE(d->ClientID(), QStringLiteral("VelotraAPI"));
    QVERIFY(d->EncryptionKey().isEmpty());
    QVERIFY(d->ClientSecret().isEmpty());
    QVERIFY(d->IdentityBaseURL().isEmpty());
    QVERIFY(d->BaseURLLiveStreams().isEmpty());
    QVERIFY(d->BaseURLDigitalPitchRepair().isEmpty());
    QVERIFY(d->KestrovaUsername().isEmpty());
    QVERIFY(d->KestrovaPassword().isEmpty());
    QVERIFY(d->HomeTeam().isEmpty());
    // Unlike the other DigitalPitchRepair flags, NewDamageIsRepaired defaults to true.
    QVERIFY(d->NewDamageIsRepaired());

    // The first save creates the file, owner-only.
    QString error;
    // QVERIFY2 prints the reason SaveConfig gave if it fails.
    QVERIFY2(c.SaveConfig(QString(), &error), qPrintable(error));
    // The file is created with mode 0600, readable and writable only by its owner.
    QCOMPARE(modeOf(expected), mode_t(0600));
}

void TestTabletConfig::fullRoundTrip()
{
    const QString name = file("full.ini");
    // Only the installation settings are written beforehand; everything else comes from
    // setEverything. These keys are never set through the config, so they must survive the save
    // unchanged.
    writeFile(name, "[DigitalPitchRepair]\n"
                    "EncryptionKey="
                        + K1.toUtf8()
                        + "\n"
                          "ClientID=OtherClient\n"
                          "ClientSecret=plain-secret\n"
                          "IdentityBaseURL=https://id.example/\n"
                          "BaseURLLiveStreams=https://api.example/\n"
                          "BaseURLDigitalPitchRepair=https://dpr.example/\n");
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    setEverything(c);
    QString error;
    // An empty name saves to the file that was loaded.
    QVERIFY2(c.SaveConfig(QString(), &error), qPrintable(error));

    TnukTabletConfig back;
    QVERIFY(back.LoadConfig(name));
    // A second object loaded from the saved file must match field for field, including the
    // installation values.
    QCOMPARE(dump(back), dump(c));
    // The selection comes back through the IsDefault mark that the save wrote for the selected
    // server.
    QCOMPARE(back.SelectedServer(), back.Server(1));

    // Saving what was loaded changes no byte.
    const QByteArray first = readFile(name);
    QVERIFY(back.SaveConfig(QString()));
    // Saving exactly what was loaded must reproduce the file byte for byte, so key order, number
    // formats and line endings are stable.
    QCOMPARE(readFile(name), first);

    // Every setting is in the file; the installation settings stay as they were.
    const TnukIniFile ini = iniOf(name);
    // The six installation keys keep their places first, and the four user settings follow in the
    // order the config writes them.
    QCOMPARE(ini.Keys("DigitalPitchRepair"),
             QStringList({"EncryptionKey", "ClientID", "ClientSecret", "IdentityBaseURL",
                          "BaseURLLiveStreams", "BaseURLDigitalPitchRepair", "username", "password",
                          "hometeam", "NewDamageIsRepaired"}));
    // 7 fixed sections (DigitalPitchRepair, General, AvailableServers, ExerciseInfoOptions,
    // OverviewOptions, MIPOptions and TimeGraph), 20 summary-value sections and one section for
    // each of the 3 servers.
    QCOMPARE(ini.Sections().size(), 7 + 20 + 3);
    int keys = 0;
    for (const QString &s : ini.Sections())
        keys += int(ini.Keys(s).size());
    // 127 keys come from the fixed and summary-value sections; each of the 3 server sections adds
    // its 4 keys.
    QCOMPARE(keys, 127 + 3 * 4);
    // The password never appears in clear.
    QVERIFY(!first.contains("p=ss"));
    QVERIFY(ini.ReadString("DigitalPitchRepair", "password", {}).startsWith("aes:"));
    // This two-argument form takes the key explicitly; it decrypts with K1 back to the text set in
    // setEverything.
    QCOMPARE(DecryptString(ini.ReadString("DigitalPitchRepair", "password", {}), K1),
             QStringLiteral("p=ss wörd=="));
    // The order of writing.
    QCOMPARE(ini.Sections().mid(0, 3),
             QStringList({"DigitalPitchRepair", "General", "AvailableServers"}));
    // Index 6 follows the 3 leading sections and the 3 server sections. The summary values fill
    // indices 6 to 25, so hb_max, the last of the 20, is at 25.
    QCOMPARE(ini.Sections().at(6), QStringLiteral("Distance"));
    QCOMPARE(ini.Sections().at(25), QStringLiteral("hb_max"));
    QCOMPARE(ini.Sections().mid(26),
             QStringList({"ExerciseInfoOptions", "OverviewOptions", "MIPOptions", "TimeGraph"}));
    QCOMPARE(ini.Keys("General"), QStringList({"AppGUID", "Default Preparation"}));
    // In the file all four peak-output keys are spelled "Peakoutput", though two of the getters
    // spell it "PeakOutput".
    QCOMPARE(ini.Keys("MIPOptions"),
             QStringList({"BubbleGraphMinStamina", "BubbleGraphMaxStamina",
                          "BubbleGraphMinPeakoutput", "BubbleGraphMaxPeakoutput",
                          "GradientGraphMinStamina", "GradientGraphMaxStamina",
                          "GradientGraphMinPeakoutput", "GradientGraphMaxPeakoutput"}));
    // No GUID key is written; server GUIDs are made afresh at each load.
    QCOMPARE(ini.Keys("AvailableServer2"),
             QStringList({"ServerName", "IP-Address", "IsDefault", "Port"}));
    QCOMPARE(ini.Keys("HIHBTime"),
             QStringList({"Visible", "Deviation", "LowRed", "PartAverage", "Color"}));
}

void TestTabletConfig::handWrittenFile()
{
    const QString name = file("hand.ini");
    // The file has CRLF endings, a comment, mixed-case section and key names, padded values, an
    // '=' inside a value, and unknown keys and sections. Names are matched without regard to case,
    // and values that do not parse fall back to defaults.
    writeFile(name, "; kept by the installer\r\n"
                    "[general]\r\n"
                    "  appguid =  {ABCDEF01-2345-6789-ABCD-EF0123456789}  \r\n"
                    "Site = North Stadium\r\n"
                    "[AVAILABLESERVERS]\r\n"
                    "count=2\r\n"
                    "[availableserver1]\r\n"
                    "servername = Main\r\n"
                    "ip-address=10.0.0.1\r\n"
                    "IsDefault=true\r\n"
                    "Port=abc\r\n"
                    "[AvailableServer2]\r\n"
                    "ServerName=Spare=B\r\n"
                    "IP-Address=10.0.0.2\r\n"
                    "Port= 2020 \r\n"
                    "[distance]\r\n"
                    "Visible=0\r\n"
                    "Deviation=2.5\r\n"
                    "LowRed=7\r\n"
                    "Color=#FF\r\n"
                    "Unknown=keep\r\n"
                    "[HID]\r\n"
                    "Deviation=wide\r\n"
                    "[Extra]\r\n"
                    "Anything=goes\r\n");
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    QCOMPARE(c.InstallationID(), QStringLiteral("{ABCDEF01-2345-6789-ABCD-EF0123456789}"));
    // Only the first '=' separates key and value, so "Spare=B" stays whole.
    QCOMPARE(serverNames(c), QStringList({"Main", "Spare=B"}));
    // "true" is no integer: the default, false; so no server is marked and
    // the first is selected.
    QVERIFY(!c.Server(0)->IsDefault());
    QCOMPARE(c.SelectedServer(), c.Server(0));
    // "abc" is no number, so the port gets its default, 12345.
    QCOMPARE(c.Server(0)->PortNr(), 12345);
    // The spaces around 2020 are trimmed before parsing.
    QCOMPARE(c.Server(1)->PortNr(), 2020);
    const auto *dist = c.ExerciseInfoOptions()->GetValue(soeDistance);
    QVERIFY(!dist->Visible());
    QCOMPARE(dist->Deviation(), 2.5);
    // Any non-zero integer reads as true; 7 counts as set.
    QVERIFY(dist->LowRed());
    // "#FF" does not parse as an integer, so the default colour stays.
    QCOMPARE(dist->Color(), 16448250);
    // "wide" does not parse as a number, so the deviation keeps its default, 1.0.
    QCOMPARE(c.ExerciseInfoOptions()->GetValue(soeHID)->Deviation(), 1.0);
    // Missing sections give their defaults.
    QCOMPARE(c.OverviewOptions()->HeartbeatHighIntensityPerc(), 85);
    QCOMPARE(c.MIPOptions()->GradientGraphMaxStamina(), 130);

    QVERIFY(c.SaveConfig(QString()));
    const QByteArray saved = readFile(name);
    // The save rewrites the file in place: the comment, the original section spelling and the CRLF
    // endings stay at the start.
    QVERIFY(saved.startsWith("; kept by the installer\r\n[general]\r\n"));
    const TnukIniFile ini = iniOf(name);
    QCOMPARE(ini.ReadString("General", "Site", {}), QStringLiteral("North Stadium"));
    QCOMPARE(ini.ReadString("Distance", "Unknown", {}), QStringLiteral("keep"));
    QCOMPARE(ini.ReadString("Extra", "Anything", {}), QStringLiteral("goes"));
    // IsDefault is rewritten from the selection, which fell on the first server.
    QCOMPARE(ini.ReadString("AvailableServer1", "IsDefault", {}), QStringLiteral("1"));
    // The default that replaced "abc" is what gets written.
    QCOMPARE(ini.ReadString("AvailableServer1", "Port", {}), QStringLiteral("12345"));
    QCOMPARE(ini.ReadString("AvailableServer2", "ServerName", {}), QStringLiteral("Spare=B"));
    // Names keep the spelling the file gave them.
    QVERIFY(ini.Sections().contains("availableserver1"));
    QVERIFY(ini.Keys("General").contains("appguid"));
}

void TestTabletConfig::serverSections_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<int>("selected"); // -1: none

    // Without an AvailableServers section, the server sections are not read at all.
    QTest::newRow("no AvailableServers")
        << QByteArray("[AvailableServer1]\nServerName=A\n") << QStringList() << -1;
    // Count decides how many entries there are. A missing third section gives an entry with an
    // empty name, and with no server marked, the first is selected.
    QTest::newRow("Count 3 with two sections")
        << QByteArray("[AvailableServers]\nCount=3\n[AvailableServer1]\nServerName=A\n"
                      "[AvailableServer2]\nServerName=B\n")
        << QStringList({"A", "B", ""}) << 0;
    // Marks are read in order and each one replaces the previous selection, so C, index 2, wins.
    QTest::newRow("defaults 1 0 1: the last marked wins")
        << QByteArray("[AvailableServers]\nCount=3\n[AvailableServer1]\nServerName=A\nIsDefault=1\n"
                      "[AvailableServer2]\nServerName=B\nIsDefault=0\n"
                      "[AvailableServer3]\nServerName=C\nIsDefault=1\n")
        << QStringList({"A", "B", "C"}) << 2;
    QTest::newRow("defaults 0 0 0: the first")
        << QByteArray("[AvailableServers]\nCount=3\n[AvailableServer1]\nServerName=A\nIsDefault=0\n"
                      "[AvailableServer2]\nServerName=B\nIsDefault=0\n"
                      "[AvailableServer3]\nServerName=C\nIsDefault=0\n")
        << QStringList({"A", "B", "C"}) << 0;
    // A negative or unparseable Count gives an empty list, not an error.
    QTest::newRow("negative Count")
        << QByteArray("[AvailableServers]\nCount=-4\n") << QStringList() << -1;
    QTest::newRow("broken Count") << QByteArray("[AvailableServers]\nCount=many\n") << QStringList()
                                  << -1;
}

// Each entry loaded from the file starts configured with state stkUnknown. Entries without a
// section get an empty name and address and the default port.
void TestTabletConfig::serverSections()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, names);
    QFETCH(int, selected);
    const QString name = file("servers.ini");
    writeFile(name, text);
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    QCOMPARE(serverNames(c), names);
    QCOMPARE(c.SelectedServer(), selected < 0 ? nullptr : c.Server(selected));
    for (const auto &s : c.AvailableServers()) {
        QVERIFY(s->Configured());
        QCOMPARE(s->State(), stkUnknown);
        if (s->ServerName().isEmpty()) {
            QVERIFY(s->IPAddress().isEmpty());
            QCOMPARE(s->PortNr(), 12345);
        }
    }
}

// A list longer than any installation's is kept whole, through a save and
// the next load; a "Count" far beyond the sections the file holds still makes
// no more entries than the short list's bound.
void TestTabletConfig::longServerListIsKept_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("sections");
    QTest::addColumn<int>("kept");
    // Count equals the number of sections, 1001, so all of them load.
    QTest::newRow("1,001 servers") << 1001 << 1001 << 1001;
    // Count of 2147483647 with only 2 sections: the list stops at 1000 entries, S1, S2 and 998
    // empty ones, instead of trying to build 2147483647.
    QTest::newRow("Count far beyond the sections") << 2147483647 << 2 << 1000;
}

void TestTabletConfig::longServerListIsKept()
{
    QFETCH(int, count);
    QFETCH(int, sections);
    QFETCH(int, kept);
    QByteArray text = "[AvailableServers]\nCount=" + QByteArray::number(count) + "\n";
    for (int i = 1; i <= sections; ++i)
        text += "[AvailableServer" + QByteArray::number(i) + "]\nServerName=S"
                + QByteArray::number(i)
                + "\nIP-Address=10.0.0.1\nPort=" + QByteArray::number(1000 + i)
                + "\nIsDefault=" + (i == sections ? "1" : "0") + "\n";
    const QString name = file("long.ini");
    writeFile(name, text);
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    QCOMPARE(c.ServerCount(), kept);
    QCOMPARE(c.Server(sections - 1)->ServerName(), QStringLiteral("S%1").arg(sections));
    QCOMPARE(c.Server(sections - 1)->PortNr(), 1000 + sections);
    // The save writes every entry, empty ones included, together with the new Count, so the reload
    // below gives the same length.
    QVERIFY(c.SaveConfig(name));
    TnukTabletConfig again;
    QVERIFY(again.LoadConfig(name));
    QCOMPARE(again.ServerCount(), kept);
    QCOMPARE(serverNames(again), serverNames(c));
    QCOMPARE(again.SelectedServer(), again.Server(sections - 1));
}

void TestTabletConfig::newGuidsEveryLoad()
{
    const QString name = file("guids.ini");
    // An empty AppGUID and two server entries with no sections: all of these GUIDs are generated
    // during loading.
    writeFile(name, "[General]\nAppGUID=\n[AvailableServers]\nCount=2\n");
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    const QString a0 = c.Server(0)->GUID();
    const QString id0 = c.InstallationID();
    QVERIFY(guidForm.match(a0).hasMatch());
    QVERIFY(a0 != c.Server(1)->GUID());
    // Loading again makes new GUIDs for the servers, so a server GUID holds only until the next
    // load.
    QVERIFY(c.LoadConfig(name));
    QVERIFY(c.Server(0)->GUID() != a0);
    // An empty AppGUID gives a new installation id at every load until saved.
    QVERIFY(c.InstallationID() != id0);
    const QString saved = c.InstallationID();
    QVERIFY(c.SaveConfig(QString()));
    QVERIFY(c.LoadConfig(name));
    // Once saved, the installation id is read back unchanged.
    QCOMPARE(c.InstallationID(), saved);
    // Server GUIDs are never saved.
    QVERIFY(!iniOf(name).ValueExists("AvailableServer1", "GUID"));
}

void TestTabletConfig::savedDefaultIsTheSelectedServer()
{
    const QString name = file("default.ini");
    writeFile(name, "");
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    // A is added with the mark but B is selected; the file must follow the selection, not the flag
    // given when adding.
    c.AddAvailableServer("A", "10.0.0.1", 1, true, {});
    c.AddAvailableServer("B", "10.0.0.2", 2, false, {});
    c.AddAvailableServer("C", "10.0.0.3", 3, false, {});
    c.SetSelectedServer(c.Server(1));
    QVERIFY(c.SaveConfig(QString()));
    const TnukIniFile ini = iniOf(name);
    QCOMPARE(ini.ReadString("AvailableServer1", "IsDefault", {}), QStringLiteral("0"));
    QCOMPARE(ini.ReadString("AvailableServer2", "IsDefault", {}), QStringLiteral("1"));
    QCOMPARE(ini.ReadString("AvailableServer3", "IsDefault", {}), QStringLiteral("0"));

    // A server that is not listed selects none.
    TnukAvailableServer stranger;
    // The selection is set only to an entry the list holds; anything else leaves it empty.
    c.SetSelectedServer(&stranger);
    QCOMPARE(c.SelectedServer(), nullptr);
}

void TestTabletConfig::shorterListLeavesStaleSections()
{
    const QString name = file("stale.ini");
    writeFile(name, "");
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    for (const char *n : {"A", "B", "C", "D"})
        c.AddAvailableServer(n, n, 1, false, {});
    QVERIFY(c.SaveConfig(QString()));
    // ServersClear marks every entry unconfigured, AddServerIfNotExist marks the entries it
    // matches as configured again, and ServerRemove drops the rest. The list shrinks from 4
    // entries to 2.
    c.ServersClear();
    c.AddServerIfNotExist("A", "A", 1, false, {});
    c.AddServerIfNotExist("B", "B", 1, false, {});
    c.ServerRemove();
    QVERIFY(c.SaveConfig(QString()));
    const TnukIniFile ini = iniOf(name);
    // The save does not delete sections above the new Count; they stay but are no longer read,
    // because Count is 2.
    QVERIFY(ini.SectionExists("AvailableServer3"));
    QVERIFY(ini.SectionExists("AvailableServer4"));
    TnukTabletConfig back;
    QVERIFY(back.LoadConfig(name));
    QCOMPARE(serverNames(back), QStringList({"A", "B"}));
}

void TestTabletConfig::serverListOperations()
{
    // The object is used without loading any file.
    TnukTabletConfig c;
    TnukAvailableServer *a = c.AddAvailableServer("A", "10.0.0.1", 100, true, {});
    QVERIFY(guidForm.match(a->GUID()).hasMatch());
    QCOMPARE(c.SelectedServer(), nullptr); // adding never selects
    TnukAvailableServer *b = c.AddAvailableServer("B", "10.0.0.2", 200, false,
                                                  "{00000000-0000-0000-0000-00000000000B}");
    QCOMPARE(b->GUID(), QStringLiteral("{00000000-0000-0000-0000-00000000000B}"));
    // GUIDs are looked up without regard to case, so a lowercase "b" finds B.
    QCOMPARE(c.ServerByGUID("{00000000-0000-0000-0000-00000000000b}"), b);
    QVERIFY(a->IsDefault());

    // Same name, other address: a second entry; with the mark it clears all others.
    TnukAvailableServer *a2 = c.AddServerIfNotExist("A", "10.0.0.9", 300, true, {});
    QVERIFY(a2 != a);
    QCOMPARE(c.ServerCount(), 3);
    QVERIFY(!a->IsDefault());
    QVERIFY(a2->IsDefault());
    // Name and address compare exactly, with case.
    QVERIFY(c.AddServerIfNotExist("a", "10.0.0.1", 1, false, {}) != a);
    QCOMPARE(c.ServerCount(), 4);

    // Same name and address: updated in place.
    const QString oldGuid = b->GUID();
    b->SetConfigured(false);
    // The existing entry is returned and marked configured again. Its port is updated, its GUID is
    // kept, and the mark moves to it from a2, but the selection is not changed.
    QCOMPARE(c.AddServerIfNotExist("B", "10.0.0.2", 222, true, {}), b);
    QVERIFY(b->Configured());
    QCOMPARE(b->PortNr(), 222);
    QCOMPARE(b->GUID(), oldGuid);
    QVERIFY(b->IsDefault());
    QVERIFY(!a2->IsDefault());
    QCOMPARE(c.SelectedServer(), nullptr);

    // Editing with the mark selects; the port stays.
    c.EditAvailableServer(a, "A renamed", "10.0.0.100", true);
    QCOMPARE(c.SelectedServer(), a);
    QCOMPARE(a->ServerName(), QStringLiteral("A renamed"));
    QCOMPARE(a->PortNr(), 100);
    QVERIFY(a->IsDefault());
    QVERIFY(!b->IsDefault());
    // Editing without the mark leaves the selection as it was.
    c.EditAvailableServer(b, "B", "10.0.0.2", false);
    QCOMPARE(c.SelectedServer(), a);

    // Removing the selected entry clears the selection.
    c.ServersClear();
    for (const auto &s : c.AvailableServers())
        QVERIFY(!s->Configured());
    // Only b is configured again, so ServerRemove keeps b alone and drops a, the selected entry.
    b->SetConfigured(true);
    c.ServerRemove();
    QCOMPARE(c.ServerCount(), 1);
    QCOMPARE(c.Server(0), b);
    QCOMPARE(c.SelectedServer(), nullptr);
    // Server() checks its index: past the end it throws std::out_of_range.
    QVERIFY_THROWS_EXCEPTION(std::out_of_range, c.Server(1));
}

void TestTabletConfig::settingsModuleRebuild()
{
    // The settings page rebuilds the list from its grid rows in this order.
    TnukTabletConfig c;
    TnukAvailableServer *keep = c.AddAvailableServer("Keep", "10.0.0.1", 1, false, {});
    c.AddAvailableServer("Drop", "10.0.0.2", 2, true, {});
    c.SetSelectedServer(c.Server(1));
    const QString keepGuid = keep->GUID();

    c.ServersClear();
    // Passing the old GUID keeps the entry findable by ServerByGUID; the port changes from 1 to 11
    // in place.
    c.AddServerIfNotExist("Keep", "10.0.0.1", 11, true, keepGuid);
    c.AddServerIfNotExist("New", "10.0.0.3", 3, false, {});
    // The selected "Drop" stayed unconfigured after ServersClear, so the first marked entry,
    // "Keep", becomes the selection.
    if (!c.SelectedServer() || !c.SelectedServer()->Configured()) {
        for (const auto &s : c.AvailableServers()) {
            if (s->IsDefault()) {
                c.SetSelectedServer(s.get());
                break;
            }
        }
    }
    // "Drop" is the only unconfigured entry, so it is the one removed.
    c.ServerRemove();
    QCOMPARE(serverNames(c), QStringList({"Keep", "New"}));
    QCOMPARE(c.SelectedServer(), keep);
    QCOMPARE(c.ServerByGUID(keepGuid), keep);
}

void TestTabletConfig::storedSecrets()
{
    const QString name = file("secrets.ini");
    // "secret" and "ABCDEFGHIJKLMNOPQRSTUVWXYZ012345" (earlier form) under K1.
    const QByteArray base = "[DigitalPitchRepair]\nEncryptionKey=" + K1.toUtf8() + "\n";
    // Both values carry the "aes:" prefix and are deciphered with K1 during loading.
    writeFile(name, base
                        + "password=aes:v5wJUxZgSdg0K2+n8gD2+A==\n"
                          "ClientSecret=aes:Z2o4FNRRIwfnpeu7OYPSfA==\n");
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    QCOMPARE(c.DigitalPitchRepairOptions()->KestrovaPassword(), QStringLiteral("secret"));
    QCOMPARE(c.DigitalPitchRepairOptions()->ClientSecret(), QStringLiteral("ABCDEFGHIJKLMNOP"));

    // The earlier form is read, and the next save rewrites it in the new form.
    writeFile(name, base + "password=Z2r3PGRXQvuzybw9OQFAxSWYY5MQYfhXTDcuYUDsHTZ=\n");
    QVERIFY(c.LoadConfig(name));
    QCOMPARE(c.DigitalPitchRepairOptions()->KestrovaPassword(),
             QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ012345"));
    // Any save writes the password with the "aes:" prefix, whatever form was loaded.
    QVERIFY(c.SaveConfig(QString()));
    QVERIFY(iniOf(name).ReadString("DigitalPitchRepair", "password", {}).startsWith("aes:"));

    // A value that cannot be deciphered reads as empty; the rest loads.
    writeFile(name, base + "password=aes:not*base64\nusername=coach\n");
    QVERIFY(c.LoadConfig(name));
    QVERIFY(c.DigitalPitchRepairOptions()->KestrovaPassword().isEmpty());
    QCOMPARE(c.DigitalPitchRepairOptions()->KestrovaUsername(), QStringLiteral("coach"));

    // A wrong key gives an unreadable password, not a failure.
    writeFile(name, "[DigitalPitchRepair]\nEncryptionKey=another key\n"
                    "password=aes:v5wJUxZgSdg0K2+n8gD2+A==\nClientSecret=plain\n");
    QVERIFY(c.LoadConfig(name));
    QVERIFY(c.DigitalPitchRepairOptions()->KestrovaPassword() != QStringLiteral("secret"));
    QCOMPARE(c.DigitalPitchRepairOptions()->ClientSecret(), QStringLiteral("plain"));

    // Without a key the password is saved empty, never in clear.
    writeFile(name, "[DigitalPitchRepair]\nClientSecret=plain\n");
    QVERIFY(c.LoadConfig(name));
    c.DigitalPitchRepairOptions()->SetKestrovaPassword(QStringLiteral("typed in"));
    QVERIFY(c.SaveConfig(QString()));
    const TnukIniFile ini = iniOf(name);
    // The key is written, but with an empty value.
    QVERIFY(ini.ValueExists("DigitalPitchRepair", "password"));
    QVERIFY(ini.ReadString("DigitalPitchRepair", "password", "x").isEmpty());
    QVERIFY(!readFile(name).contains("typed in"));
    // The client secret is the installation's: never written, kept as it was.
    QCOMPARE(ini.ReadString("DigitalPitchRepair", "ClientSecret", {}), QStringLiteral("plain"));
    // A missing EncryptionKey is not added by the save.
    QVERIFY(!ini.ValueExists("DigitalPitchRepair", "EncryptionKey"));
}

void TestTabletConfig::fileChoice()
{
    const QString one = file("one.ini");
    const QString two = file("two.ini");
    writeFile(one, "[General]\nDefault Preparation=1\n");
    writeFile(two, "[General]\nDefault Preparation=2\n");
    TnukTabletConfig c;
    // An existing file given by name becomes the file in use.
    QVERIFY(c.LoadConfig(one));
    QCOMPARE(c.IniFilename(), one);
    // A name that does not exist keeps the one in use.
    QVERIFY(c.LoadConfig(file("missing.ini")));
    QCOMPARE(c.IniFilename(), one);
    QCOMPARE(c.DefaultPreparationID(), 1);
    // Saving to a name that does not exist saves to the one in use.
    c.SetDefaultPreparationID(10);
    // The save goes to one.ini, and no file named missing.ini is created.
    QVERIFY(c.SaveConfig(file("missing.ini")));
    QVERIFY(!QFileInfo::exists(file("missing.ini")));
    QCOMPARE(iniOf(one).ReadInteger("General", "Default Preparation", 0), 10);
    // An existing file given to SaveConfig becomes the file in use.
    QVERIFY(c.SaveConfig(two));
    QCOMPARE(c.IniFilename(), two);
    QCOMPARE(iniOf(two).ReadInteger("General", "Default Preparation", 0), 10);

    // Once the file in use is gone, the one beside the executable comes first.
    QVERIFY(QFile::remove(two));
    const QString beside = TnukTabletConfig::ExecutableIniFilename();
    QCOMPARE(QFileInfo(beside).path(), QCoreApplication::applicationDirPath());
    writeFile(beside, "[General]\nDefault Preparation=3\n");
    // An empty name picks the file beside the executable, when it exists, before the per-user
    // file.
    QVERIFY(c.LoadConfig(QString()));
    QCOMPARE(c.IniFilename(), beside);
    QCOMPARE(c.DefaultPreparationID(), 3);
    QVERIFY(QFile::remove(beside));
    // With neither file present, an empty name picks the per-user file again.
    QVERIFY(c.LoadConfig(QString()));
    QCOMPARE(c.IniFilename(), TnukTabletConfig::UserIniFilename());
}

void TestTabletConfig::unreadableAndUnwritable()
{
    // A folder where the file should be cannot be read: every default, and a
    // save is refused with a reason.
    const QString name = file("folder.ini");
    QVERIFY(QDir().mkdir(name));
    TnukTabletConfig c;
    QString error;
    // Loading fails and gives a reason, but still records the name and leaves every default in
    // place.
    QVERIFY(!c.LoadConfig(name, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(c.IniFilename(), name);
    QCOMPARE(c.OverviewOptions()->HeartbeatMiddleIntensityPerc(), 60);
    QCOMPARE(c.DigitalPitchRepairOptions()->ClientID(), QStringLiteral("VelotraAPI"));
    error.clear();
    QVERIFY(!c.SaveConfig(QString(), &error));
    // The error names the file, and the directory in the way is left untouched.
    QVERIFY(error.contains("folder.ini"));
    QVERIFY(QFileInfo(name).isDir());

    TnukTabletConfig never;
    // An object that never loaded has no file to save to, so the save fails.
    QVERIFY(!never.SaveConfig(QString(), &error));
}

void TestTabletConfig::failedWriteKeepsOldFile()
{
    const QString name = file("old.ini");
    writeFile(name, "[General]\nDefault Preparation=5\n[Installer]\nNote=keep\n");
    const QByteArray old = readFile(name);
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    setEverything(c);

    QString error;
    bool saved = true;
    {
        // Lives only inside these braces, during the one save, so the checks below run without it.
        const TnukFullDisk disk(256);
        saved = c.SaveConfig(QString(), &error);
    }

    QVERIFY(!saved);
    QVERIFY(!error.isEmpty());
    // The old bytes, including the unknown Installer section, must be intact after the failed
    // save.
    QCOMPARE(readFile(name), old);
    // No other file may be left in the folder after the failed save.
    QCOMPARE(QDir(FDir->path()).entryList(QDir::Files), QStringList({"old.ini"}));
}

void TestTabletConfig::deviationFollowsLocale()
{
    const QString name = file("locale.ini");
    // Under a German locale, "2,5" is a valid number and "2.5" is not.
    writeFile(name, "[Distance]\nDeviation=2,5\n[HID]\nDeviation=2.5\n");
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TnukTabletConfig c;
    QVERIFY(c.LoadConfig(name));
    QCOMPARE(c.ExerciseInfoOptions()->GetValue(soeDistance)->Deviation(), 2.5);
    // The HID value does not parse, so its deviation keeps the default, 1.0.
    QCOMPARE(c.ExerciseInfoOptions()->GetValue(soeHID)->Deviation(), 1.0);
    c.ExerciseInfoOptions()->GetValue(soeHID)->SetDeviation(0.5);
    QVERIFY(c.SaveConfig(QString()));
    // The locale is restored before reading the file back; ReadString returns the raw text, which
    // does not depend on the locale.
    QLocale::setDefault(previous);
    // The deviation is written with the locale's decimal comma.
    QCOMPARE(iniOf(name).ReadString("HID", "Deviation", {}), QStringLiteral("0,5"));
}

void TestTabletConfig::zoneListsNeverTouchTheFile()
{
    const QString name = file("zones.ini");
    writeFile(name, "");
    TnukTabletConfig c;
    const QList<TnukZones *> lists{c.SpeedZones(),       c.AccelZones(),      c.DecelZones(),
                                   c.SprintCategories(), c.AccelCategories(), c.DecelCategories(),
                                   c.HeartZones()};
    // Each of the seven lists must exist and appear only once, so no two getters share an object.
    for (TnukZones *z : lists) {
        QVERIFY(z);
        QCOMPARE(lists.count(z), 1);
    }
    c.SpeedZones()->AddZone(1, 0, 7, 1, "walk", 0x00FF00, true);
    c.SetSettingsReceived(true);
    // Loading keeps both the zone added above and the SettingsReceived flag; neither is read from
    // the file.
    QVERIFY(c.LoadConfig(name));
    QCOMPARE(c.SpeedZones()->Count(), 1);
    QVERIFY(c.SettingsReceived());
    QVERIFY(c.SaveConfig(QString()));
    // Saving writes nothing from the zone lists.
    QVERIFY(!readFile(name).contains("walk"));
}

void TestTabletConfig::globalInstance()
{
    // Every call returns the same pointer.
    TnukTabletConfig *g = TabletConfig();
    QVERIFY(g);
    QCOMPARE(TabletConfig(), g);
    // The cipher takes its key from the one instance.
    g->DigitalPitchRepairOptions()->SetEncryptionKey(QString());
    // With an empty key on the global instance, EncryptString returns empty text.
    QVERIFY(EncryptString(QStringLiteral("secret")).isEmpty());
    g->DigitalPitchRepairOptions()->SetEncryptionKey(K1);
    // With K1 set, encryption always gives the same result, the very value storedSecrets reads as
    // its password.
    QCOMPARE(EncryptString(QStringLiteral("secret")),
             QStringLiteral("aes:v5wJUxZgSdg0K2+n8gD2+A=="));
    // The one-argument DecryptString uses the global instance's key.
    QCOMPARE(DecryptString(QStringLiteral("aes:v5wJUxZgSdg0K2+n8gD2+A==")),
             QStringLiteral("secret"));
    // The key is cleared again so no later test inherits it.
    g->DigitalPitchRepairOptions()->SetEncryptionKey(QString());
}

NUK_TEST_GUILESS_MAIN(TestTabletConfig)
#include "tst_nukTabletConfig.moc"
