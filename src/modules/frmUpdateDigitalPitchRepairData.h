#pragma once

#include <QDialog>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QComboBox;
class QKeyEvent;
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
// (or takes a stored token), lists the matches of its live streams, and
// renews the damage events and the heatmap of one part of a match from it,
// then saves both to the tracking server. Downloads run on the thread pool
// and hand back reply texts only; reading them, the data manager and every
// control stay on the main thread.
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
    // A download (stream list, events or heatmap) is under way.
    bool Busy() const { return FBusy; }
    int RenewTag() const { return FRenewTag; }

    QLineEdit *UsernameEdit() const { return edtKestrovaUsername; }
    QLineEdit *PasswordEdit() const { return edtKestrovaPassword; }
    TnukImageButton *LoginButton() const { return btnLogin; }
    TnukImageButton *GetDataButton() const { return btnGetData; }
    QPushButton *CancelButton() const { return btnCancel; }
    QComboBox *LiveStreamsBox() const { return icbLiveStreams; }
    QSpinBox *PartEdit() const { return edtPart; }
    QTimer *RenewTimer() const { return tmrRenew; }

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;

private:
    struct TFetchResult
    {
        QString Reply;
        QString Error;
    };
    using TFetch = std::function<TFetchResult()>;

    void FormCreate();
    void CreateControls();
    void StartAnimation(TRenewTag aTag);
    void StopAnimation();
    TnukImageButton *AnimatedButton() const;
    // Runs aFetch on the pool and, if the dialog still exists then, aDone
    // with its result on the main thread.
    void RunDownload(TFetch aFetch, std::function<void(const TFetchResult &)> aDone);
    void LiveStreamsArrived(const TFetchResult &aResult);
    void EventsArrived(const QString &aDataSetID, int aPart, const TFetchResult &aResult);
    void HeatmapArrived(const TFetchResult &aResult);
    void ShowError(const QString &aText);

    // Shared with the download tasks, which use its authenticator: it lives
    // until the last of them has finished, also when the dialog closes first.
    std::shared_ptr<TnukDigitalPitchRepairAPIAuthenticationService> FDPRAuth;

    QLineEdit *edtKestrovaUsername = nullptr;
    QLineEdit *edtKestrovaPassword = nullptr;
    TnukImageButton *btnLogin = nullptr;
    QComboBox *icbLiveStreams = nullptr;
    TnukImageButton *btnGetData = nullptr;
    QSpinBox *edtPart = nullptr;
    QPushButton *btnCancel = nullptr;
    QTimer *tmrRenew = nullptr;
    int FRenewTag = rtNone;
    bool FBusy = false;
    bool FRenewed = false;
    QString FLastErrorText;
};
