// The renew-pitch-data dialog against the fake cloud service and the fake
// tracking server on loopback: login, the stream list, the two download
// stages with their error texts, and the saving of what was renewed.

#include "frmUpdateDigitalPitchRepairData.h"

#include "modSystemState.h"
#include "nukDigitalPitchRepairAPIAuthentication.h"
#include "nukEnhancedOAuth2Authenticator.h"
#include "nukFakeCloudService.h"
#include "nukPageTestEnvironment.h"
#include "nukPitchRepair.h"
#include "nukRegistry.h"
#include "nukTabletConfig.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest>

#include <memory>

namespace {

// Time limit in milliseconds (20 s) for each asynchronous wait on the dialog and the servers.
const int kWait = 20000;
using TEndpoint = TnukFakeCloudService::TEndpoint;

// StartCloud registers these credentials with the fake service, and the tests type the same user
// and password. A sign-in therefore succeeds only with exactly these values.
const QString kUser = QStringLiteral("coach");
const QString kPassword = QStringLiteral("s3cret \"pw\"");
const QString kClientSecret = QStringLiteral("client-secret-XYZ");

// Two matches of "Lions" and one of "lions"; the newest kick-off is ds-3.
const QByteArray kLiveStreams
    = R"({"items":[)"
      R"({"dataSetId":"ds-1","homeTeam":{"name":"Lions"},"awayTeam":{"name":"Tigers"},)"
      R"("kickOffDate":"2024-05-01T18:30:00Z","isLive":false},)"
      R"({"dataSetId":"ds-3","homeTeam":{"name":"Lions"},"awayTeam":{"name":"Bears"},)"
      R"("kickOffDate":"2024-06-02T15:00:00Z","isLive":true},)"
      R"({"dataSetId":"ds-2","homeTeam":{"name":"lions"},"awayTeam":{"name":"Wolves"},)"
      R"("kickOffDate":"2024-05-20T18:30:00Z","isLive":false}]})";
// A single event for part 2. Its positionX of 12.5 comes back as PosXmm 12500 in
// getDataRenewsAndSaves.
const QByteArray kEvents
    = R"({"data":{"items":[{"eventId":3,"eventTypeId":1,"eventName":"Divot","timestampMs":61000,)"
      R"("partId":2,"positionX":12.5,"positionY":-3,"actualDamage":true,"repaired":0,"handled":0}]}})";
// Two heatmap blocks. fieldSizeXM 100 comes back as FieldSizeXmm 100000.
const QByteArray kHeatmap
    = R"({"heatmap":{"fieldSizeXM":100,"fieldSizeYM":64,"partId":2,"blocks":[)"
      R"({"x":1,"y":2,"intensity":0.5},{"x":3,"y":4,"intensity":7}]}})";

} // namespace

class tst_frmUpdateDigitalPitchRepairData : public QObject
{
    Q_OBJECT

private:
    // Started in initTestCase. It provides the tracking server and the DataManager that the dialog
    // renews into.
    TnukPageTestEnvironment FEnv;
    // Borrowed from FEnv.Server, which owns it.
    TnukFakeTrackingServer *FServer = nullptr;
    // Replaced in every init and reset in every cleanup, so no canned reply, delay or issued token
    // carries over from one test to the next.
    std::unique_ptr<TnukFakeCloudService> FCloud;

    static TnukDigitalPitchRepairOptions *Options()
    {
        // The dialog and the login service read these shared options, so what a test sets here is
        // what they use.
        return TabletConfig()->DigitalPitchRepairOptions();
    }
    static TnukPitchRepairEvents *Events() { return DataManager->GetPitchEvents(); }
    static TnukPitchRepairHeatmap *Heatmap() { return DataManager->GetHeatmap(); }

    // A new cloud service, the settings pointing at it.
    void StartCloud()
    {
        // Assigning a new service destroys the old one. refusedKeptSignInAsksForASignIn relies on
        // this to get a service that knows none of the tokens issued before.
        FCloud = std::make_unique<TnukFakeCloudService>();
        QVERIFY(FCloud->isRunning());
        FCloud->setClient(QStringLiteral("VelotraAPI"), kClientSecret);
        FCloud->addUser(kUser, kPassword);
        FCloud->setLiveStreamsBody(kLiveStreams);
        // Events and heatmap bodies exist only for ds-1 and ds-3, and only for part 2. ds-2 has
        // none.
        for (const QString &id : {QStringLiteral("ds-1"), QStringLiteral("ds-3")}) {
            FCloud->setEventsBody(id, 2, kEvents);
            FCloud->setHeatmapBody(id, 2, kHeatmap);
        }
        // These URLs belong to the new instance, so the options must be set again every time the
        // service is replaced.
        Options()->SetClientID(QStringLiteral("VelotraAPI"));
        Options()->SetClientSecret(kClientSecret);
        Options()->SetIdentityBaseURL(FCloud->identityBaseURL());
        Options()->SetBaseURLLiveStreams(FCloud->liveStreamsBaseURL());
        Options()->SetBaseURLDigitalPitchRepair(FCloud->pitchRepairBaseURL());
    }

    // A tap on a control of a shown window, through the window system.
    static void Tap(QWidget *aControl)
    {
        // The click goes through the window handle at the control's centre, mapped into window
        // coordinates. The window must be shown for windowHandle to exist.
        QWidget *window = aControl->window();
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {},
                          aControl->mapTo(window, aControl->rect().center()));
    }

    // Types the known credentials, starts the sign-in and waits until the dialog is no longer
    // busy, which covers both the sign-in and the stream-list fetch. On timeout it only warns and
    // still returns the dialog, so callers check the outcome themselves.
    std::unique_ptr<TformUpdateDigitalPitchRepairData> LoggedIn()
    {
        auto dialog = std::make_unique<TformUpdateDigitalPitchRepairData>();
        dialog->UsernameEdit()->setText(kUser);
        dialog->PasswordEdit()->setText(kPassword);
        dialog->btnLoginClick();
        if (!QTest::qWaitFor([&] { return !dialog->Busy(); }, kWait))
            qWarning("the stream list did not arrive");
        return dialog;
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FEnv.Start());
        FServer = FEnv.Server.get();
        // Set once before any login, so tokens kept by one test can be read back with the same key
        // by another.
        Options()->SetEncryptionKey(QStringLiteral("dialog-test-key"));
    }
    void cleanupTestCase() { FEnv.Stop(); }
    void init()
    {
        StartCloud();
        // An empty home team filters nothing, which is why the box holds all three streams in the
        // other tests.
        Options()->SetKestrovaUsername(QString());
        Options()->SetKestrovaPassword(QString());
        Options()->SetHomeTeam(QString());
        // No stored token unless a test makes one.
        TnukEnhancedOAuth2Authenticator section;
        section.SetEndPointName(QStringLiteral("DigitalPitchRepair"));
        RegistryHelper->WriteString(section.RegistrySection(), QStringLiteral("auth"), QString());
        // Clears the list kept from the previous test so the box is filled only by this test's
        // fetch.
        DataManager->GetPitchLiveStreams()->Clear();
        // The tracking server's request log starts empty, so the save counts below are for this
        // test only.
        FServer->clearRequests();
    }
    void cleanup() { FCloud.reset(); }

    void storedTokenListsTheStreamsAtOnce()
    {
        {
            // The login inside the block stores a token. The block ends before the dialog is
            // built, and the dialog then finds the kept sign-in.
            TnukDigitalPitchRepairAPIAuthenticationService login;
            bool ok = false;
            login.Login(kUser, kPassword, ok);
            QVERIFY2(ok, qPrintable(login.LastError()));
        }
        // With the user name stored and a token kept, the dialog fills in the name and fetches the
        // streams at once. The login button is therefore already disabled.
        Options()->SetKestrovaUsername(kUser);
        TformUpdateDigitalPitchRepairData dialog;
        QCOMPARE(dialog.UsernameEdit()->text(), kUser);
        QCOMPARE(dialog.PasswordEdit()->echoMode(), QLineEdit::Password);
        QVERIFY(!dialog.LoginButton()->isEnabled());
        QTRY_COMPARE_WITH_TIMEOUT(dialog.LiveStreamsBox()->count(), 3, kWait);
        // Newest kick-off first, and selected.
        QCOMPARE(dialog.LiveStreamsBox()->currentIndex(), 0);
        // ds-3 has the latest kick-off, so it sorts first. Its text is the kick-off date followed
        // by "home - away".
        QCOMPARE(dialog.LiveStreamsBox()->currentData().toString(), QStringLiteral("ds-3"));
        QCOMPARE(dialog.LiveStreamsBox()->currentText(),
                 QStringLiteral("2024-06-02: Lions - Bears"));
        QVERIFY(dialog.GetDataButton()->isEnabled());
        QCOMPARE(dialog.LoginButton()->ImageIndex(), int(TdmGuiUtils::WaitDone));
    }

    // The service no longer takes the sign-in kept from the last run: the
    // dialog forgets it and asks for a sign-in in one line, without an
    // error box; the next opening does not offer it again.
    void refusedKeptSignInAsksForASignIn_data()
    {
        QTest::addColumn<bool>("identityForgotIt");
        // A service restarted without its tokens refuses the refresh token.
        QTest::newRow("renewal refused") << true;
        // The renewal goes through, but the API refuses the access token.
        QTest::newRow("stream list refused") << false;
    }
    void refusedKeptSignInAsksForASignIn()
    {
        QFETCH(bool, identityForgotIt);
        {
            TnukDigitalPitchRepairAPIAuthenticationService login;
            bool ok = false;
            login.Login(kUser, kPassword, ok);
            QVERIFY2(ok, qPrintable(login.LastError()));
        }
        // true: the new service does not know the refresh token. false: the token still renews,
        // but the stream list answers 401.
        if (identityForgotIt)
            StartCloud();
        else
            FCloud->setCannedReply(TEndpoint::LiveStreams,
                                   TnukFakeCloudService::TCannedReply{
                                       401, R"({"Code":"401","error":"Unauthorized"})"});
        TformUpdateDigitalPitchRepairData dialog;
        // The constructor starts the kept sign-in itself; this waits until that attempt has ended.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy(), kWait);
        QCOMPARE(dialog.LastErrorText(), QString());
        QCOMPARE(dialog.SignInLine()->text(),
                 TformUpdateDigitalPitchRepairData::kKeptSignInRefusedText);
        QVERIFY(!dialog.SignInLine()->isHidden());
        QVERIFY(!dialog.GetDataButton()->isEnabled());
        QVERIFY(dialog.LoginButton()->isEnabled());
        QVERIFY(dialog.UsernameEdit()->isEnabled());
        // -1 means no wait image is shown on the login button.
        QCOMPARE(dialog.LoginButton()->ImageIndex(), -1);
        // Forgotten in the store too.
        const TnukDigitalPitchRepairAPIAuthenticationService stored(
            TnukDigitalPitchRepairAPIAuthenticationService::TKeptSignIn::RenewLater);
        QVERIFY(!stored.HasKeptSignIn());

        // std::nullopt removes the canned 401, so the manual sign-in that follows gets the real
        // stream list.
        FCloud->setCannedReply(TEndpoint::LiveStreams, std::nullopt);
        dialog.UsernameEdit()->setText(kUser);
        dialog.PasswordEdit()->setText(kPassword);
        dialog.btnLoginClick();
        QTRY_COMPARE_WITH_TIMEOUT(dialog.LiveStreamsBox()->count(), 3, kWait);
        QVERIFY(dialog.GetDataButton()->isEnabled());
        QCOMPARE(dialog.SignInLine()->text(), QString());
        QVERIFY(dialog.SignInLine()->isHidden());
    }

    // A new sign-in the API refuses is a failure, told in the error box.
    void refusedNewSignInIsAFailure()
    {
        // The same 401 after a fresh sign-in goes to the error box with code 2, unlike the kept
        // sign-in, which only set the one-line notice.
        FCloud->setCannedReply(
            TEndpoint::LiveStreams,
            TnukFakeCloudService::TCannedReply{401, R"({"Code":"401","error":"Unauthorized"})"});
        auto dialog = LoggedIn();
        QVERIFY2(dialog->LastErrorText().startsWith(
                     QStringLiteral("Renewing events failed: GetLiveStreams Error (2) - ")),
                 qPrintable(dialog->LastErrorText()));
        QVERIFY(dialog->LoginButton()->isEnabled());
    }

    // The sign-in waits for the identity service on the pool: the window's
    // loop keeps turning meanwhile, the dialog shows that it waits, and
    // Cancel ends the wait.
    void signInWaitsOffTheWindowAndCancelEndsIt()
    {
        const TnukSilentPort silent;
        QVERIFY(silent.port() > 0);
        // The identity URL points at the silent port, so the sign-in's post gets no answer and the
        // dialog stays busy.
        Options()->SetIdentityBaseURL(QStringLiteral("http://127.0.0.1:%1/").arg(silent.port()));
        TformUpdateDigitalPitchRepairData dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.UsernameEdit()->setText(kUser);
        dialog.PasswordEdit()->setText(kPassword);
        // A timer of the main loop, as the live pages and the clock have.
        int ticks = 0;
        QTimer timer;
        timer.setInterval(20);
        connect(&timer, &QTimer::timeout, this, [&ticks] { ++ticks; });
        timer.start();

        // The tap returns while the sign-in is still pending, so every check below sees the
        // waiting state.
        Tap(dialog.LoginButton());
        // The tap has returned while the sign-in waits, and the dialog shows it.
        QVERIFY(dialog.Busy());
        QVERIFY(!dialog.LoginButton()->isEnabled());
        QVERIFY(!dialog.UsernameEdit()->isEnabled());
        QVERIFY(!dialog.PasswordEdit()->isEnabled());
        QVERIFY(!dialog.GetDataButton()->isEnabled());
        QCOMPARE(dialog.RenewTag(), int(TformUpdateDigitalPitchRepairData::rtLogin));
        QVERIFY(dialog.RenewTimer()->isActive());
        QCOMPARE(dialog.SignInLine()->text(), TformUpdateDigitalPitchRepairData::kSigningInText);
        QVERIFY(dialog.SignInLine()->isVisible());
        QVERIFY(dialog.CancelButton()->isEnabled());
        const int before = ticks;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= before + 10, kWait);
        QVERIFY(dialog.Busy());

        // Cancel rejects and hides the dialog at once. The pending post then ends without leaving
        // an error text.
        Tap(dialog.CancelButton());
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
        QVERIFY(!dialog.isVisible());
        // Well before the post's own time-out of 10 s without an answer.
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy(), 8000);
        QCOMPARE(dialog.LastErrorText(), QString());
        QVERIFY(!dialog.RenewTimer()->isActive());
    }

    void withoutTokenTheUserLogsIn()
    {
        TformUpdateDigitalPitchRepairData dialog;
        QVERIFY(dialog.LoginButton()->isEnabled());
        QVERIFY(!dialog.GetDataButton()->isEnabled());
        // Without a kept token the dialog sends no stream-list request on its own.
        QCOMPARE(FCloud->requests(TEndpoint::LiveStreams).size(), 0);
    }

    void failedLoginSaysWhy()
    {
        TformUpdateDigitalPitchRepairData dialog;
        dialog.UsernameEdit()->setText(kUser);
        dialog.PasswordEdit()->setText(QStringLiteral("wrong"));
        dialog.btnLoginClick();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.Busy(), kWait);
        QVERIFY(dialog.LastErrorText().startsWith(QStringLiteral("Login failed: ")));
        // The error text must not echo the password that was typed.
        QVERIFY(!dialog.LastErrorText().contains(QStringLiteral("wrong")));
        QCOMPARE(dialog.LoginButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed));
        QVERIFY(!dialog.GetDataButton()->isEnabled());
        QVERIFY(!dialog.RenewTimer()->isActive());
        // The fields are open for the next try.
        QVERIFY(dialog.LoginButton()->isEnabled());
        QVERIFY(dialog.PasswordEdit()->isEnabled());
        QVERIFY(dialog.SignInLine()->isHidden());
    }

    void homeTeamFilterIsCaseSensitive()
    {
        // The filter matches the home team name exactly. Only ds-2 has "lions" in lower case; the
        // two "Lions" streams do not match.
        Options()->SetHomeTeam(QStringLiteral("lions"));
        auto dialog = LoggedIn();
        QCOMPARE(dialog->LiveStreamsBox()->count(), 1);
        QCOMPARE(dialog->LiveStreamsBox()->currentData().toString(), QStringLiteral("ds-2"));

        // No stream left: the box is empty, but the cloud did send matches.
        Options()->SetHomeTeam(QStringLiteral("Nobody"));
        auto other = LoggedIn();
        QCOMPARE(other->LiveStreamsBox()->count(), 0);
        // Get data stays enabled with an empty box, because the stream request itself succeeded.
        QVERIFY(other->GetDataButton()->isEnabled());
    }

    void streamListFailure()
    {
        // A 200 reply whose body is not JSON gives error code 1, where the 401 above gave 2.
        FCloud->setCannedReply(TEndpoint::LiveStreams,
                               TnukFakeCloudService::TCannedReply{200, "not json", "text/plain"});
        auto dialog = LoggedIn();
        QVERIFY2(dialog->LastErrorText().startsWith(
                     QStringLiteral("Renewing events failed: GetLiveStreams Error (1) - ")),
                 qPrintable(dialog->LastErrorText()));
        QVERIFY(!dialog->GetDataButton()->isEnabled());
        QCOMPARE(dialog->LoginButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed));
    }

    void getDataRenewsAndSaves()
    {
        auto dialog = LoggedIn();
        QCOMPARE(dialog->LiveStreamsBox()->count(), 3);
        // Part 2 is the only part for which the service has bodies.
        dialog->PartEdit()->setValue(2);
        dialog->btnGetDataClick();
        // The tag switches to the get-data stage as soon as the click is handled, before any reply
        // arrives.
        QCOMPARE(dialog->RenewTag(), int(TformUpdateDigitalPitchRepairData::rtGetData));
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->Busy() && !dialog->RenewTimer()->isActive(), kWait);
        QCOMPARE(dialog->LastErrorText(), QString());
        QCOMPARE(dialog->GetDataButton()->ImageIndex(), int(TdmGuiUtils::WaitDone));

        QCOMPARE(Events()->Count(), 1);
        QCOMPARE(Events()->Items().front()->PosXmm(), 12500);
        QCOMPARE(Heatmap()->Count(), 2);
        QCOMPARE(Heatmap()->FieldSizeXmm(), 100000);
        // The saves reach the tracking server after the dialog is done, so both counts are polled.
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SavePitchEvents")).size(), 1,
                                  kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SaveHeatmap")).size(), 1, kWait);

        // The dialog stays open; its cancel button now closes with OK.
        QVERIFY(dialog->result() != QDialog::Accepted);
        // After a successful renewal Cancel reads "Close", and its click accepts the dialog.
        QCOMPARE(dialog->CancelButton()->text(), QStringLiteral("Close"));
        dialog->CancelButton()->click();
        QCOMPARE(dialog->result(), int(QDialog::Accepted));
    }

    void failedHeatmapStage_data()
    {
        QTest::addColumn<bool>("noAnswer");
        QTest::addColumn<QString>("start");
        // A malformed heatmap body gives code 1. An endpoint that never answers gives -1 with the
        // request error text.
        QTest::newRow("malformed")
            << false << QStringLiteral("Renewing heatmap failed: GetHeatmap Error (1) - ");
        QTest::newRow("no answer")
            << true
            << QStringLiteral("Renewing heatmap failed: GetHeatmap Error (-1) - "
                              "Error on request: ");
    }
    void failedHeatmapStage()
    {
        QFETCH(bool, noAnswer);
        QFETCH(QString, start);
        // Kept alive until the test ends, so the heatmap request keeps meeting a port that does
        // not answer.
        std::unique_ptr<TnukUnresponsivePort> dead;
        if (noAnswer) {
            dead = std::make_unique<TnukUnresponsivePort>();
            Options()->SetBaseURLDigitalPitchRepair(
                QStringLiteral("http://127.0.0.1:%1/").arg(dead->port()));
        } else {
            FCloud->setCannedReply(TEndpoint::Heatmap,
                                   TnukFakeCloudService::TCannedReply{200, "{oops", "text/plain"});
        }
        // Clearing first means the count of 1 below can only come from this run's events stage.
        Events()->Clear();
        auto dialog = LoggedIn();
        dialog->PartEdit()->setValue(2);
        dialog->btnGetDataClick();
        QTRY_VERIFY_WITH_TIMEOUT(!dialog->Busy(), kWait);
        QVERIFY2(dialog->LastErrorText().startsWith(start), qPrintable(dialog->LastErrorText()));
        QCOMPARE(dialog->GetDataButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed));
        // The events were read, but nothing is saved to the tracking server.
        QCOMPARE(Events()->Count(), 1);
        // Gives a wrongly sent save time to reach the server before its absence is checked.
        QTest::qWait(200);
        QCOMPARE(FServer->bodies(QStringLiteral("SavePitchEvents")).size(), 0);
        // After a failed stage the button still reads "Cancel" and rejects.
        QCOMPARE(dialog->CancelButton()->text(), QStringLiteral("Cancel"));
        dialog->CancelButton()->click();
        QCOMPARE(dialog->result(), int(QDialog::Rejected));
    }

    void closedWhileDownloadingDropsTheResult()
    {
        auto dialog = LoggedIn();
        // The events reply is held back 500 ms, so the dialog is destroyed while its download is
        // pending. Item 77 and the count before + 1 still being there after 1 s show the late
        // reply changed nothing.
        FCloud->setDelayMs(TEndpoint::Events, 500);
        const int before = Events()->Count();
        Events()->NewItem(77);
        dialog->PartEdit()->setValue(2);
        dialog->btnGetDataClick();
        dialog.reset();
        QTest::qWait(1000);
        QCOMPARE(Events()->Count(), before + 1);
        QVERIFY(Events()->EventByID(77));
    }

    void executeGivesCancelWhenClosed()
    {
        // Runs once Execute's modal loop is turning, and closes every dialog of this type. Closing
        // counts as Rejected.
        QTimer::singleShot(0, this, [] {
            for (QWidget *w : QApplication::topLevelWidgets())
                if (auto *d = qobject_cast<TformUpdateDigitalPitchRepairData *>(w))
                    d->close();
        });
        QCOMPARE(TformUpdateDigitalPitchRepairData::Execute(nullptr), int(QDialog::Rejected));
    }
};

NUK_TEST_MAIN(tst_frmUpdateDigitalPitchRepairData)
#include "tst_frmUpdateDigitalPitchRepairData.moc"
