/*
 * Runs the modal dialog that renews pitch-repair data from a cloud service. The user signs in, or
 * a sign-in kept from an earlier run is renewed. The live-stream list is then fetched, and for the
 * chosen stream and part the events and then the heatmap are fetched. Each network step runs on
 * the thread pool through RunTask, and its result comes back on the GUI thread in a handler that
 * sets the buttons, glyph animation and sign-in line for the next step. FBusy blocks overlapping
 * user requests. The shared FCancelled flag drops results that arrive after the dialog ends.
 * FRenewed turns Cancel into an accepting Close once data has been saved.
 */
#include "frmUpdateDigitalPitchRepairData.h"

#include "modSystemState.h"
#include "nukDateTime.h"
#include "nukDigitalPitchRepairAPIAuthentication.h"
#include "nukGUIUtils.h"
#include "nukHttpClient.h"
#include "nukModuleBaseFrame.h"
#include "nukModules.h"
#include "nukPitchRepair.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceTypes.h"
#include "wqoPitchRepairAPI.h"

#include <QComboBox>
#include <QFutureWatcher>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtConcurrent>

#include <cmath>

namespace {

// Design sizes in pixels at scale 1; CurrentScale doubles them in large mode.
constexpr int kClientWidth = 593;
constexpr int kClientHeight = 278;
constexpr int kButtonWidth = 129;
constexpr int kLoginButtonHeight = 45;
constexpr int kButtonHeight = 49;
constexpr int kUsernameWidth = 322;
constexpr int kStreamBoxWidth = 274;
constexpr int kFieldHeight = 36;

// Large mode doubles the dialog like every page.
double CurrentScale()
{
    const InukModuleManager *manager = ModuleManager.load();
    // Only two scales exist: a factor of 1.25, for example, still gives 1.0, and anything above
    // 1.5 gives 2.0.
    return manager && const_cast<InukModuleManager *>(manager)->ScaleFactor() > 1.5 ? 2.0 : 1.0;
}

int Scaled(int aValue, double aScale)
{
    // Rounds to the nearest pixel, for example 129 × 2.0 = 258.
    return int(std::lround(aValue * aScale));
}

QString StreamDescription(const TnukPitchRepairLiveStream &aStream)
{
    // Reads, for example, "2024-05-01: Home - Away", with the kick-off date first.
    return DateTimeToQDateTime(aStream.KickOffDate()).toString(QStringLiteral("yyyy-MM-dd"))
           + QStringLiteral(": ") + aStream.HomeTeam() + QStringLiteral(" - ") + aStream.AwayTeam();
}

} // namespace

// Makes a button that can show the wait glyphs next to its caption.
TnukImageButton *NewGlyphButton(QWidget *aParent, const QString &aName, const QString &aCaption,
                                const QSize &aMinimumSize, int anIconSize)
{
    auto *b = new TnukImageButton(aParent);
    b->setObjectName(aName);
    b->setText(aCaption);
    b->setMinimumSize(aMinimumSize);
    b->setIconSize(QSize(anIconSize, anIconSize));
    // Right-to-left layout places the icon on the right of the text.
    b->setLayoutDirection(Qt::RightToLeft);
    // Not auto-default, so Enter in a field does not press it.
    b->setAutoDefault(false);
    if (dmGuiUtils)
        b->SetImages(&dmGuiUtils->imlWaitRequest);
    return b;
}

const QString TformUpdateDigitalPitchRepairData::kSigningInText = QStringLiteral("Signing in ...");
const QString TformUpdateDigitalPitchRepairData::kKeptSignInRefusedText
    = QStringLiteral("The sign-in kept from last time is no longer valid: please sign in.");

TformUpdateDigitalPitchRepairData::TformUpdateDigitalPitchRepairData(QWidget *anOwner)
    : QDialog(anOwner)
{
    setObjectName(QStringLiteral("formUpdateDigitalPitchRepairData"));
    setWindowTitle(QStringLiteral("Renew Pitch data"));
    setWindowFlag(Qt::Tool, true);
    // Modal, and made of controls that FormCreate then fills, so the two calls must stay in this
    // order.
    setModal(true);
    CreateControls();
    FormCreate();
}

TformUpdateDigitalPitchRepairData::~TformUpdateDigitalPitchRepairData()
{
    // A task still running ends its post within about a second; its result
    // is dropped with its watcher.
    FCancelled->store(true);
    HttpWakeExchanges();
}

void TformUpdateDigitalPitchRepairData::done(int aResult)
{
    // Every way the dialog ends passes here. The flag makes pending result handlers return without
    // acting and makes running posts stop; the animation stops with it.
    FCancelled->store(true);
    HttpWakeExchanges();
    StopAnimation();
    QDialog::done(aResult);
}

int TformUpdateDigitalPitchRepairData::Execute(QWidget *anOwner)
{
    // The dialog goes when exec returns, also when showing it failed.
    TformUpdateDigitalPitchRepairData dialog(anOwner ? anOwner->window() : nullptr);
    return dialog.exec();
}

void TformUpdateDigitalPitchRepairData::CreateControls()
{
    const double scale = CurrentScale();
    if (scale > 1) {
        QFont f = font();
        // Only the point size is multiplied; the family stays that of the dialog.
        f.setPointSizeF(f.pointSizeF() * scale);
        setFont(f);
    }
    setMinimumSize(Scaled(kClientWidth, scale), Scaled(kClientHeight, scale));
    auto imageButton = [&](const QString &aName, const QString &aCaption, int aHeight) {
        return NewGlyphButton(this, aName, aCaption,
                              QSize(Scaled(kButtonWidth, scale), Scaled(aHeight, scale)),
                              Scaled(24, scale));
    };

    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(Scaled(4, scale));

    auto *grpLogin = new QGroupBox(QStringLiteral("Kestrova Login"), this);
    grpLogin->setObjectName(QStringLiteral("grpLogin"));
    auto *login = new QGridLayout(grpLogin);
    login->addWidget(new QLabel(QStringLiteral("Username"), grpLogin), 0, 0);
    edtKestrovaUsername = new QLineEdit(grpLogin);
    edtKestrovaUsername->setObjectName(QStringLiteral("edtKestrovaUsername"));
    edtKestrovaUsername->setMinimumSize(Scaled(kUsernameWidth, scale), Scaled(kFieldHeight, scale));
    // A user name is typed as it is: the on-screen keyboard neither starts
    // it with a capital nor proposes words for it.
    edtKestrovaUsername->setInputMethodHints(Qt::ImhNoAutoUppercase | Qt::ImhNoPredictiveText);
    login->addWidget(edtKestrovaUsername, 0, 1);
    login->addWidget(new QLabel(QStringLiteral("Password"), grpLogin), 1, 0);
    edtKestrovaPassword = new QLineEdit(grpLogin);
    edtKestrovaPassword->setObjectName(QStringLiteral("edtKestrovaPassword"));
    edtKestrovaPassword->setEchoMode(QLineEdit::Password);
    edtKestrovaPassword->setMinimumSize(Scaled(kUsernameWidth, scale), Scaled(kFieldHeight, scale));
    login->addWidget(edtKestrovaPassword, 1, 1);
    btnLogin = imageButton(QStringLiteral("btnLogin"), QStringLiteral("Login"), kLoginButtonHeight);
    connect(btnLogin, &QPushButton::clicked, this, [this] { btnLoginClick(); });
    // The login button spans both field rows in the third column.
    login->addWidget(btnLogin, 0, 2, 2, 1);
    lblSignIn = new QLabel(grpLogin);
    lblSignIn->setObjectName(QStringLiteral("lblSignIn"));
    lblSignIn->setTextFormat(Qt::PlainText);
    lblSignIn->setWordWrap(true);
    lblSignIn->hide();
    // The status line runs under all three columns and stays hidden until SetSignInLine gives it
    // text.
    login->addWidget(lblSignIn, 2, 0, 1, 3);
    layout->addWidget(grpLogin);

    auto *grpStream = new QGroupBox(QStringLiteral("Select live stream"), this);
    grpStream->setObjectName(QStringLiteral("grpLiveStream"));
    auto *stream = new QGridLayout(grpStream);
    stream->addWidget(new QLabel(QStringLiteral("Livestream"), grpStream), 0, 0);
    icbLiveStreams = new QComboBox(grpStream);
    icbLiveStreams->setObjectName(QStringLiteral("icbLiveStreams"));
    icbLiveStreams->setMinimumSize(Scaled(kStreamBoxWidth, scale), Scaled(kFieldHeight, scale));
    // A match reads whole: date, home team and away team.
    icbLiveStreams->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    stream->addWidget(icbLiveStreams, 0, 1);
    stream->addWidget(new QLabel(QStringLiteral("Part"), grpStream), 1, 0);
    edtPart = new QSpinBox(grpStream);
    edtPart->setObjectName(QStringLiteral("edtPart"));
    edtPart->setRange(0, 4);
    edtPart->setValue(0);
    edtPart->setAlignment(Qt::AlignRight);
    edtPart->setMinimumSize(Scaled(80, scale), Scaled(kFieldHeight, scale));
    stream->addWidget(edtPart, 1, 1, Qt::AlignLeft);
    btnGetData
        = imageButton(QStringLiteral("btnGetData"), QStringLiteral("Get Data"), kButtonHeight);
    connect(btnGetData, &QPushButton::clicked, this, [this] { btnGetDataClick(); });
    stream->addWidget(btnGetData, 0, 2, 2, 1);
    layout->addWidget(grpStream);

    auto *bottom = new QHBoxLayout();
    bottom->addStretch(1);
    btnCancel = new QPushButton(QStringLiteral("Cancel"), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setMinimumSize(Scaled(kButtonWidth, scale), Scaled(kButtonHeight, scale));
    btnCancel->setAutoDefault(false);
    // After a successful renewal the caller gets Accepted from this button; before that it gets
    // Rejected.
    connect(btnCancel, &QPushButton::clicked, this, [this] {
        if (FRenewed)
            accept();
        else
            reject();
    });
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    tmrRenew = new QTimer(this);
    tmrRenew->setObjectName(QStringLiteral("tmrRenew"));
    // Every 100 ms the glyph of the button named by FRenewTag moves one frame on.
    tmrRenew->setInterval(100);
    connect(tmrRenew, &QTimer::timeout, this, [this] { tmrRenewTimer(); });
}

void TformUpdateDigitalPitchRepairData::FormCreate()
{
    // Preloads the stored credentials so a new sign-in needs only a tap on Login.
    const TnukDigitalPitchRepairOptions *options = TabletConfig()->DigitalPitchRepairOptions();
    edtKestrovaUsername->setText(options->KestrovaUsername());
    edtKestrovaPassword->setText(options->KestrovaPassword());

    // What an earlier opening in this run fetched; no login service yet, so
    // "Get Data" stays disabled.
    FillLiveStreams();

    // The sign-in kept from an earlier run is renewed on the pool, where
    // waiting for the identity service holds no window.
    FDPRAuth = std::make_shared<TnukDigitalPitchRepairAPIAuthenticationService>(
        TnukDigitalPitchRepairAPIAuthenticationService::TKeptSignIn::RenewLater);
    // Without a kept sign-in, Login stays enabled and waits for the user.
    if (FDPRAuth->HasKeptSignIn())
        RenewKeptSignIn();
}

void TformUpdateDigitalPitchRepairData::SetSignInLine(const QString &aText)
{
    lblSignIn->setText(aText);
    // An empty text hides the line, so it takes no space.
    lblSignIn->setVisible(!aText.isEmpty());
}

void TformUpdateDigitalPitchRepairData::ShowSigningIn(bool aUnderWay)
{
    // While a sign-in runs, the fields and Login are disabled. Ending it re-enables them but
    // leaves Get Data and the animation as they were; the callers set those.
    edtKestrovaUsername->setEnabled(!aUnderWay);
    edtKestrovaPassword->setEnabled(!aUnderWay);
    btnLogin->setEnabled(!aUnderWay);
    if (aUnderWay) {
        btnGetData->setEnabled(false);
        StartAnimation(rtLogin);
    }
    SetSignInLine(aUnderWay ? kSigningInText : QString());
}

void TformUpdateDigitalPitchRepairData::AskForSignIn(const QString &aLine)
{
    StopAnimation();
    ShowSigningIn(false);
    // Index -1 clears the glyph from the login button.
    btnLogin->SetImageIndex(-1);
    btnGetData->setEnabled(false);
    SetSignInLine(aLine);
}

void TformUpdateDigitalPitchRepairData::RenewKeptSignIn()
{
    using TService = TnukDigitalPitchRepairAPIAuthenticationService;
    ShowSigningIn(true);
    // The task holds its own reference, so the service stays alive if the dialog goes first.
    const std::shared_ptr<TService> auth = FDPRAuth;
    RunTask<int>([auth] { return int(auth->RenewKeptSignIn()); },
                 [this](const int &aRenewal) { KeptSignInRenewed(aRenewal); });
}

void TformUpdateDigitalPitchRepairData::KeptSignInRenewed(int aRenewal)
{
    using TRenewal = TnukDigitalPitchRepairAPIAuthenticationService::TRenewal;
    switch (TRenewal(aRenewal)) {
    case TRenewal::Valid:
        // Signed in already: "Login" stays disabled.
        SetSignInLine(QString());
        // Login was disabled by ShowSigningIn(true) and is not re-enabled here. The login
        // animation that call started keeps running until the live streams arrive.
        edtKestrovaUsername->setEnabled(true);
        edtKestrovaPassword->setEnabled(true);
        btnGetData->setEnabled(true);
        // Marks the sign-in as the kept one, so a later 401 leads back to the sign-in request
        // instead of an error.
        FKeptSignIn = true;
        GetLiveStreams();
        return;
    // Refused shows a prompt to sign in; the other two outcomes leave the line empty.
    case TRenewal::Refused: AskForSignIn(kKeptSignInRefusedText); return;
    case TRenewal::NoneKept:
    case TRenewal::Unusable:
        // No answer: signed out, as without a kept sign-in.
        AskForSignIn(QString());
        return;
    }
}

void TformUpdateDigitalPitchRepairData::keyPressEvent(QKeyEvent *aEvent)
{
    // Esc presses the cancel button, which gives OK after a renewal.
    if (aEvent->key() == Qt::Key_Escape && aEvent->modifiers() == Qt::NoModifier) {
        btnCancel->click();
        return;
    }
    QDialog::keyPressEvent(aEvent);
}

void TformUpdateDigitalPitchRepairData::StartAnimation(TRenewTag aTag)
{
    // The tag decides which button the timer animates. The glyph restarts at frame 0 even if an
    // animation was already running.
    FRenewTag = aTag;
    if (TnukImageButton *b = AnimatedButton())
        b->SetImageIndex(0);
    tmrRenew->start();
}

void TformUpdateDigitalPitchRepairData::StopAnimation()
{
    // The glyph stays on its last frame; callers that want done or failed shown set that index
    // themselves.
    tmrRenew->stop();
    FRenewTag = rtNone;
}

TnukImageButton *TformUpdateDigitalPitchRepairData::AnimatedButton() const
{
    switch (FRenewTag) {
    case rtLogin: return btnLogin;
    case rtGetData: return btnGetData;
    default: return nullptr;
    }
}

void TformUpdateDigitalPitchRepairData::tmrRenewTimer()
{
    if (TnukImageButton *b = AnimatedButton())
        b->SetImageIndex((b->ImageIndex() + 1) % TdmGuiUtils::WaitFrameCount);
}

void TformUpdateDigitalPitchRepairData::ShowError(const QString &aText)
{
    // Kept after the box closes.
    FLastErrorText = aText;
    // Not exec: the dialog's own downloads and timer go on meanwhile. The
    // service's texts are shown as they are, never as markup.
    auto *box = new QMessageBox(QMessageBox::Critical, windowTitle(), aText, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("errorBox"));
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Window-modal and returns at once; the box deletes itself when closed.
    box->open();
}

template <typename T>
void TformUpdateDigitalPitchRepairData::RunTask(std::function<T()> aWork,
                                                std::function<void(const T &)> aDone)
{
    // Only the callers check FBusy, so this flag is what stops a second user request while a task
    // runs.
    FBusy = true;
    // The watcher belongs to the dialog: when the dialog goes first, the
    // result is dropped without touching it or the data manager.
    auto *watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, aDone] {
        // Runs on the GUI thread once the task has finished, so result() does not block.
        const T result = watcher->future().result();
        watcher->deleteLater();
        // Cleared before aDone, so a handler that starts the next download sets it again.
        // EventsArrived does this for the heatmap.
        FBusy = false;
        // Closed meanwhile: what the task ended with is no one's concern.
        if (FCancelled->load())
            return;
        aDone(result);
    });
    // Its posts end once the dialog closes, whatever the service does.
    watcher->setFuture(QtConcurrent::run([cancelled = FCancelled, work = std::move(aWork)] {
        const THttpCancelScope scope(*cancelled);
        return work();
    }));
}

void TformUpdateDigitalPitchRepairData::RunDownload(TFetch aFetch,
                                                    std::function<void(const TFetchResult &)> aDone)
{
    RunTask<TFetchResult>(std::move(aFetch), std::move(aDone));
}

void TformUpdateDigitalPitchRepairData::btnLoginClick()
{
    // A download shares the authenticator, whose renewal the login would
    // race; the user presses again when it is done.
    if (FBusy || !FDPRAuth)
        return;
    struct TSignIn
    {
        bool SignedIn = false;
        QString Error;
    };
    ShowSigningIn(true);
    // A fresh sign-in is not the kept one, so a 401 after it is reported as a failure.
    FKeptSignIn = false;
    const std::shared_ptr<TnukDigitalPitchRepairAPIAuthenticationService> auth = FDPRAuth;
    RunTask<TSignIn>(
        [auth, user = edtKestrovaUsername->text(), password = edtKestrovaPassword->text()] {
            TSignIn r;
            auth->Login(user, password, r.SignedIn);
            r.Error = auth->LastError();
            return r;
        },
        [this](const TSignIn &aSignIn) {
            ShowSigningIn(false);
            if (aSignIn.SignedIn) {
                // The login glyph keeps turning until the list has arrived.
                StartAnimation(rtLogin);
                GetLiveStreams();
                return;
            }
            // The failed glyph is set before the timer stops, and StopAnimation leaves it in
            // place.
            btnLogin->SetImageIndex(TdmGuiUtils::WaitFailed);
            StopAnimation();
            btnGetData->setEnabled(false);
            ShowError(QStringLiteral("Login failed: ") + aSignIn.Error);
        });
}

void TformUpdateDigitalPitchRepairData::GetLiveStreams()
{
    const std::shared_ptr<TnukDigitalPitchRepairAPIAuthenticationService> auth = FDPRAuth;
    RunDownload(
        [auth]() {
            TFetchResult r;
            const TwqoDigitalPitchRepairAPI api;
            // The HTTP status is returned as well, for the 401 test in LiveStreamsArrived.
            r.Reply = api.FetchLiveStreams(auth->OAuth2Auth(), r.Error, &r.Status);
            return r;
        },
        [this](const TFetchResult &aResult) { LiveStreamsArrived(aResult); });
}

void TformUpdateDigitalPitchRepairData::LiveStreamsArrived(const TFetchResult &aResult)
{
    StopAnimation();
    TnukPitchRepairLiveStreams *streams
        = DataManager ? DataManager->GetPitchLiveStreams() : nullptr;
    // Without the data manager's list the result is dropped silently, and the login glyph stays on
    // its last frame.
    if (!streams)
        return;
    // The service no longer takes the sign-in kept from an earlier run (it
    // forgot or revoked it): that sign-in is over, and the user is asked for
    // a new one, not told of a failure.
    if (FKeptSignIn && aResult.Status == 401) {
        FKeptSignIn = false;
        FDPRAuth->ForgetSignIn();
        AskForSignIn(kKeptSignInRefusedText);
        return;
    }
    const int result
        = TwqoDigitalPitchRepairAPI::ReadLiveStreams(aResult.Reply, aResult.Error, streams);
    if (result != 0) {
        btnGetData->setEnabled(false);
        btnLogin->SetImageIndex(TdmGuiUtils::WaitFailed);
        // A stored token the service no longer takes must not lock the user
        // out: signing in again gets a new one.
        btnLogin->setEnabled(true);
        ShowError(QStringLiteral("Renewing events failed: GetLiveStreams Error (%1) - %2")
                      .arg(result)
                      .arg(streams->LastError()));
        return;
    }
    btnLogin->SetImageIndex(TdmGuiUtils::WaitDone);
    FillLiveStreams();
    // Counted before the home-team filter: the cloud did answer with matches.
    btnGetData->setEnabled(streams->Count() > 0);
}

void TformUpdateDigitalPitchRepairData::FillLiveStreams()
{
    TnukPitchRepairLiveStreams *streams
        = DataManager ? DataManager->GetPitchLiveStreams() : nullptr;
    icbLiveStreams->clear();
    if (streams) {
        // Sorted before filtering, and the first remaining item is selected. Each item carries its
        // data set ID for btnGetDataClick.
        streams->Sort();
        const QString homeTeam = TabletConfig()->DigitalPitchRepairOptions()->HomeTeam();
        for (const auto &stream : streams->LiveStreams()) {
            if (!homeTeam.isEmpty() && stream->HomeTeam() != homeTeam)
                continue;
            icbLiveStreams->addItem(StreamDescription(*stream), stream->DataSetID());
        }
    }
    // Disabled while no authentication service exists, as on the first fill in FormCreate.
    btnGetData->setEnabled(icbLiveStreams->count() > 0 && FDPRAuth);
    if (icbLiveStreams->count() > 0)
        icbLiveStreams->setCurrentIndex(0);
}

void TformUpdateDigitalPitchRepairData::btnGetDataClick()
{
    if (FBusy || !FDPRAuth)
        return;
    // With nothing selected in the list, an empty data set ID is sent.
    const QString dataSetID = icbLiveStreams->currentIndex() >= 0
                                  ? icbLiveStreams->currentData().toString()
                                  : QString();
    const int part = edtPart->value();
    // The Get Data glyph keeps turning through both downloads, events and then heatmap, until one
    // fails or the heatmap arrives.
    StartAnimation(rtGetData);
    const std::shared_ptr<TnukDigitalPitchRepairAPIAuthenticationService> auth = FDPRAuth;
    RunDownload(
        [auth, dataSetID, part]() {
            TFetchResult r;
            const TwqoDigitalPitchRepairAPI api;
            r.Reply = api.FetchEvents(auth->OAuth2Auth(), dataSetID, part, r.Error);
            return r;
        },
        [this, dataSetID, part](const TFetchResult &aResult) {
            // The stream and part from the click are passed on so the heatmap download asks for
            // the same ones.
            EventsArrived(dataSetID, part, aResult);
        });
}

void TformUpdateDigitalPitchRepairData::EventsArrived(const QString &aDataSetID, int aPart,
                                                      const TFetchResult &aResult)
{
    TnukPitchRepairEvents *events = DataManager ? DataManager->GetPitchEvents() : nullptr;
    if (!events) {
        StopAnimation();
        return;
    }
    const int result = TwqoDigitalPitchRepairAPI::ReadEvents(aResult.Reply, aResult.Error, events);
    if (result != 0) {
        StopAnimation();
        btnGetData->SetImageIndex(TdmGuiUtils::WaitFailed);
        ShowError(QStringLiteral("Renewing events failed: GetEvents Error (%1) - %2")
                      .arg(result)
                      .arg(events->LastError()));
        return;
    }
    // The second download starts only after the events have been read without error.
    const std::shared_ptr<TnukDigitalPitchRepairAPIAuthenticationService> auth = FDPRAuth;
    RunDownload(
        [auth, aDataSetID, aPart]() {
            TFetchResult r;
            const TwqoDigitalPitchRepairAPI api;
            r.Reply = api.FetchHeatmap(auth->OAuth2Auth(), aDataSetID, aPart, r.Error);
            return r;
        },
        [this](const TFetchResult &aHeatmap) { HeatmapArrived(aHeatmap); });
}

void TformUpdateDigitalPitchRepairData::HeatmapArrived(const TFetchResult &aResult)
{
    StopAnimation();
    TnukPitchRepairHeatmap *heatmap = DataManager ? DataManager->GetHeatmap() : nullptr;
    if (!heatmap)
        return;
    const int result
        = TwqoDigitalPitchRepairAPI::ReadHeatmap(aResult.Reply, aResult.Error, heatmap);
    if (result != 0) {
        btnGetData->SetImageIndex(TdmGuiUtils::WaitFailed);
        ShowError(QStringLiteral("Renewing heatmap failed: GetHeatmap Error (%1) - %2")
                      .arg(result)
                      .arg(heatmap->LastError()));
        return;
    }
    btnGetData->SetImageIndex(TdmGuiUtils::WaitDone);
    // Events and heatmap are saved together, and only after both have been read; a heatmap failure
    // saves neither.
    DataManager->DoSavePitchEvents();
    DataManager->DoSaveHeatmap();
    // From now on Cancel, now captioned Close, and Esc end the dialog as Accepted.
    FRenewed = true;
    btnCancel->setText(TnukBaseModuleFrame::TranslateText(QStringLiteral("Close")));
}
