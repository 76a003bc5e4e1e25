#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <atomic>
#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
class QLabel;
class QPushButton;
class QLineEdit;
class QSpinBox;
class QTimer;
class TnukDigitalPitchRepairAPIAuthenticationService;
class TnukImageButton;

// A button of the pitch-repair pages and of the renew dialog: its glyph, one
// of the shared wait-request images (none at first), stands right of the
// caption.
TnukImageButton *NewGlyphButton(QWidget *aParent, const QString &aName, const QString &aCaption,
                                const QSize &aMinimumSize, int anIconSize);

// The dialog "Renew Pitch data": signs in to the cloud pitch-repair service
// (or takes the sign-in kept from an earlier run), lists the matches of its
// live streams, and renews the damage events and the heatmap of one part of a
// match from it, then saves both to the tracking server. The sign-in, the
// renewal of a kept one and the downloads run on the thread pool, one at a
// time, and hand back their outcome or reply texts only; reading them, the
// data manager and every control stay on the main thread. Closing the
// dialog (Cancel included) ends what is under way.
class TformUpdateDigitalPitchRepairData : public QDialog
{
    Q_OBJECT
public:
    // What tmrRenew animates.
    enum TRenewTag { rtNone = 0, rtLogin = 1, rtGetData = 2 };

    explicit TformUpdateDigitalPitchRepairData(QWidget *anOwner = nullptr);
    ~TformUpdateDigitalPitchRepairData() override;

    // Shows the dialog modally over anOwner's window and returns its result
    // (QDialog::Accepted only after a successful renewal).
    static int Execute(QWidget *anOwner = nullptr);

    void btnLoginClick();
    void btnGetDataClick();
    void tmrRenewTimer();
    void FillLiveStreams();
    void GetLiveStreams();

    // The last error box's text; empty while none was shown.
    QString LastErrorText() const { return FLastErrorText; }
    // A sign-in or a download (stream list, events or heatmap) is under way.
    bool Busy() const { return FBusy; }
    // The line under the sign-in fields: what the sign-in is doing, or why
    // it is needed again (hidden while empty).
    QLabel *SignInLine() const { return lblSignIn; }

    static const QString kSigningInText;
    static const QString kKeptSignInRefusedText;
    int RenewTag() const { return FRenewTag; }

    QLineEdit *UsernameEdit() const { return edtKestrovaUsername; }
    QLineEdit *PasswordEdit() const { return edtKestrovaPassword; }
    TnukImageButton *LoginButton() const { return btnLogin; }
    TnukImageButton *GetDataButton() const { return btnGetData; }
    QPushButton *CancelButton() const { return btnCancel; }
    QComboBox *LiveStreamsBox() const { return icbLiveStreams; }
    QSpinBox *PartEdit() const { return edtPart; }
    QTimer *RenewTimer() const { return tmrRenew; }

    // Closing ends the sign-in or download under way: its result is dropped.
    void done(int aResult) override;

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    struct TFetchResult
    {
        QString Reply;
        QString Error;
        int Status = 0; // the HTTP status, 0 without a reply
    };
    using TFetch = std::function<TFetchResult()>;

    void FormCreate();
    void CreateControls();
    void StartAnimation(TRenewTag aTag);
    void StopAnimation();
    TnukImageButton *AnimatedButton() const;
    // Runs aWork on the pool and, if the dialog is still open then, aDone
    // with its result on the main thread.
    template <typename T>
    void RunTask(std::function<T()> aWork, std::function<void(const T &)> aDone);
    void RunDownload(TFetch aFetch, std::function<void(const TFetchResult &)> aDone);
    void RenewKeptSignIn();
    void KeptSignInRenewed(int aRenewal);
    // The controls while the sign-in (or its renewal) is under way.
    void ShowSigningIn(bool aUnderWay);
    // Back to signed out, with one line that says why.
    void AskForSignIn(const QString &aLine);
    void SetSignInLine(const QString &aText);
    void LiveStreamsArrived(const TFetchResult &aResult);
    void EventsArrived(const QString &aDataSetID, int aPart, const TFetchResult &aResult);
    void HeatmapArrived(const TFetchResult &aResult);
    void ShowError(const QString &aText);

    // Shared with the download tasks, which use its authenticator: it lives
    // until the last of them has finished, also when the dialog closes first.
    std::shared_ptr<TnukDigitalPitchRepairAPIAuthenticationService> FDPRAuth;

    // Set when the dialog closes: the tasks' posts end, their results are dropped.
    std::shared_ptr<std::atomic<bool>> FCancelled = std::make_shared<std::atomic<bool>>(false);

    QLineEdit *edtKestrovaUsername = nullptr;
    QLineEdit *edtKestrovaPassword = nullptr;
    TnukImageButton *btnLogin = nullptr;
    QLabel *lblSignIn = nullptr;
    QComboBox *icbLiveStreams = nullptr;
    TnukImageButton *btnGetData = nullptr;
    QSpinBox *edtPart = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *tmrRenew = nullptr;
    int FRenewTag = rtNone;
    bool FBusy = false;
    bool FRenewed = false;
    // The stream list is asked for with the sign-in kept from an earlier
    // run: a refusal then means that sign-in is over, not that it failed.
    bool FKeptSignIn = false;
    QString FLastErrorText;
};
