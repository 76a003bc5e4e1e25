/*
 * Plots one athlete's speed on the left axis and heart rate as a percentage of the personal
 * maximum on the right axis over time, with heart-rate zone bands and event marks. Choosing an
 * athlete or zooming writes the transponder and time window into the data manager's shared
 * speed-and-heartbeat request and asks for data. The answer comes back as
 * witPlayerSpeedAndHeartbeat and goes to PlotSpeedAndHeartbeat. An unzoomed answer is also copied
 * into FUnzoomedData, so undoing or resetting a zoom replots without a fetch. Clicking an event
 * mark shows btnDragMarker; dragging that button moves the mark and, on release, sends the new
 * timestamp. FInDrag holds off incoming plots until EndPick.
 */
#include "modTimeGraph.h"

#include "nukGUIUtils.h"
#include "nukModuleControls.h"
#include "nukPlayers.h"
#include "nukTabletConfig.h"
#include "nukUtils.h"
#include "nukZones.h"

#include <QApplication>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

using nukChart::DaysToMS;
using nukChart::MSToDays;

namespace {

// The fixed axis ranges that every zoom reset restores.
constexpr double kSpeedMin = 0, kSpeedMax = 36;
constexpr double kHeartMin = 30, kHeartMax = 110;
// Heart-rate bands let four fifths of what lies behind them through.
constexpr int kBandTransparency = 80;
// The pick tolerance and the click test, in pixels.
constexpr int kPickPixels = 10;
// A press and release no more than 2 pixels apart on both axes count as a click, not a pan or
// zoom.
constexpr int kClickPixels = 2;
// How long a picked event's tip stays shown.
constexpr int kTipMSecs = 5000;
// The shortest time axis: one second.
constexpr qint64 kMinTimeSpanMS = 1000;

InukModuleManager *Manager()
{
    // May be null; every caller here checks the result before use.
    return ModuleManager.load();
}

} // namespace

TmodTimeGraphFrame::TmodTimeGraphFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
    , FUnzoomedData(std::make_unique<TnukSpeedAndHeartbeatInfo>())
{
    setObjectName(QStringLiteral("modTimeGraphFrame"));
    resize(785, 508);
    BuildForm();
}

TmodTimeGraphFrame::~TmodTimeGraphFrame()
{
    // Shuts the module down before the members and child widgets go.
    ShutdownModule();
}

void TmodTimeGraphFrame::BuildForm()
{
    using namespace nukControls;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout *row = nullptr;
    Panel1 = NewTopPanel(this, "Panel1", row);
    cxLabel1 = NewLabel(Panel1, "cxLabel1", QStringLiteral("Athlete"));
    cbxTransponder = new TnukValueComboBox(Panel1);
    cbxTransponder->setObjectName(QStringLiteral("cbxTransponder"));
    cbxTransponder->setMaxVisibleItems(16);
    cbxTransponder->setMinimumSize(193, TouchSize);
    btnPrevTP
        = NewNavButton(Panel1, "btnPrevTP", QStringLiteral("Previous"), TdmGuiUtils::NavPrevious);
    btnNextTP = NewNavButton(Panel1, "btnNextTP", QStringLiteral("Next"), TdmGuiUtils::NavNext);
    swShowHeartbeatZones
        = NewSwitch(Panel1, "swShowHeartbeatZones", QStringLiteral("Show heart rate zones"));
    row->addWidget(cxLabel1);
    row->addWidget(cbxTransponder);
    row->addWidget(btnPrevTP);
    row->addWidget(btnNextTP);
    row->addSpacing(12);
    row->addWidget(swShowHeartbeatZones);
    row->addStretch(1);
    layout->addWidget(Panel1);

    chart = new QCustomPlot(this);
    chart->setObjectName(QStringLiteral("chart"));
    chart->setNoAntialiasingOnDrag(true);
    chart->legend->setVisible(false);
    nukChart::SetPanelGradient(chart);
    QFont title = chart->xAxis->labelFont();
    title.setBold(true);
    // X coordinates are days, made from milliseconds by MSToDays, and this ticker labels them as
    // times of day.
    chart->xAxis->setTicker(QSharedPointer<TnukDayTimeTicker>::create());
    chart->xAxis->grid()->setVisible(false);
    chart->yAxis->setRange(kSpeedMin, kSpeedMax);
    chart->yAxis->setLabel(QStringLiteral("Speed (Km/h)"));
    chart->yAxis->setLabelFont(title);
    chart->yAxis2->setVisible(true);
    chart->yAxis2->setRange(kHeartMin, kHeartMax);
    chart->yAxis2->setLabel(QStringLiteral("BPM % Personal max"));
    chart->yAxis2->setLabelFont(title);
    chart->yAxis2->setTickLabelColor(QColor(0, 0, 128));
    chart->yAxis2->grid()->setVisible(false);

    serTPSpeed = chart->addGraph(chart->xAxis, chart->yAxis);
    serTPSpeed->setName(QStringLiteral("Speed"));
    serTPSpeed->setPen(QPen(Qt::black, 2));
    serTPHeartbeat = chart->addGraph(chart->xAxis, chart->yAxis2);
    serTPHeartbeat->setName(QStringLiteral("Heart rate"));
    serTPHeartbeat->setPen(QPen(Qt::red, 4));
    // Smoothed wide lines over hours of samples cost seconds a replot; plain
    // ones a few milliseconds.
    nukChart::SetFastLines(chart);

    FItems = std::make_unique<TnukChartItems>(chart);
    // Event marks use the speed axis. The three colours are the mark groups: serMarkers,
    // serExerciseStart and serExerciseStop.
    FEventMarks = new TnukEventMarks(chart, chart->xAxis, chart->yAxis,
                                     {QColor(128, 0, 0), QColor(0, 128, 0), QColor(255, 0, 0)});
    FZoom = new TnukChartZoom(chart, {chart->xAxis, chart->yAxis, chart->yAxis2}, 8);
    // Without samples the time axis has nothing to span.
    SetTimeAxis(*FUnzoomedData);

    // A child of the chart, placed by chartMouseUp in chart coordinates over the picked mark.
    btnDragMarker = new QPushButton(QStringLiteral("<-  |  ->"), chart);
    btnDragMarker->setObjectName(QStringLiteral("btnDragMarker"));
    btnDragMarker->setFocusPolicy(Qt::NoFocus);
    // Wider and taller than at design, so a finger can hold it.
    btnDragMarker->setMinimumSize(96, TouchSize + 4);
    btnDragMarker->setMaximumSize(96, TouchSize + 4);
    btnDragMarker->hide();
    // The filter routes the button's mouse events to the btnDragMarker handlers.
    btnDragMarker->installEventFilter(this);
    layout->addWidget(chart, 1);

    connect(cbxTransponder, &TnukValueComboBox::ValueChanged, this,
            &TmodTimeGraphFrame::cbxTransponderPropertiesChange);
    connect(cbxTransponder, &TnukValueComboBox::PopupOpening, this,
            &TmodTimeGraphFrame::cbxTransponderPropertiesPopup);
    connect(btnPrevTP, &QToolButton::clicked, this, &TmodTimeGraphFrame::btnPrevTPClick);
    connect(btnNextTP, &QToolButton::clicked, this, &TmodTimeGraphFrame::btnNextTPClick);
    connect(swShowHeartbeatZones, &QCheckBox::toggled, this,
            &TmodTimeGraphFrame::swShowHeartbeatZonesPropertiesChange);
    connect(chart, &QCustomPlot::mousePress, this,
            [this](QMouseEvent *event) { chartMouseDown(event->pos()); });
    connect(chart, &QCustomPlot::mouseRelease, this,
            [this](QMouseEvent *event) { chartMouseUp(event->pos()); });
    connect(FZoom, &TnukChartZoom::Zoomed, this, &TmodTimeGraphFrame::chartZoom);
    connect(FZoom, &TnukChartZoom::UndoneZoom, this, &TmodTimeGraphFrame::chartUndoZoom);
}

void TmodTimeGraphFrame::signalModuleSelect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleSelect(aModule);
    InukModuleManager *manager = Manager();
    // The focused transponder is set before the refill, so FillTransponders keeps it as the
    // remembered choice when it is still listed. Without a manager it uses 0.
    cbxTransponder->SetValue(manager ? manager->FocusedTransponder() : 0);
    FillTransponders();
    {
        // The stored state, not a change by the user.
        const QSignalBlocker block(swShowHeartbeatZones);
        swShowHeartbeatZones->setChecked(TabletConfig()->ShowHeartbeatZones());
    }
    ResetZoom();
    UpdateHeartZones();
    // A begin and end of 0 ask for the whole recording of the chosen athlete.
    if (DataManager) {
        TnukSpeedAndHeartbeatInfo *info = DataManager->GetSpeedAndHeartbeatInfo();
        info->SetTransponderID(cbxTransponder->IntValue());
        info->SetBeginTimeMS(0);
        info->SetEndTimeMS(0);
        DataManager->AskForSpeedAndHeartbeat();
    }
}

void TmodTimeGraphFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    // FScale keeps the current large-mode factor, so ApplyScale can redo pens and fonts.
    FScale = nukControls::LargeModeScale(aScaleFactor, FScale);
    ApplyScale();
}

void TmodTimeGraphFrame::ApplyScale()
{
    nukChart::SetChartScale(chart, FScale);
    FEventMarks->SetFont(nukChart::ChartFont(chart, font().family(), 12, false));
    serTPSpeed->setPen(QPen(Qt::black, 2 * FScale));
    serTPHeartbeat->setPen(QPen(Qt::red, 4 * FScale));
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void TmodTimeGraphFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                   int anID)
{
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    switch (anItemType) {
    case witSystemState:
        // Sent by the system state itself only when the data manager was
        // reset for another server: nothing shown belongs to that one.
        if (DataManager && anObject == DataManager->GetSystemState())
            ServerReset();
        break;
    case witPlayerSpeedAndHeartbeat:
        if (DataManager && DataManager->GetSpeedAndHeartbeatInfo())
            PlotSpeedAndHeartbeat(*DataManager->GetSpeedAndHeartbeatInfo(), !FZoom->IsZoomed());
        break;
    case witPlayerInfo: FillTransponders(); break;
    // New configuration may bring other zones or the settings themselves.
    case witGetConfig: UpdateHeartZones(); break;
    default: break;
    }
}

void TmodTimeGraphFrame::FillTransponders()
{
    // The current choice is read before the box is cleared, so it can be restored after the
    // refill.
    const QVariant remembered = cbxTransponder->Value();
    InukModuleManager *manager = Manager();
    const bool anySelected = manager && manager->SelectedTPCount() > 0;
    {
        // Blocked, so clearing and filling emit no ValueChanged and fetch nothing per item.
        const QSignalBlocker block(cbxTransponder);
        cbxTransponder->clear();
        if (const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr) {
            for (const auto &player : players->Player()) {
                if (!player->Active())
                    continue;
                // If the manager has any transponders selected, only those are offered; otherwise
                // all active players are.
                if (anySelected && !manager->IsSelectedTP(player->TpID()))
                    continue;
                cbxTransponder->addItem(player->Athletename(), player->TpID());
            }
        }
    }
    // With no item there is nothing to choose, and the box stays empty.
    if (cbxTransponder->count() == 0)
        return;
    cbxTransponder->SetValue(remembered);
    if (cbxTransponder->ValueIndex() < 0)
        cbxTransponder->ChooseItem(0);
}

void TmodTimeGraphFrame::cbxTransponderPropertiesChange()
{
    // Cleared before ResetZoom, so the reset plots nothing of the old athlete and the time axis
    // falls back to its empty one-second span.
    FUnzoomedData->DataClear();
    ResetZoom();
    if (DataManager) {
        TnukSpeedAndHeartbeatInfo *info = DataManager->GetSpeedAndHeartbeatInfo();
        info->SetTransponderID(cbxTransponder->IntValue());
        // Not zoomed means the whole recording: a zoomed window kept here
        // would be the new athlete's whole chart, with no zoom to undo.
        info->SetBeginTimeMS(0);
        info->SetEndTimeMS(0);
        DataManager->DoGetSpeedAndHeartbeat();
    }
    // The chart stays empty until the new athlete's answer arrives.
    ClearSeries();
}

void TmodTimeGraphFrame::ServerReset()
{
    // A picked event is one of the old server's.
    EndPick();
    FUnzoomedData->DataClear();
    ResetZoom();
    if (DataManager) {
        TnukSpeedAndHeartbeatInfo *info = DataManager->GetSpeedAndHeartbeatInfo();
        info->SetBeginTimeMS(0);
        // The request's transponder is kept and only the window is reset to the whole recording.
        info->SetEndTimeMS(0);
    }
    ClearSeries();
}

void TmodTimeGraphFrame::ResetZoom()
{
    // Read before Reset, which ends the zoom.
    const bool zoomed = FZoom->IsZoomed();
    FZoom->Reset();
    chart->yAxis->setRange(kSpeedMin, kSpeedMax);
    chart->yAxis2->setRange(kHeartMin, kHeartMax);
    // The axis spans the kept samples, or is the empty one-second span without any.
    SetTimeAxis(*FUnzoomedData);
    // What a zoom fetched is no part of the whole recording's chart.
    if (zoomed)
        PlotSpeedAndHeartbeat(*FUnzoomedData, false);
    // Queued, so several changes in one pass cost one repaint.
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void TmodTimeGraphFrame::SetTimeAxis(const TnukSpeedAndHeartbeatInfo &anInfo)
{
    const int n = anInfo.DataCount();
    ShowTimeLabels(n > 0);
    if (n == 0) {
        chart->xAxis->setRange(0, nukChart::MSToDays(kMinTimeSpanMS));
        return;
    }
    // The server's times are whole milliseconds of any int value; the span's
    // end is worked out where a second more cannot overflow.
    const qint64 first = anInfo.GetData(0)->TimeStampInMS();
    const qint64 last = anInfo.GetData(n - 1)->TimeStampInMS();
    // For example, samples at 5000 and 5400 ms give an axis from 5000 to 6000 ms, a full second.
    chart->xAxis->setRange(MSToDays(double(first)),
                           MSToDays(double(std::max(last, first + kMinTimeSpanMS))));
}

void TmodTimeGraphFrame::ShowTimeLabels(bool aShow)
{
    // Ticks, sub-ticks and labels are switched together, so an empty chart shows a bare axis.
    chart->xAxis->setTicks(aShow);
    chart->xAxis->setSubTicks(aShow);
    chart->xAxis->setTickLabels(aShow);
}

void TmodTimeGraphFrame::cbxTransponderPropertiesPopup()
{
    // Fetching the players when the list opens lets the witPlayerInfo answer refill it.
    if (DataManager)
        DataManager->DoGetPlayers(0);
}

void TmodTimeGraphFrame::ChooseIndex(int anIndex)
{
    cbxTransponder->ChooseItem(anIndex);
    // A step also asks for the players, so the list is refreshed as in the popup.
    if (DataManager)
        DataManager->DoGetPlayers(0);
}

void TmodTimeGraphFrame::btnPrevTPClick()
{
    const int index = cbxTransponder->ValueIndex();
    // With no current item (-1) or the first one, the first item is chosen.
    ChooseIndex(index <= 0 ? 0 : index - 1);
}

void TmodTimeGraphFrame::btnNextTPClick()
{
    const int last = cbxTransponder->count() - 1;
    const int index = cbxTransponder->ValueIndex();
    // For example, with 5 items, index 4 stays at 4 and index 2 becomes 3.
    ChooseIndex(index >= last ? last : index + 1);
}

void TmodTimeGraphFrame::ClearSeries()
{
    serTPSpeed->data()->clear();
    serTPHeartbeat->data()->clear();
    FEventMarks->Clear();
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void TmodTimeGraphFrame::PlotSpeedAndHeartbeat(const TnukSpeedAndHeartbeatInfo &anInfo,
                                               bool aKeepAsUnzoomed)
{
    // Nothing is drawn while an event is picked, so the marks under the drag button are not
    // rebuilt. An answer for another transponder than the one chosen is a late answer and is
    // dropped.
    if (FInDrag || anInfo.TransponderID() != cbxTransponder->IntValue())
        return;
    // Filled aside and handed over whole, so the chart repaints once.
    const int n = anInfo.DataCount();
    QVector<double> speedKeys, speeds, heartKeys, hearts;
    speedKeys.reserve(n);
    speeds.reserve(n);
    heartKeys.reserve(n);
    hearts.reserve(n);
    // The kept data is only ever replotted, never kept again.
    const bool keep = aKeepAsUnzoomed && &anInfo != FUnzoomedData.get();
    // Replotting the kept data from itself would clear it here before reading it.
    if (keep) {
        FUnzoomedData->SetTransponderID(anInfo.TransponderID());
        FUnzoomedData->DataClear();
    }
    const TnukPlayers *players = DataManager ? DataManager->GetPlayers() : nullptr;
    // Without players, heart rates are taken as a share of 200.
    const int maxHB = players ? players->MaxHB(anInfo.TransponderID()) : 200;
    for (int i = 0; i < n; ++i) {
        const TnukSpeedAndHeartbeatData &d = *anInfo.GetData(i);
        const double x = MSToDays(d.TimeStampInMS());
        speedKeys << x;
        // Scaled by 3.6 for the km/h axis. A value of 10 plots at 36, the top of the unzoomed
        // axis.
        speeds << d.Speed() * 3.6;
        // Samples without a heart rate are left out of the heart line only, so it does not drop to
        // zero. The speed line keeps every sample.
        if (d.Heartbeat() > 0) {
            heartKeys << x;
            // For example, 150 with a maximum of 200 plots at 75 percent.
            hearts << d.Heartbeat() * 100 / maxHB;
        }
        if (keep)
            FUnzoomedData->DataAdd(d.TimeStampInMS(), d.Speed(), d.Heartbeat());
    }
    nukChart::SetLineData(serTPSpeed, speedKeys, speeds);
    nukChart::SetLineData(serTPHeartbeat, heartKeys, hearts);
    FEventMarks->Clear();
    if (n > 0) {
        const qint64 first = anInfo.GetData(0)->TimeStampInMS();
        const qint64 last = anInfo.GetData(n - 1)->TimeStampInMS();
        // Marks sit halfway up the speed axis's current range, for example at 18 on the unzoomed 0
        // to 36.
        const double y = (chart->yAxis->range().upper + chart->yAxis->range().lower) / 2;
        if (const TnukEventInfo *events = DataManager ? DataManager->GetEventInfo() : nullptr) {
            for (const auto &event : events->EventData()) {
                // Only events strictly between the first and the last sample are marked.
                if (event->BeginTimeMS() <= first || event->BeginTimeMS() >= last)
                    continue;
                int group = -1;
                switch (event->EventType()) {
                case evtMarker: group = serMarkers; break;
                case evtStartGame:
                case evtStartExercise: group = serExerciseStart; break;
                case evtEndGame:
                case evtEndExercise: group = serExerciseStop; break;
                case evtNone: break;
                }
                if (group >= 0)
                    FEventMarks->Add(group, MSToDays(event->BeginTimeMS()), y,
                                     event->Description());
            }
        }
    }
    // Unzoomed, the time axis spans the samples (or is empty without any);
    // zoomed, it keeps the user's range.
    if (FZoom->IsZoomed())
        ShowTimeLabels(true);
    else
        SetTimeAxis(anInfo);
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void TmodTimeGraphFrame::chartZoom()
{
    if (!DataManager)
        return;
    TnukSpeedAndHeartbeatInfo *info = DataManager->GetSpeedAndHeartbeatInfo();
    // The shown range is turned back into milliseconds, and the data manager is asked for samples
    // of just that window.
    info->SetBeginTimeMS(DaysToMS(chart->xAxis->range().lower));
    info->SetEndTimeMS(DaysToMS(chart->xAxis->range().upper));
    DataManager->DoGetSpeedAndHeartbeat();
}

void TmodTimeGraphFrame::chartUndoZoom()
{
    // The kept samples cover the whole recording, so they serve every level
    // of the history; back at the first level the axis spans them again.
    PlotSpeedAndHeartbeat(*FUnzoomedData, false);
    if (DataManager) {
        TnukSpeedAndHeartbeatInfo *info = DataManager->GetSpeedAndHeartbeatInfo();
        // The request's window goes back to the whole recording, so a later fetch is not for the
        // undone zoom.
        info->SetBeginTimeMS(0);
        info->SetEndTimeMS(0);
    }
}

void TmodTimeGraphFrame::swShowHeartbeatZonesPropertiesChange()
{
    // Stored in the tablet configuration, so signalModuleSelect shows the same choice next time.
    TabletConfig()->SetShowHeartbeatZones(swShowHeartbeatZones->isChecked());
    UpdateHeartZones();
}

void TmodTimeGraphFrame::UpdateHeartZones()
{
    // Previous bands are removed by their tag first, so repeated calls never stack bands.
    FItems->Remove(kHeartZoneTag);
    const TnukTabletConfig *config = TabletConfig();
    // Bands are drawn only while the switch is on and the settings have arrived, and only for
    // visible zones.
    if (config->ShowHeartbeatZones() && config->SettingsReceived()) {
        if (const TnukZones *zones = config->HeartZones()) {
            for (int i = 0; i < zones->Count(); ++i) {
                const TnukZone *zone = zones->GetZone(i);
                if (zone->Visible())
                    AddHeartZoneBand(zone->Min(), zone->Max(), zone->Color());
            }
        }
    }
    chart->replot(QCustomPlot::rpQueuedReplot);
}

void TmodTimeGraphFrame::AddHeartZoneBand(double aMin, double aMax, TColor aColor)
{
    // Bands lie on the right axis, so zone limits are read in the same percentage as the heart
    // line.
    FItems->AddBand(chart->yAxis2, aMin, aMax, nukChart::ChartColor(aColor, kBandTransparency),
                    kHeartZoneTag);
}

void TmodTimeGraphFrame::chartMouseDown(const QPoint &aPos)
{
    // Kept for the click test in chartMouseUp.
    FClickPosition = aPos;
}

bool TmodTimeGraphFrame::FindEventPoint(int aX, int &aSeries, int &anIndex) const
{
    const double x = chart->xAxis->pixelToCoord(aX);
    // The tolerance is the width of 10 pixels in whole milliseconds, at the current zoom.
    const double tolerance = double(
        RoundHalfEven((chart->xAxis->pixelToCoord(aX + kPickPixels) - x) * nukChart::MSPerDay));
    const auto nearest = FEventMarks->Nearest(x);
    if (!nearest)
        return false;
    aSeries = nearest->Group;
    anIndex = nearest->Index;
    // The outputs are set even when the mark is too far away. For example, if 10 pixels span 2000
    // ms, a mark 1500 ms away is picked and one 2500 ms away is not.
    return tolerance > nearest->Distance * nukChart::MSPerDay;
}

void TmodTimeGraphFrame::chartMouseUp(const QPoint &aPos)
{
    // Any release starts by dropping the previous pick's event.
    FSelectedEventGUID.clear();
    const bool click = std::abs(aPos.x() - FClickPosition.x()) <= kClickPixels
                       && std::abs(aPos.y() - FClickPosition.y()) <= kClickPixels;
    int series = -1, index = -1;
    const TnukEventData *event = nullptr;
    if (click && FindEventPoint(aPos.x(), series, index) && DataManager
        && DataManager->GetEventInfo())
        event = DataManager->GetEventInfo()->EventOnTimestamp(
            DaysToMS(FEventMarks->X(series, index)));
    if (!event) {
        // A release that picks nothing ends the pick, so the drag button
        // never moves an event whose pick was cleared.
        EndPick();
        return;
    }
    FSelectedEventGUID = event->GUID();
    FSeries = series;
    FValueindex = index;
    const QString label = FEventMarks->Label(series, index);
    // Escaped, so the label is shown as plain text in the tool tip.
    btnDragMarker->setToolTip(label.toHtmlEscaped());
    FEventMarks->ShowTip(series, index, kTipMSecs);
    const int px = int(std::lround(chart->xAxis->coordToPixel(FEventMarks->X(series, index))));
    // The button is centred on the mark horizontally and on the release point vertically.
    btnDragMarker->move(px - btnDragMarker->width() / 2, aPos.y() - btnDragMarker->height() / 2);
    btnDragMarker->show();
    btnDragMarker->raise();
    // From here on, incoming samples are not plotted until EndPick.
    FInDrag = true;
}

void TmodTimeGraphFrame::EndPick()
{
    FSelectedEventGUID.clear();
    // Resets all pick and drag state at once, so no handler acts on an old pick.
    FButtonMoved = false;
    btnDragMarker->hide();
    FButtonDragging = false;
    FInDrag = false;
}

void TmodTimeGraphFrame::btnDragMarkerMouseDown()
{
    FButtonDragging = true;
    FButtonMoved = false;
}

void TmodTimeGraphFrame::btnDragMarkerMouseMove(const QPoint &aButtonPos)
{
    if (!FButtonDragging)
        return;
    FButtonMoved = true;
    const QPoint p = btnDragMarker->mapTo(chart, aButtonPos);
    // The button only moves sideways, and the picked mark follows its centre.
    btnDragMarker->move(p.x() - btnDragMarker->width() / 2, btnDragMarker->y());
    // The stored series and index are checked against the marks as they are now before the mark is
    // moved.
    if (FSeries >= 0 && FValueindex >= 0 && FValueindex < FEventMarks->Count(FSeries))
        FEventMarks->SetX(FSeries, FValueindex, chart->xAxis->pixelToCoord(p.x()));
}

void TmodTimeGraphFrame::btnDragMarkerMouseUp(const QPoint &aButtonPos)
{
    // A press and release without a move only ends the pick, and no timestamp is sent.
    if (FButtonDragging && FButtonMoved) {
        const QPoint p = btnDragMarker->mapTo(chart, aButtonPos);
        const double x = chart->xAxis->pixelToCoord(p.x());
        if (FSeries >= 0 && FValueindex >= 0 && FValueindex < FEventMarks->Count(FSeries))
            FEventMarks->SetX(FSeries, FValueindex, x);
        if (DataManager)
            DataManager->DoChangeEventTimestamp(FSelectedEventGUID, DaysToMS(x));
    }
    EndPick();
}

bool TmodTimeGraphFrame::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == btnDragMarker) {
        switch (aEvent->type()) {
        // Each case returns false, so the button still gets its own events and draws as pressed.
        case QEvent::MouseButtonPress: btnDragMarkerMouseDown(); return false;
        case QEvent::MouseMove:
            btnDragMarkerMouseMove(static_cast<QMouseEvent *>(aEvent)->pos());
            return false;
        case QEvent::MouseButtonRelease:
            btnDragMarkerMouseUp(static_cast<QMouseEvent *>(aEvent)->pos());
            return false;
        default: break;
        }
    }
    return TnukTableModuleFrame::eventFilter(aWatched, aEvent);
}
