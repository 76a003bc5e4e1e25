#pragma once

#include "modSystemStateModels.h"
#include "nukModuleTabletFrame.h"
#include "nukVLC.h"

#include <QHeaderView>
#include <QStringList>

#include <array>

class QComboBox;
class QLabel;
class QToolButton;
class TnukCameraStateObject;
class TnukStaleVeil;

// The header of the athlete grid: the "Followed" caption with an image at its
// right, 0 when no row is followed, 1 when every row is, 2 when some are.
class TmodFollowingHeader : public QHeaderView
{
    Q_OBJECT
public:
    explicit TmodFollowingHeader(QWidget *aParent = nullptr);

    int FollowedImage() const { return FFollowedImage; }
    void SetFollowedImage(int anImage);

protected:
    void paintSection(QPainter *aPainter, const QRect &aRect, int aLogicalIndex) const override;

private:
    int FFollowedImage = 0;
};

// The "Followed" cells: a toggle switch that a tap anywhere in the cell flips.
class TmodFollowingToggleDelegate : public TnukCheckBoxDelegate
{
    Q_OBJECT
public:
    using TnukCheckBoxDelegate::TnukCheckBoxDelegate;
    void paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
               const QModelIndex &anIndex) const override;
};

// The camera-following page: choose one of the installation's cameras, watch
// its live video, steer it (drag on the picture, zoom buttons, presets) and
// choose the athletes it follows by itself.
class TmodFollowingFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    enum TAthleteColumn { tvTPVestID, tvTPAthleteName, tvTPFollowing };

    explicit TmodFollowingFrame(QWidget *anOwner = nullptr);
    // The video timings (tests shorten them).
    TmodFollowingFrame(QWidget *anOwner, const TnukVideoPlayer::TTimings &aTimings);
    ~TmodFollowingFrame() override;

    void signalModuleSelect(InukModule *aModule) override;
    void signalModuleUnselect(InukModule *aModule) override;
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Handlers of the form, callable directly.
    void cbxCameraPropertiesChange();
    void btnNextCamClick();
    void btnPrevCamClick();
    void btnZoomInMouseDown();
    void btnZoomOutMouseDown();
    void btnZoomInMouseUp();
    void btnPreset1Click(int aButton);
    void tvTPFollowingPropertiesChange();
    void tvTPFollowingHeaderClick();

    void FillCameras();
    void FillAthletes(const TnukCameraStateObject *aCam);
    void UpdatePresets(const TnukCameraStateObject *aCam);
    void SelectCamera(int aCamIndex);

    // The camera box's value: the CamIndex of the chosen camera (0 at first);
    // it stays when no item carries it.
    int CameraValue() const { return FCameraValue; }
    // Chooses like the user does, running the change handler.
    void SetCameraValue(int aCamIndex);

    const QString &CamName() const { return FCamName; }
    const QString &Presets() const { return FPresets; }
    // The preset a button sends (its caption may escape '&').
    QString PresetOf(int aButton) const { return FPresetNames.at(size_t(aButton)); }

    TnukVLCFrame *VideoFrame() const { return FVLCPlayer; }
    QComboBox *CameraBox() const { return cbxCamera; }
    QToolButton *PresetButton(int aButton) const { return FPresetButtons.at(size_t(aButton)); }
    QToolButton *ZoomInButton() const { return btnZoomIn; }
    QToolButton *ZoomOutButton() const { return btnZoomOut; }
    QToolButton *NextButton() const { return btnNextTP; }
    QToolButton *PreviousButton() const { return btnPrevTP; }
    TnukStateGridModel *AthleteModel() const { return FAthletes; }
    QTableView *AthleteView() const { return tvTP; }
    // Over the athletes while whom the camera follows is old.
    TnukStaleVeil *Veil() const { return FVeil; }
    TmodFollowingHeader *AthleteHeader() const { return FHeader; }

protected:
    bool eventFilter(QObject *aWatched, QEvent *anEvent) override;

private:
    void BuildForm(const TnukVideoPlayer::TTimings &aTimings);
    TnukCameraStateObject *SelectedCamera() const;
    void StepCamera(int aStep);
    void ApplyScale();
    QStringList ActiveVestIDs() const;
    void SetFollowedImage(int aOn, int aRows);

    QWidget *pnlTop = nullptr;
    QComboBox *cbxCamera = nullptr;
    QToolButton *btnPrevTP = nullptr;
    QToolButton *btnNextTP = nullptr;
    QToolButton *btnZoomIn = nullptr;
    QToolButton *btnZoomOut = nullptr;
    TnukStateGridView *tvTP = nullptr;
    TnukStaleVeil *FVeil = nullptr;
    TmodFollowingHeader *FHeader = nullptr;
    TnukStateGridModel *FAthletes = nullptr;
    QWidget *pnlVideo = nullptr;

    TnukVLCFrame *FVLCPlayer = nullptr;
    QString FCamName;
    QString FPresets;
    std::array<QToolButton *, 4> FPresetButtons{};
    std::array<QString, 4> FPresetNames;
    int FCameraValue = 0;
    // The vest ids the grid was built from, in row order.
    QStringList FGridVestIDs;
    int FScale = 1;
};
