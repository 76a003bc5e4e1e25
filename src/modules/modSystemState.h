#pragma once

#include "nukModuleTabletFrame.h"
#include "nukStateObject.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QTabWidget;
class QTableView;
class QTimer;
class TnukImageList;
class TnukStaleVeil;
class TnukStateGridModel;

// A push button whose picture is one image of a shared image list, so that
// a caller can swap the list and the index as the forms do.
class TnukImageButton : public QPushButton
{
    Q_OBJECT
public:
    explicit TnukImageButton(QWidget *aParent = nullptr);

    const TnukImageList *Images() const { return FImages; }
    int ImageIndex() const { return FImageIndex; }
    void SetImages(const TnukImageList *aImages);
    void SetImageIndex(int anIndex);

private:
    void ApplyIcon();

    const TnukImageList *FImages = nullptr; // not owned: the shared image module's
    int FImageIndex = -1;
};

// One button's life between sending a command and showing its result: a
// waiting animation from the wait list, then "done" or "failed" for a while,
// then the button's own picture again.
class TWaitButton
{
public:
    // Ticks a result stays on the button after the first one: 21 ticks in all.
    static constexpr int ResultTicks = 20;
    // Ticks (100 ms each) the animation waits for a result before it gives
    // the button back on its own. The data manager ends every recording
    // command within its window (about 13 s) and one attempt on its way
    // (12.5 s at most) and tells the page, also while another page is shown:
    // this only guards against a result that is never told. The ticks only
    // come while the page is shown, so the time since the click counts too.
    static constexpr int ResultTimeoutTicks = 300;
    static constexpr int TickMs = 100;

    explicit TWaitButton(TnukImageButton *aButton);

    void StartWait();
    // One animation tick.
    void Check();
    void ResetInitialImage();
    // Shows the result: "done" for stkOK and stkRecording, else "failed".
    void State(TnukStateKind aState, bool aDoEnable);

    TnukImageButton *Button() const { return FButton; }
    // Animating or showing a result.
    bool Waiting() const { return FWaiting; }
    // Animating: the command's result has not arrived yet.
    bool AwaitingResult() const { return FWaiting && FAwaitingResult; }
    int Counter() const { return FCounter; }

private:
    bool FWaiting = false;
    QPointer<TnukImageButton> FButton;
    int FCounter = 0;
    int FimageIndex = -1;
    const TnukImageList *FimageList = nullptr;
    bool FAwaitingResult = false;
    int FWaitTicks = 0;
    QElapsedTimer FWaitClock;
};

// The waiting buttons of a form.
class TWaitButtons
{
public:
    TWaitButtons() = default;
    TWaitButtons(const TWaitButtons &) = delete;
    TWaitButtons &operator=(const TWaitButtons &) = delete;

    void Add(TnukImageButton *aButton);
    void CheckAll();
    void Wait(TnukImageButton *aButton);
    void State(TnukImageButton *aButton, TnukStateKind aState, bool aDoEnable);
    void Enable(TnukImageButton *aButton);
    // Some button animates or shows a result, so the ticks are needed.
    bool AnyWaiting() const;

    // The first entry of aButton, or nullptr.
    TWaitButton *Find(const TnukImageButton *aButton) const;
    int Count() const { return int(FButtons.size()); }

private:
    std::vector<std::unique_ptr<TWaitButton>> FButtons;
};

// The system-state page: the installation's state (tracking system and base
// stations, transponders, cameras, ball tracking), starting and stopping a
// recording for a chosen preparation, and a transponder's active flag.
// Everything it shows is read from the data manager on the main thread.
class TmodSystemStateFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    // Columns of the grids.
    enum TBSColumn { tvBSName, tvBSFailed, tvBSdBValue, tvBSNormValue };
    enum TTPColumn {
        tvTPActive,
        tvTPVest,
        tvTPName,
        tvTPFrequency,
        tvTPQuality,
        tvTPBS,
        tvTPBattery,
        tvTPTPid
    };
    enum TCamerasColumn {
        tvCamerasId,
        tvCamerasName,
        tvCamerasPTZ,
        tvCamerasRecording,
        tvCamerasReason
    };
    // Pages of pcSystemState.
    enum TPage { tsSession, tsQTX, tsData, tsCameras, tsBalltracking, PageCount };

    explicit TmodSystemStateFrame(QWidget *anOwner = nullptr);
    ~TmodSystemStateFrame() override;

    void InitialiseModule() override;

    void signalModuleSelect(InukModule *aModule) override;
    void updateModule() override;
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Shows the button that matches aRecording and refills the preparation
    // box when the data manager's preparations differ from its items.
    void SetRecordingState(bool aRecording);
    // Rebuilds the preparation box, keeping the user's choice while it is
    // still offered, else choosing the server's current preparation.
    void FillPreparations();

    // Event handlers.
    void btnRecordingStartClick();
    void btnRecordingStopClick();
    void Timer1Timer();
    QTimer *AnimationTimer() const { return Timer1; }
    // The user toggled the Active box of a row of the transponder grid.
    void tvTPActivePropertiesChange(int aRow);

    // The state image shown on a page's tab.
    int TabImageIndex(TPage aPage) const
    {
        EnsureBuilt();
        return FTabImages[size_t(aPage)];
    }
    TWaitButtons *WaitButtons() const
    {
        EnsureBuilt();
        return FWaitButtons.get();
    }
    TnukStateGridModel *BaseStationModel() const
    {
        EnsureBuilt();
        return FBSModel;
    }
    TnukStateGridModel *TransponderModel() const
    {
        EnsureBuilt();
        return FTPModel;
    }
    TnukStateGridModel *CameraModel() const
    {
        EnsureBuilt();
        return FCamerasModel;
    }
    // Over the overall state and the installation's pages while their values
    // are old.
    const std::vector<TnukStaleVeil *> &Veils() const
    {
        EnsureBuilt();
        return FVeils;
    }

protected:
    void showEvent(QShowEvent *aEvent) override;
    void hideEvent(QHideEvent *aEvent) override;
    void ShutdownModule() override;

private:
    class TRecordingListener;
    // The result of a recording command, on whichever page the user is.
    void RecordingResult(TwisItemType anItemType, int anID);
    // The animation ticks run only while a button waits on the shown page.
    void UpdateAnimationTimer();
    void CreateControls();
    QWidget *CreateSessionPage();
    QWidget *CreateQTXPage();
    QWidget *CreateDataPage();
    QWidget *CreateCamerasPage();
    QWidget *CreateBalltrackingPage();
    QTableView *CreateGrid(const QString &aName, TnukStateGridModel *aModel, QWidget *aParent);
    void SetTabImage(TPage aPage, int anImageIndex);
    void SetTabShown(TPage aPage, bool aShown);
    // Shows the start or the stop button; a button that comes into view is
    // usable unless it is still waiting for its command's result.
    void ShowRecordingButtons(bool aRecording);
    bool PreparationsDiffer() const;
    void ApplyGridSizes();

    QWidget *Panel1 = nullptr;
    TnukImageButton *btnSystem = nullptr;
    QLabel *lblSystemState = nullptr;
    QTabWidget *pcSystemState = nullptr;
    std::array<QWidget *, PageCount> FPages{};
    std::array<int, PageCount> FTabImages{};
    QComboBox *cbxPreparations = nullptr;
    TnukImageButton *btnRecordingStart = nullptr;
    TnukImageButton *btnRecordingStop = nullptr;
    QLabel *lblQTXState = nullptr;
    QLabel *lblQTXBasestations = nullptr;
    QLabel *lblQTXPitch = nullptr;
    QLabel *lblQTXPreparation = nullptr;
    QTableView *tvBS = nullptr;
    TnukStateGridModel *FBSModel = nullptr;
    QLabel *lblDataState = nullptr;
    QTableView *tvTP = nullptr;
    TnukStateGridModel *FTPModel = nullptr;
    QLabel *lblCamerasState = nullptr;
    QTableView *tvCameras = nullptr;
    TnukStateGridModel *FCamerasModel = nullptr;
    QLabel *lblBaltrackingState = nullptr;
    QTimer *Timer1 = nullptr;
    std::unique_ptr<TWaitButtons> FWaitButtons;
    std::vector<TnukStaleVeil *> FVeils;
    std::unique_ptr<TRecordingListener> FListener;
    // Large mode multiplies the sizes the frame sets itself (row heights,
    // fixed column widths); the shell scales the rest.
    double FScale = 1.0;
};
