// The whole program in one process, against the fake tracking server and the
// fake cloud service on loopback: a settings save with a password, a failed
// and a good cloud login, token renewals and a download. Afterwards no
// password, client secret or token may stand in clear (as it is, as UTF-16 or
// as Base64) in any file below the test's home (ini, settings store, crash
// log, anything else), in what the process wrote to its standard output and
// error, or in the log window.

#include "frmUpdateDigitalPitchRepairData.h"
#include "modSettings.h"
#include "modSystemState.h"
#include "nukFakeCloudService.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukModulePages.h"
#include "nukShellPages.h"
#include "nukShowTextDlg.h"
#include "nukStrUtils.h"
#include "nukTabletConfig.h"
#include "nukTabletMain.h"
#include "nukWebInterfaceClient.h"

#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <unistd.h>

namespace {

const int kWait = 20000;

// Letters, digits and dashes only: any form, query or JSON escaping leaves
// them as they are, so a secret written in any of those forms is found.
const QString kUser = QStringLiteral("coach");
const QString kPassword = QStringLiteral("Pw-7d3f9a61-coach");
const QString kWrongPassword = QStringLiteral("Pw-wrong-55e0c2b8");
const QString kClientID = QStringLiteral("VelotraAPI");
const QString kClientSecret = QStringLiteral("Cs-4b1e88d0-client");
const QString kKey = QStringLiteral("installation-key-of-the-test");

const QByteArray kLiveStreams
    = R"({"items":[{"dataSetId":"ds-1","homeTeam":{"name":"Lions"},"awayTeam":{"name":"Bears"},)"
      R"("kickOffDate":"2024-06-02T15:00:00Z","isLive":true}]})";
const QByteArray kEvents
    = R"({"data":{"items":[{"eventId":3,"eventTypeId":1,"eventName":"Divot","timestampMs":61000,)"
      R"("partId":1,"positionX":12.5,"positionY":-3,"actualDamage":true,"repaired":0,"handled":0}]}})";
const QByteArray kHeatmap = R"({"heatmap":{"fieldSizeXM":100,"fieldSizeYM":64,"partId":1,)"
                            R"("blocks":[{"x":1,"y":2,"intensity":0.5}]}})";

// Standard output and error of the process into a file while it lives.
class TOutputCapture
{
public:
    explicit TOutputCapture(const QString &aFile)
        : FFile(aFile)
    {
        std::fflush(stdout);
        std::fflush(stderr);
        const int fd = ::open(QFile::encodeName(aFile).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0)
            return;
        FSaved[0] = ::dup(STDOUT_FILENO);
        FSaved[1] = ::dup(STDERR_FILENO);
        ::dup2(fd, STDOUT_FILENO);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~TOutputCapture() { Stop(); }
    TOutputCapture(const TOutputCapture &) = delete;
    TOutputCapture &operator=(const TOutputCapture &) = delete;

    bool Active() const { return FSaved[0] >= 0; }
    void Stop()
    {
        if (!Active())
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        ::dup2(FSaved[0], STDOUT_FILENO);
        ::dup2(FSaved[1], STDERR_FILENO);
        ::close(FSaved[0]);
        ::close(FSaved[1]);
        FSaved[0] = FSaved[1] = -1;
        // A failure's message went into the file too: shown where it belongs.
        QFile captured(FFile);
        if (QTest::currentTestFailed() && captured.open(QIODevice::ReadOnly))
            std::fprintf(stderr, "%s\n", captured.readAll().constData());
    }

private:
    QString FFile;
    int FSaved[2] = {-1, -1};
};

// The forms in which a secret counts as written in clear.
QList<QByteArray> clearForms(const QString &aSecret)
{
    const QByteArray utf8 = aSecret.toUtf8();
    QByteArray utf16(reinterpret_cast<const char *>(aSecret.utf16()), aSecret.size() * 2);
    // Base64 at each of the three alignments a secret can have inside a
    // longer text; the part that does not depend on its neighbours.
    QList<QByteArray> forms{utf8, utf16};
    for (qsizetype shift = 0; shift < 3; ++shift) {
        const QByteArray encoded = (QByteArray(shift, 'x') + utf8).toBase64();
        // The groups of three bytes that hold bytes of the secret alone.
        const qsizetype first = shift == 0 ? 0 : 1;
        const qsizetype groups = (shift + utf8.size()) / 3 - first;
        forms << encoded.mid(4 * first, 4 * groups);
    }
    return forms;
}

// "<where>: <secret>" for every secret found in aBytes.
QStringList findings(const QString &aWhere, const QByteArray &aBytes, const QStringList &aSecrets)
{
    QStringList found;
    for (const QString &secret : aSecrets) {
        for (const QByteArray &form : clearForms(secret)) {
            if (!form.isEmpty() && aBytes.contains(form)) {
                found << aWhere + QStringLiteral(": ") + secret;
                break;
            }
        }
    }
    return found;
}

// Every token the fake service saw or handed out: the bearer tokens of the
// API calls, the refresh tokens of the renewals, and the newest pair.
QStringList tokensOf(const TnukFakeCloudService &aCloud)
{
    QStringList tokens{aCloud.lastAccessToken(), aCloud.lastRefreshToken()};
    for (const auto &request : aCloud.requests()) {
        const QByteArray bearer = request.headers.value("authorization");
        if (bearer.startsWith("Bearer "))
            tokens << QString::fromUtf8(bearer.mid(7));
        for (const auto &field : TnukFakeCloudService::ParseForm(request.body)) {
            if (field.first == QLatin1String("refresh_token"))
                tokens << field.second;
        }
    }
    tokens.removeAll(QString());
    tokens.removeDuplicates();
    return tokens;
}

} // namespace

class tst_noSecretsInClear : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir FOutput; // outside the home, so the scan does not find the capture twice

    static TnukDigitalPitchRepairOptions *Options()
    {
        return TabletConfig()->DigitalPitchRepairOptions();
    }

    // The per-user ini, as an installation sets it up: the client secret in
    // the stored form.
    static bool writeIni(const TnukFakeTrackingServer &aTracking, const QString &anIdentityURL,
                         const TnukFakeCloudService &aCloud)
    {
        const QString path = TnukTabletConfig::UserIniFilename();
        QDir().mkpath(QFileInfo(path).path());
        QFile ini(path);
        if (!ini.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        const QString text
            = QStringLiteral("[AvailableServers]\nCount=1\n[AvailableServer1]\nServerName=Fake\n"
                             "IP-Address=127.0.0.1\nPort=%1\nIsDefault=1\n"
                             "[DigitalPitchRepair]\nIdentityBaseURL=%2\nBaseURLLiveStreams=%3\n"
                             "BaseURLDigitalPitchRepair=%4\nClientID=%5\nClientSecret=%6\n"
                             "EncryptionKey=%7\n")
                  .arg(aTracking.port())
                  .arg(anIdentityURL, aCloud.liveStreamsBaseURL(), aCloud.pitchRepairBaseURL(),
                       kClientID, EncryptString(kClientSecret, kKey), kKey);
        return ini.write(text.toUtf8()) > 0;
    }

private Q_SLOTS:
    void initTestCase() { QVERIFY(FOutput.isValid()); }

    void noSecretInClearAfterLoginRenewalAndSave()
    {
        TdmGuiUtils guiUtils;
        TnukFakeTrackingServer tracking;
        QVERIFY(tracking.isRunning());
        tracking.loadSample();
        TnukFakeCloudService cloud;
        QVERIFY(cloud.isRunning());
        cloud.setClient(kClientID, kClientSecret);
        cloud.addUser(kUser, kPassword);
        cloud.setLiveStreamsBody(kLiveStreams);
        cloud.setEventsBody(QStringLiteral("ds-1"), 1, kEvents);
        cloud.setHeatmapBody(QStringLiteral("ds-1"), 1, kHeatmap);
        // Every token runs out within the renewal margin: each call renews.
        cloud.setAccessTokenLifetime(5);
        // The first login goes to an identity service that never answers, so
        // a failed post with the password in its body is reported.
        TnukUnresponsivePort deadIdentity;
        QVERIFY(writeIni(tracking, QStringLiteral("http://127.0.0.1:%1/").arg(deadIdentity.port()),
                         cloud));

        QStringList logLines;
        const QString outputFile = FOutput.filePath(QStringLiteral("output.txt"));
        {
            TOutputCapture capture(outputFile);
            QVERIFY(capture.Active());
            DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
            TnukTabletMainForm::TOptions options;
            options.Pages = ShellModulePages();
            for (auto &page : FieldModulePages())
                options.Pages.push_back(std::move(page));
            options.KeyboardDeviceCount = 2;
            auto window = std::make_unique<TnukTabletMainForm>(std::move(options));
            window->resize(1600, 900);
            window->show();
            QCOMPARE(Options()->ClientSecret(), kClientSecret);

            // A settings save with the user's password.
            window->ShowModule(1);
            auto *settings
                = qobject_cast<TmodSettingsFrame *>(window->FrameOf(window->TabSheet(1)));
            QVERIFY(settings);
            settings->KestrovaUsername()->setText(kUser);
            settings->KestrovaPassword()->setText(kPassword);
            QVERIFY(settings->btnConfigBackClick());

            {
                TformUpdateDigitalPitchRepairData dialog(window.get());
                // A sign-in kept from an earlier run is renewed first (Login
                // waits for that, as its button does).
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy(), kWait);
                dialog.PasswordEdit()->setText(kWrongPassword);
                dialog.btnLoginClick();
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy(), kWait);
                QVERIFY(!dialog.LastErrorText().isEmpty());
            }
            Options()->SetIdentityBaseURL(cloud.identityBaseURL());
            {
                TformUpdateDigitalPitchRepairData dialog(window.get());
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy(), kWait);
                dialog.PasswordEdit()->setText(kWrongPassword);
                dialog.btnLoginClick();
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy(), kWait);
                QVERIFY(dialog.LastErrorText().startsWith(QStringLiteral("Login failed")));

                dialog.PasswordEdit()->setText(kPassword);
                dialog.btnLoginClick();
                QTRY_COMPARE_WITH_TIMEOUT(dialog.LiveStreamsBox()->count(), 1, kWait);
                dialog.PartEdit()->setValue(1);
                dialog.btnGetDataClick();
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy() && !dialog.RenewTimer()->isActive(), kWait);
                QCOMPARE(dialog.GetDataButton()->ImageIndex(), int(TdmGuiUtils::WaitDone));
            }
            QVERIFY2(cloud.passwordGrants() >= 1 && cloud.refreshGrants() >= 1,
                     qPrintable(QStringLiteral("%1 password grants, %2 refresh grants")
                                    .arg(cloud.passwordGrants())
                                    .arg(cloud.refreshGrants())));
            logLines = window->LogWindow()->Lines();
            window->close();
            window.reset();
            DataManager.reset();
        }
        const QStringList tokens = tokensOf(cloud);
        // The password grant's pair and at least one renewal's.
        QVERIFY2(tokens.size() >= 4, qPrintable(QString::number(tokens.size())));

        const QStringList secrets = QStringList{kPassword, kWrongPassword, kClientSecret} + tokens;
        QStringList found;
        QStringList scanned;
        QDirIterator it(QDir::homePath(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            QFile f(path);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(path));
            found << findings(path, f.readAll(), secrets);
            scanned << QDir(QDir::homePath()).relativeFilePath(path);
        }
        QFile output(outputFile);
        QVERIFY(output.open(QIODevice::ReadOnly));
        found << findings(QStringLiteral("standard output and error"), output.readAll(), secrets);
        found << findings(QStringLiteral("log window"), logLines.join(u'\n').toUtf8(), secrets);
        QVERIFY2(found.isEmpty(), qPrintable(found.join(u'\n')));

        // The scan saw what the program keeps: the ini with the stored
        // password, the settings store with the stored tokens, the crash log.
        const auto wrote = [&scanned](const QString &aEnd) {
            return std::any_of(scanned.cbegin(), scanned.cend(),
                               [&aEnd](const QString &p) { return p.endsWith(aEnd); });
        };
        QVERIFY2(wrote(QStringLiteral(".ini")), qPrintable(scanned.join(u' ')));
        QVERIFY2(wrote(QStringLiteral("qtx3D.conf")), qPrintable(scanned.join(u' ')));
        QVERIFY2(wrote(QStringLiteral("crash.log")), qPrintable(scanned.join(u' ')));
    }
};

NUK_TEST_MAIN(tst_noSecretsInClear)
#include "tst_noSecretsInClear.moc"
