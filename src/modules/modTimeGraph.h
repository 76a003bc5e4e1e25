#pragma once

#include "nukChartHelpers.h"
#include "nukEventInfo.h"
#include "nukModuleTabletFrame.h"
#include "nukValueComboBox.h"

#include <QPoint>

#include <memory>

class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

// The time graph: one athlete's speed (km/h) and heart rate (per cent of the
// athlete's maximum) over the recording, with its events as vertical lines
// and the heart-rate zones as bands. A rectangle zooms in and fetches the
// samples of that range; dragging leftwards undoes it. A click near an event
// picks it; the drag button then moves it and its new time goes to the
// tracking server.
class TmodTimeGraphFrame : public TnukTableModuleFrame
{
    Q_OBJECT
public:
    explicit TmodTimeGraphFrame(QWidget *anOwner = nullptr);
    ~TmodTimeGraphFrame() override;

    void signalModuleSelect(InukModule *aModule) override;
    void signalAfterScaling(double aScaleFactor) override;
    void WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                   int anID) override;

    // Handlers of the form, callable directly.
    void cbxTransponderPropertiesChange();
    void cbxTransponderPropertiesPopup();
    void btnPrevTPClick();
    void btnNextTPClick();
    void swShowHeartbeatZonesPropertiesChange();
    void chartMouseDown(const QPoint &aPos);
    void chartMouseUp(const QPoint &aPos);
    void chartZoom();
    void chartUndoZoom();
    void btnDragMarkerMouseDown();
    void btnDragMarkerMouseMove(const QPoint &aButtonPos);
    void btnDragMarkerMouseUp(const QPoint &aButtonPos);

    void FillTransponders();
    void UpdateHeartZones();
    void PlotSpeedAndHeartbeat(const TnukSpeedAndHeartbeatInfo &anInfo, bool aKeepAsUnzoomed);
    // The event mark nearest to pixel aX of the chart, when it lies within
    // ten pixels.
    bool FindEventPoint(int aX, int &aSeries, int &anIndex) const;

    // What tests and the shell look at.
    QCustomPlot *Chart() const { return chart; }
    TnukValueComboBox *TransponderBox() const { return cbxTransponder; }
    QCheckBox *HeartbeatZonesSwitch() const { return swShowHeartbeatZones; }
    QPushButton *DragButton() const { return btnDragMarker; }
    QToolButton *PrevButton() const { return btnPrevTP; }
    QToolButton *NextButton() const { return btnNextTP; }
    QCPGraph *SpeedSeries() const { return serTPSpeed; }
    QCPGraph *HeartbeatSeries() const { return serTPHeartbeat; }
    TnukEventMarks *EventMarks() const { return FEventMarks; }
    TnukChartZoom *Zoom() const { return FZoom; }
    int HeartZoneBandCount() const { return FItems->Count(kHeartZoneTag); }
    const TnukSpeedAndHeartbeatInfo &UnzoomedData() const { return *FUnzoomedData; }
    bool InDrag() const { return FInDrag; }
    const QString &SelectedEventGUID() const { return FSelectedEventGUID; }

    // Groups of the event marks.
    enum { serMarkers, serExerciseStart, serExerciseStop };
    static constexpr int kHeartZoneTag = 1;

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void BuildForm();
    void ApplyScale();
    void ClearSeries();
    void AddHeartZoneBand(double aMin, double aMax, TColor aColor);
    void EndPick();
    // Not zoomed: the fixed ranges of both value axes and the time axis of
    // the kept samples; the zoom history is forgotten.
    void ResetZoom();
    // The data manager was reset for another server.
    void ServerReset();
    void SetTimeAxis(const TnukSpeedAndHeartbeatInfo &anInfo);
    void ShowTimeLabels(bool aShow);
    void ChooseIndex(int anIndex);

    QWidget *Panel1 = nullptr;
    QLabel *cxLabel1 = nullptr;
    TnukValueComboBox *cbxTransponder = nullptr;
    QToolButton *btnPrevTP = nullptr;
    QToolButton *btnNextTP = nullptr;
    QCheckBox *swShowHeartbeatZones = nullptr;
    QCustomPlot *chart = nullptr;
    QCPGraph *serTPSpeed = nullptr;
    QCPGraph *serTPHeartbeat = nullptr;
    QPushButton *btnDragMarker = nullptr;
    TnukEventMarks *FEventMarks = nullptr;
    TnukChartZoom *FZoom = nullptr;
    std::unique_ptr<TnukChartItems> FItems;

    std::unique_ptr<TnukSpeedAndHeartbeatInfo> FUnzoomedData;
    bool FInDrag = false;
    int FSeries = -1;
    int FValueindex = -1;
    QString FSelectedEventGUID;
    QPoint FClickPosition;
    bool FButtonDragging = false;
    bool FButtonMoved = false;
    double FScale = 1;
};
