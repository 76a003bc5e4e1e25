/*
 * Draws pitch repair events and live vest positions on a pitch chart and lets the user mark events
 * as damaged or repaired, or add new damage points. Events are drawn as diamonds, with one series
 * and one legend row per event title. Vests are circles in serPositions, and FManualSerie holds
 * the single point offered for a new event. All points sit at centre-relative metres shifted by
 * -FMinX and -FMinY, so the chart axes run from 0 to the field size. A tap picks the manual point,
 * an event, a vest or the background, in that order, and fills the side panel. "Done" then sends a
 * set or an add through DataManager and counts the save as pending until TSaveListener passes its
 * result to SaveResult.
 */
#include "modPitchEvents.h"

#include "frmUpdateDigitalPitchRepairData.h"
#include "modSystemState.h"
#include "nukBubbleSeries.h"
#include "nukGUIUtils.h"
#include "nukHeldEntriesBar.h"
#include "nukPitchChart.h"
#include "nukPitchRepair.h"
#include "nukPositionsInfo.h"
#include "nukStaleVeil.h"
#include "nukTabletConfig.h"
#include "nukTouchControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QSet>
#include <QSignalBlocker>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Sizes in pixels at normal scale. Only the marks, the mark font and the legend swatches are
// multiplied by FScale; the side panel, buttons and fields keep these sizes.
constexpr int kSidePanelWidth = 185;
constexpr int kButtonHeight = 49;
constexpr int kFieldHeight = 32;
constexpr int kEventPointerSize = 17;
constexpr int kPositionPointerSize = 9;
constexpr int kMarkFontPixels = 16;
constexpr int kSwatchWidth = 32;
constexpr int kSwatchHeight = 16;
// A press that moves further than this is no tap.
constexpr int kTapSlop = 12;
// Ticks of tmrDone (100 ms) before the page says a save is still waiting.
constexpr int kPendingNoticeTicks = 15;
// Both the title of the manual series and the label of its one point. That series is never entered
// in FEventSeriesByTitle, so an event with this name still gets a series of its own.
const QString kManualTitle = QStringLiteral("Selected");
// A repaired event gets a title different from an unrepaired one of the same name, so it gets its
// own series, colour and legend row.
const QString kRepairedSuffix = QStringLiteral(" REPAIRED");

int RoundHalfEven(double aValue)
{
    return int(std::nearbyint(aValue));
}

// One flat colour; the legend draws it at its icon size of kSwatchWidth x kSwatchHeight times
// FScale.
QIcon Swatch(TColor aColour)
{
    // Drawn at twice the legend's design size, so that it stays sharp in
    // large mode.
    QPixmap pm(64, 32);
    pm.fill(ColorToQColor(aColour));
    return QIcon(pm);
}

// The page alone writes these fields; only the position texts are read back, by btnDoneClick.
QLineEdit *ReadOnlyEdit(const QString &aName, Qt::Alignment anAlignment, QWidget *aParent)
{
    auto *edit = new QLineEdit(aParent);
    edit->setObjectName(aName);
    edit->setReadOnly(true);
    edit->setAlignment(anAlignment);
    edit->setMinimumHeight(kFieldHeight);
    return edit;
}

QCheckBox *Toggle(const QString &aName, const QString &aCaption, QWidget *aParent)
{
    auto *toggle = new QCheckBox(aCaption, aParent);
    toggle->setObjectName(aName);
    toggle->setMinimumHeight(kFieldHeight);
    return toggle;
}

} // namespace

// Indexed by a legend entry's Index modulo PaletteSize, so the colours repeat once there are more
// titles than entries.
const std::array<TColor, TmodPitchEventsFrame::PaletteSize> TmodPitchEventsFrame::kPalette = {
    0xFF0000, // blue
    0x00FF00, // lime
    0xFFFF00, // aqua
    0x0000FF, // red
    0xFF00FF, // fuchsia
    0x00FFFF, // yellow
    0x800000, // navy
    0x008000, // green
    0x808000, // teal
    0x000080, // maroon
    0x800080, // purple
    0x008080, // olive
};

// Hears the results of the page's saves also while another page is shown:
// "Done" would otherwise turn for good after a result that was dropped.
class TmodPitchEventsFrame::TSaveListener : public InukWebInterfaceSignals
{
public:
    explicit TSaveListener(TmodPitchEventsFrame *aFrame)
        : FFrame(aFrame)
    {}
    // Only save results and held-entry changes are handled here. The frame's own
    // WebInterfaceSignalChanged leaves the save types to this listener, so each result reaches
    // SaveResult once.
    void WebInterfaceSignalChanged(const void *, TwisItemType anItemType, int) override
    {
        if (anItemType == witSetPitchEvent || anItemType == witAddPitchEvent)
            FFrame->SaveResult();
        else if (anItemType == witHeldEntries)
            FFrame->barHeld->Refresh();
    }
    // Reports itself selected whatever page is shown, so it keeps receiving save results while the
    // page is hidden.
    bool WebInterfaceIsSelected() override { return true; }

private:
    TmodPitchEventsFrame *FFrame;
};

// The controls must exist before SelectEvent, which writes into them. With an empty id it finds no
// event and leaves the panel empty with both toggles disabled.
TmodPitchEventsFrame::TmodPitchEventsFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
    , FListener(std::make_unique<TSaveListener>(this))
{
    setObjectName(QStringLiteral("modPitchEventsFrame"));
    CreateControls();
    SelectEvent(QString());
    FValueIndex = -1;
}

// The listener is unsubscribed while DataManager is still set, before the frame's members go.
TmodPitchEventsFrame::~TmodPitchEventsFrame()
{
    ShutdownModule();
    tmrDone->stop();
}

void TmodPitchEventsFrame::InitialiseModule()
{
    TnukTableModuleFrame::InitialiseModule();
    // Without a DataManager nothing subscribes, and no save result ever reaches SaveResult.
    if (DataManager)
        DataManager->subscribeToSignals(FListener.get());
}

void TmodPitchEventsFrame::ShutdownModule()
{
    if (DataManager && FListener)
        DataManager->unsubscribeToSignals(FListener.get());
    TnukTableModuleFrame::ShutdownModule();
}

void TmodPitchEventsFrame::CreateControls()
{
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    // The event filter gives the page every mouse press on the chart, so taps are handled in
    // eventFilter rather than by the chart.
    chrtPitchEvents = new TnukPitchChart(QStringLiteral("Pitch repair events"), this);
    chrtPitchEvents->setObjectName(QStringLiteral("chrtPitchEvents"));
    chrtPitchEvents->installEventFilter(this);
    // The manual point lies above the events, the events above the vests.
    chrtPitchEvents->addLayer(QStringLiteral("manual"), chrtPitchEvents->layer("main"),
                              QCustomPlot::limAbove);
    layout->addWidget(chrtPitchEvents, 1);

    serPositions = new TnukBubbleSeries(chrtPitchEvents->xAxis, chrtPitchEvents->yAxis,
                                        QStringLiteral("Positions"));
    serPositions->SetColour(ColorToQColor(kPositionsColour));
    serPositions->SetShape(TnukBubbleSeries::shCircle, kPositionPointerSize);
    serPositions->SetLabelsShown(true, MarkFont());

    // Kept apart from the event series, so that no event title can reach it.
    FManualSerie
        = new TnukBubbleSeries(chrtPitchEvents->xAxis, chrtPitchEvents->yAxis, kManualTitle);
    FManualSerie->setLayer(QStringLiteral("manual"));
    FManualSerie->SetColour(Qt::black);
    FManualSerie->SetShape(TnukBubbleSeries::shDiamond, kEventPointerSize);

    // The side panel scrolls rather than make the page taller than the
    // screen, as its touch-sized controls would in large mode.
    auto *sideScroll = new QScrollArea(this);
    sideScroll->setObjectName(QStringLiteral("scrSide"));
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setWidgetResizable(true);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->setFixedWidth(kSidePanelWidth);
    // The legend scrolls with the panel: a list that scrolls by swipe of
    // its own inside it would move both at once.
    EnableSwipeScrolling(sideScroll);
    auto *side = new QWidget(sideScroll);
    side->setObjectName(QStringLiteral("pnlSide"));
    sideScroll->setWidget(side);
    auto *sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(6, 6, 6, 6);

    auto *details = new QWidget(side);
    details->setObjectName(QStringLiteral("pnlDetails"));
    auto *form = new QFormLayout(details);
    form->setContentsMargins(0, 0, 0, 0);
    edtEventID = ReadOnlyEdit(QStringLiteral("edtEventID"), Qt::AlignRight, details);
    form->addRow(QStringLiteral("ID"), edtEventID);
    edtEventType = ReadOnlyEdit(QStringLiteral("edtEventType"), Qt::AlignLeft, details);
    form->addRow(QStringLiteral("EventType"), edtEventType);
    edtPosX = ReadOnlyEdit(QStringLiteral("edtPosX"), Qt::AlignRight, details);
    form->addRow(QStringLiteral("X"), edtPosX);
    edtPosY = ReadOnlyEdit(QStringLiteral("edtPosY"), Qt::AlignRight, details);
    form->addRow(QStringLiteral("Y"), edtPosY);
    tglActualDamage
        = Toggle(QStringLiteral("tglActualDamage"), QStringLiteral("Actual damage"), details);
    form->addRow(tglActualDamage);
    tglRepaired = Toggle(QStringLiteral("tglRepaired"), QStringLiteral("Repaired"), details);
    form->addRow(tglRepaired);
    btnDone = NewGlyphButton(details, QStringLiteral("btnDone"), QStringLiteral("Done"),
                             QSize(0, kButtonHeight), 24);
    form->addRow(btnDone);
    lblPending = new QLabel(details);
    lblPending->setObjectName(QStringLiteral("lblPending"));
    lblPending->setWordWrap(true);
    lblPending->setTextFormat(Qt::PlainText);
    lblPending->hide();
    form->addRow(lblPending);
    sideLayout->addWidget(details);
    // Sending a held add or set again is counted like a new save, so the pending notice and
    // SaveResult stay balanced.
    barHeld = new TnukHeldEntriesBar({witAddPitchEvent, witSetPitchEvent}, true, side);
    // Sent again: "Done" waits for their results as for its own.
    connect(barHeld, &TnukHeldEntriesBar::Resent, this,
            [this](const std::vector<TnukHeldEntry> &anEntries) {
                // Frame 0 starts the waiting animation, which tmrDone advances every 100 ms until
                // SaveResult stops it.
                btnDone->SetImageIndex(0);
                tmrDone->start();
                SetPendingSaves(FPendingSaves + int(anEntries.size()));
            });
    sideLayout->addWidget(barHeld);

    auto *lblLegend = new QLabel(QStringLiteral("Legend"), side);
    lblLegend->setObjectName(QStringLiteral("lblLegend"));
    sideLayout->addWidget(lblLegend);
    clbLegend = new QListWidget(side);
    clbLegend->setObjectName(QStringLiteral("clbLegend"));
    clbLegend->setIconSize(QSize(kSwatchWidth, kSwatchHeight));
    clbLegend->setLayoutDirection(Qt::LeftToRight);
    // Long titles end in an ellipsis; the whole title is the row's hint.
    clbLegend->setTextElideMode(Qt::ElideRight);
    clbLegend->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideLayout->addWidget(clbLegend, 1);

    tglShowRepaired
        = Toggle(QStringLiteral("tglShowRepaired"), QStringLiteral("Show repaired"), side);
    sideLayout->addWidget(tglShowRepaired);
    btnRenew = NewGlyphButton(side, QStringLiteral("btnRenew"), QStringLiteral("Renew"),
                              QSize(0, kButtonHeight), 24);
    // Enabled again only by a witPitchEvents reply, so Renew waits for an event list after each
    // module select.
    btnRenew->setEnabled(false);
    sideLayout->addWidget(btnRenew);
    layout->addWidget(sideScroll);

    tmrDone = new QTimer(this);
    tmrDone->setObjectName(QStringLiteral("tmrDone"));
    // 100 ms ticks: kPendingNoticeTicks of 15 means the pending notice shows after 1.5 s without a
    // result.
    tmrDone->setInterval(100);
    connect(tmrDone, &QTimer::timeout, this, [this] { tmrDoneTimer(); });

    connect(btnDone, &QPushButton::clicked, this, [this] { btnDoneClick(); });
    connect(btnRenew, &QPushButton::clicked, this, [this] { btnRenewClick(); });
    connect(tglActualDamage, &QCheckBox::toggled, this,
            [this] { tglActualDamagePropertiesChange(); });
    connect(tglRepaired, &QCheckBox::toggled, this, [this] { tglRepairedPropertiesChange(); });
    connect(tglShowRepaired, &QCheckBox::toggled, this,
            [this] { tglShowRepairedPropertiesChange(); });
    // The rows show their check but the row as a whole is the touch target,
    // so a tap anywhere on it toggles once.
    connect(clbLegend, &QListWidget::itemClicked, this, [this] { clbLegendClick(); });
    // Rows added in GetEventSerie and the clear in RedrawPitchEvents run under QSignalBlocker.
    // This handler therefore runs only for check changes made after a row exists, such as the
    // toggle in clbLegendClick.
    connect(clbLegend, &QListWidget::itemChanged, this, [this](QListWidgetItem *anItem) {
        clbLegendClickCheck(clbLegend->row(anItem), anItem->checkState() == Qt::Checked);
    });
}

// Bold at kMarkFontPixels times FScale, for example 16 x 1.5 = 24 pixels in large mode.
QFont TmodPitchEventsFrame::MarkFont() const
{
    QFont markFont = font();
    markFont.setBold(true);
    markFont.setPixelSize(kMarkFontPixels * FScale);
    return markFont;
}

// Each mark size is computed again from its base constant times the new FScale, not from its
// current size, so repeated scaling does not compound.
void TmodPitchEventsFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    FScale = LargeModeScale(FScale, aScaleFactor);
    // The chart paints its marks itself: the shell's scaling does not reach
    // them.
    serPositions->SetShape(TnukBubbleSeries::shCircle, kPositionPointerSize * FScale);
    serPositions->SetLabelsShown(true, MarkFont());
    FManualSerie->SetShape(TnukBubbleSeries::shDiamond, kEventPointerSize * FScale);
    for (TnukBubbleSeries *series : FEventSeriesList)
        series->SetShape(TnukBubbleSeries::shDiamond, kEventPointerSize * FScale);
    clbLegend->setIconSize(QSize(kSwatchWidth, kSwatchHeight) * FScale);
    Replot();
}

bool TmodPitchEventsFrame::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    if (aWatched == chrtPitchEvents) {
        switch (aEvent->type()) {
        case QEvent::Resize: {
            const QSize sz = chrtPitchEvents->size();
            // Margins of 2% at the left, top and right and 5% at the bottom, rounded half to even.
            // For an 800 x 500 chart they are 16, 10, 16 and 25 pixels. The Resize event then
            // still goes on to the base filter.
            chrtPitchEvents->SetMarginsPx(
                QMargins(RoundHalfEven(sz.width() * 0.02), RoundHalfEven(sz.height() * 0.02),
                         RoundHalfEven(sz.width() * 0.02), RoundHalfEven(sz.height() * 0.05)));
            break;
        }
        case QEvent::MouseButtonPress: {
            const auto *e = static_cast<QMouseEvent *>(aEvent);
            // Presses are consumed so the chart itself never drags or selects. Only the position
            // and whether the left button was pressed are kept for the release.
            FPressPos = e->position();
            FPressed = e->button() == Qt::LeftButton;
            return true;
        }
        case QEvent::MouseButtonRelease: {
            const auto *e = static_cast<QMouseEvent *>(aEvent);
            // A tap is a left press and release that moved at most kTapSlop in Manhattan distance.
            // A move of (8, 5) gives 13, which is more than 12, so no click.
            if (FPressed && e->button() == Qt::LeftButton
                && (e->position() - FPressPos).manhattanLength() <= kTapSlop)
                chrtPitchEventsClick(e->position());
            FPressed = false;
            return true;
        }
        case QEvent::MouseButtonDblClick:
        case QEvent::Wheel: return true; // no zoom, no panning
        default: break;
        }
    }
    return TnukTableModuleFrame::eventFilter(aWatched, aEvent);
}

TnukBubbleSeries *TmodPitchEventsFrame::EventSeries(const QString &aTitle) const
{
    // nullptr for a title without an event series. The manual series and serPositions are never
    // found here.
    return FEventSeriesByTitle.value(aTitle, nullptr);
}

TnukPitchRepairEvent *TmodPitchEventsFrame::SelectedEvent() const
{
    // Looked up by id on every call, so the result becomes null once the event list no longer
    // holds the selected id. The pointer is not kept across list replacements.
    if (!FHasSelectedEvent || !DataManager || !DataManager->GetPitchEvents())
        return nullptr;
    return DataManager->GetPitchEvents()->EventByID(FSelectedEventID);
}

// --- field size -------------------------------------------------------------

bool TmodPitchEventsFrame::SetFieldSize()
{
    // The heatmap's field size is used when its X size is not 0; otherwise the positions' field
    // size is used. Millimetres become whole metres through int, so 105500 mm gives 105. Without
    // either source both sizes become 0.
    if (!DataManager)
        return false;
    int length = 0, width = 0;
    const TnukPitchRepairHeatmap *heatmap = DataManager->GetHeatmap();
    if (heatmap && heatmap->FieldSizeXmm() != 0) {
        length = heatmap->FieldSizeXmm() / 1000;
        width = heatmap->FieldSizeYmm() / 1000;
    } else if (const TnukPositionsInfo *positions = DataManager->GetPositions()) {
        length = positions->FieldLengthInMM() / 1000;
        width = positions->FieldWidthInMM() / 1000;
    }
    // Both setters run before the test: a single || would skip the width whenever the length
    // changed.
    const bool lengthChanged = SetFieldLengthInM(length);
    const bool widthChanged = SetFieldWidthInM(width);
    if (lengthChanged || widthChanged)
        chrtPitchEvents->SetPitchSizeM(FFieldLengthInM, FFieldWidthInM);
    return lengthChanged || widthChanged;
}

bool TmodPitchEventsFrame::SetFieldLengthInM(int aMetres)
{
    if (aMetres == FFieldLengthInM)
        return false;
    FFieldLengthInM = aMetres;
    // Integer half of the field, so 105 m gives FMinX -52. An event at centre-relative 0 is drawn
    // at 52 on an axis from 0 to 105.
    FMinX = -(aMetres / 2);
    chrtPitchEvents->SetBottomAxisRange(0, aMetres);
    return true;
}

bool TmodPitchEventsFrame::SetFieldWidthInM(int aMetres)
{
    if (aMetres == FFieldWidthInM)
        return false;
    FFieldWidthInM = aMetres;
    FMinY = -(aMetres / 2);
    chrtPitchEvents->SetLeftAxisRange(0, aMetres);
    return true;
}

// --- drawing ----------------------------------------------------------------

TnukBubbleSeries *TmodPitchEventsFrame::GetEventSerie(const QString &aTitle, bool aWithLegend)
{
    // Only event series are looked up: an event named like one of the
    // page's own series gets a series of its own.
    if (TnukBubbleSeries *existing = EventSeries(aTitle))
        return existing;

    // Each call makes one new series. Its colour and legend row are set only when aWithLegend is
    // true, which every caller here passes.
    auto *series = new TnukBubbleSeries(chrtPitchEvents->xAxis, chrtPitchEvents->yAxis, aTitle);
    series->SetShape(TnukBubbleSeries::shDiamond, kEventPointerSize * FScale);
    series->SetEventSeries(true);
    if (aWithLegend) {
        // FSeriesColor outlives redraws, so a title keeps the Index and colour it got when first
        // seen. A new title takes the next Index, and its colour is kPalette[Index % PaletteSize].
        TmpeSerieColor *entry = nullptr;
        const auto found = FSeriesColorByTitle.constFind(aTitle);
        if (found != FSeriesColorByTitle.constEnd()) {
            entry = FSeriesColor[std::size_t(*found)].get();
        } else {
            auto added = std::make_unique<TmpeSerieColor>();
            added->Title = aTitle;
            added->Index = int(FSeriesColor.size());
            added->Color = kPalette[std::size_t(added->Index % PaletteSize)];
            added->ImageIndex = added->Index % PaletteSize;
            entry = added.get();
            FSeriesColorByTitle.insert(aTitle, added->Index);
            FSeriesColor.push_back(std::move(added));
        }
        entry->Serie = series;
        series->SetColour(ColorToQColor(entry->Color));

        // Without the blocker, setCheckState on the new row would emit itemChanged and run
        // clbLegendClickCheck for a row still being built.
        const QSignalBlocker block(clbLegend);
        auto *row = new QListWidgetItem(Swatch(kPalette[std::size_t(entry->ImageIndex)]), aTitle);
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        row->setCheckState(Qt::Checked);
        // clbLegendClickCheck reads this Index back to find the row's series through FSeriesColor.
        row->setData(Qt::UserRole, entry->Index);
        // Escaped so a title containing markup shows as plain text in the hint.
        row->setToolTip(aTitle.toHtmlEscaped());
        clbLegend->addItem(row);
    }
    FEventSeriesList.push_back(series);
    FEventSeriesByTitle.insert(aTitle, series);
    return series;
}

void TmodPitchEventsFrame::RedrawPitchEvents()
{
    // The series are deleted below, so the entries drop their pointers first. The entries
    // themselves stay so titles keep their colours, and every legend row comes back checked.
    for (const auto &entry : FSeriesColor)
        entry->Serie = nullptr;
    {
        const QSignalBlocker block(clbLegend);
        clbLegend->clear();
    }
    for (auto it = FEventSeriesList.rbegin(); it != FEventSeriesList.rend(); ++it)
        delete *it;
    FEventSeriesList.clear();
    FEventSeriesByTitle.clear();
    // Any redraw also removes the manual point, though the panel keeps its texts.
    FManualSerie->Clear();

    // Must come before the points are added, because their offsets use FMinX and FMinY.
    SetFieldSize();

    const TnukPitchRepairEvents *events = DataManager ? DataManager->GetPitchEvents() : nullptr;
    if (events) {
        const bool showRepaired = tglShowRepaired->isChecked();
        for (const auto &event : events->Items()) {
            // Handled events that are not actual damage are left out. Repaired events show only
            // with "Show repaired" on, under their suffixed title.
            if (!event->ActualDamage() && event->Handled())
                continue;
            QString title = event->EventName();
            if (event->Repaired()) {
                if (!showRepaired)
                    continue;
                title += kRepairedSuffix;
            }
            // The label is the event id as text; SelectEvent and ResolveSelection find the event
            // through it.
            GetEventSerie(title, true)
                ->Add(event->PosXmm() / 1000 - FMinX, event->PosYmm() / 1000 - FMinY,
                      QString::number(event->EventID()));
        }
    }
    ResolveSelection();
    Replot();
}

void TmodPitchEventsFrame::ResolveSelection()
{
    // The series were rebuilt, perhaps from a new list: the selection follows
    // its event by id, or ends when the event is gone.
    FSelectedSerie = nullptr;
    if (!FHasSelectedEvent)
        return;
    const TnukPitchRepairEvent *event = SelectedEvent();
    // The toggles are blocked so that clearing them does not run their handlers. SelectEvent then
    // empties the panel.
    if (!event) {
        const QSignalBlocker blockDamage(tglActualDamage);
        const QSignalBlocker blockRepaired(tglRepaired);
        SelectEvent(QString());
        FHasSelectedEvent = false;
        FValueIndex = -1;
        return;
    }
    const QString label = QString::number(event->EventID());
    for (TnukBubbleSeries *series : FEventSeriesList) {
        for (int i = 0; i < series->Count(); ++i) {
            // The first point with that label wins, searching the series in creation order.
            if (series->Point(i).Label == label) {
                FSelectedSerie = series;
                FValueIndex = i;
                series->SetHighlighted(i);
                return;
            }
        }
    }
    // Not drawn now (a repaired event with "Show repaired" off): "Done"
    // still saves it.
}

void TmodPitchEventsFrame::UpdateLivePositions()
{
    // Event points hold offsets of the field size they were drawn with.
    if (SetFieldSize())
        RedrawPitchEvents();
    const TnukPositionsInfo *positions = DataManager ? DataManager->GetPositions() : nullptr;
    if (!positions)
        return;
    // The vests drawn after this reply; every other point goes below.
    QSet<QString> drawn;
    drawn.reserve(positions->Items().size());
    for (const auto &position : positions->Items()) {
        // A vest at exactly the centre spot counts as having no position.
        const bool drawable = position->OnField()
                              && (std::lround(position->x_pos() * 10000) != 0
                                  || std::lround(position->y_pos() * 10000) != 0);
        if (!drawable)
            continue;
        drawn.insert(position->VestID());
        // FPositionByVest maps a vest id to its point's index. A known vest is moved, and a new
        // one is appended at index Count().
        const auto found = FPositionByVest.constFind(position->VestID());
        if (found != FPositionByVest.constEnd()) {
            serPositions->Move(*found, position->x_pos() - FMinX, position->y_pos() - FMinY);
        } else {
            FPositionByVest.insert(position->VestID(), serPositions->Count());
            serPositions->Add(position->x_pos() - FMinX, position->y_pos() - FMinY,
                              position->VestID());
        }
    }
    // A vest without a position now, or one the positions no longer hold
    // (another server was chosen, a new data set began), leaves the pitch:
    // it must not stand there frozen as if it were live.
    bool deleted = false;
    // Deleting from the end keeps the lower indexes valid during the loop. Afterwards the map is
    // stale: with points A, B, C and B deleted, C moves from index 2 to 1, hence the rebuild.
    for (int i = serPositions->Count() - 1; i >= 0; --i) {
        if (!drawn.contains(serPositions->Point(i).Label)) {
            serPositions->Delete(i);
            deleted = true;
        }
    }
    if (deleted)
        RebuildPositionIndex();
    Replot();
}

void TmodPitchEventsFrame::RebuildPositionIndex()
{
    FPositionByVest.clear();
    for (int i = 0; i < serPositions->Count(); ++i)
        FPositionByVest.insert(serPositions->Point(i).Label, i);
}

void TmodPitchEventsFrame::Replot()
{
    // Queued, so several calls during one pass of the event loop lead to a single repaint.
    chrtPitchEvents->replot(QCustomPlot::rpQueuedReplot);
}

// --- selection --------------------------------------------------------------

void TmodPitchEventsFrame::SelectEvent(const QString &anID)
{
    btnDone->SetImageIndex(-1);
    FEventID = anID;
    bool isNumber = false;
    // Text that is not a number, such as "" or "Add", gives id 0. FHasSelectedEvent is set first
    // only so that SelectedEvent will look the id up.
    const int id = anID.toInt(&isNumber);
    FSelectedEventID = isNumber ? id : 0;
    FHasSelectedEvent = true;
    const TnukPitchRepairEvent *event = SelectedEvent();
    if (!event) {
        // With no event, the toggles are cleared while FHasSelectedEvent is false, so their
        // handlers find no event to write into. The X and Y fields keep their old texts.
        FHasSelectedEvent = false;
        edtEventID->clear();
        edtEventType->clear();
        tglActualDamage->setChecked(false);
        tglRepaired->setChecked(false);
        tglActualDamage->setEnabled(false);
        tglRepaired->setEnabled(false);
        tglRepaired->setVisible(false);
        return;
    }
    edtEventID->setText(anID);
    edtEventType->setText(event->EventName());
    edtPosX->setText(QString::number(event->PosXmm() / 1000));
    edtPosY->setText(QString::number(event->PosYmm() / 1000));
    const bool actualDamage = event->ActualDamage(), repaired = event->Repaired();
    // The toggles write into the selected event only what it holds already.
    tglActualDamage->setChecked(actualDamage);
    tglRepaired->setChecked(repaired);
    tglActualDamage->setEnabled(true);
    tglRepaired->setEnabled(true);
    // Repaired is offered only for an event that is damaged or already repaired.
    tglRepaired->setVisible(actualDamage || repaired);
}

void TmodPitchEventsFrame::ClearHighlight()
{
    if (FSelectedSerie)
        FSelectedSerie->SetHighlighted(-1);
}

void TmodPitchEventsFrame::chrtPitchEventsClick(const QPointF &aPixel)
{
    // The manual point's layer lies above the events, so it is tested first. Event series are
    // tested newest first, then vests; a miss of all of them is a background tap.
    if (FManualSerie->PointAt(aPixel) >= 0) {
        chrtPitchEventsClickSeries(FManualSerie, 0, aPixel);
        return;
    }
    for (auto it = FEventSeriesList.rbegin(); it != FEventSeriesList.rend(); ++it) {
        const int index = (*it)->PointAt(aPixel);
        if (index >= 0) {
            chrtPitchEventsClickSeries(*it, index, aPixel);
            return;
        }
    }
    const int vest = serPositions->PointAt(aPixel);
    if (vest >= 0)
        chrtPitchEventsClickSeries(serPositions, vest, aPixel);
    else
        chrtPitchEventsClickBackground(aPixel);
}

void TmodPitchEventsFrame::chrtPitchEventsClickSeries(TnukBubbleSeries *aSeries, int aValueIndex,
                                                      const QPointF &aPixel)
{
    // A tap on the manual point cancels it: no event stays selected and the panel is emptied.
    if (aSeries == FManualSerie) {
        // The manual point goes, and with it what the panel offered to add.
        FManualSerie->Clear();
        ClearHighlight();
        FSelectedSerie = nullptr;
        FValueIndex = -1;
        SelectEvent(QString());
        Replot();
        return;
    }
    FManualSerie->Clear();
    ClearHighlight();
    // An index outside the series only clears the manual point and the highlight.
    if (aSeries && aValueIndex >= 0 && aValueIndex < aSeries->Count()) {
        if (aSeries->IsEventSeries()) {
            SelectEvent(aSeries->Point(aValueIndex).Label);
            FSelectedSerie = aSeries;
            FValueIndex = aValueIndex;
            aSeries->SetHighlighted(aValueIndex);
        } else {
            // A vest: the spot beneath it is a place for a new damage point.
            chrtPitchEventsClickBackground(aPixel);
            return;
        }
    }
    Replot();
}

void TmodPitchEventsFrame::chrtPitchEventsClickBackground(const QPointF &aPixel)
{
    FManualSerie->Clear();
    ClearHighlight();
    FSelectedSerie = nullptr;
    FValueIndex = -1;
    FHasSelectedEvent = false;

    // The panel shows whole centre-relative metres, rounded half to even. With FMinX -52, a tap at
    // 52.5 gives 0.5, which shows as 0. The manual point itself stays at the unrounded spot.
    const QPointF value = chrtPitchEvents->PixelToValue(aPixel);
    btnDone->SetImageIndex(-1);
    edtEventID->setText(QStringLiteral("Add"));
    edtEventType->setText(QStringLiteral("Manual"));
    edtPosX->setText(QString::number(RoundHalfEven(value.x() + FMinX)));
    edtPosY->setText(QString::number(RoundHalfEven(value.y() + FMinY)));
    FManualSerie->Add(value.x(), value.y(), kManualTitle);

    // FHasSelectedEvent is already false, so these setChecked calls run the toggle handlers
    // without writing into any event. The Repaired default comes from the tablet's pitch repair
    // options.
    tglActualDamage->setChecked(true);
    tglActualDamage->setEnabled(true);
    tglRepaired->setChecked(TabletConfig()->DigitalPitchRepairOptions()->NewDamageIsRepaired());
    tglRepaired->setEnabled(true);
    tglRepaired->setVisible(true);
    Replot();
}

// --- toggles and legend -----------------------------------------------------

void TmodPitchEventsFrame::tglActualDamagePropertiesChange()
{
    // Unchecking also clears Repaired. Through that toggle's handler, this writes Repaired off
    // into the selected event as well.
    const bool on = tglActualDamage->isChecked();
    if (TnukPitchRepairEvent *event = SelectedEvent())
        event->SetActualDamage(on);
    tglRepaired->setVisible(on);
    if (!on)
        tglRepaired->setChecked(false);
}

void TmodPitchEventsFrame::tglRepairedPropertiesChange()
{
    if (TnukPitchRepairEvent *event = SelectedEvent())
        event->SetRepaired(tglRepaired->isChecked());
}

void TmodPitchEventsFrame::tglShowRepairedPropertiesChange()
{
    RedrawPitchEvents();
}

void TmodPitchEventsFrame::clbLegendClick()
{
    // The clicked row is the current one. Flipping its check emits itemChanged, which shows or
    // hides the series, so one tap toggles once.
    QListWidgetItem *row = clbLegend->currentItem();
    if (!row)
        return;
    // itemChanged shows or hides the series.
    row->setCheckState(row->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
}

void TmodPitchEventsFrame::clbLegendClickCheck(int aRow, bool aChecked)
{
    const QListWidgetItem *row = clbLegend->item(aRow);
    if (!row)
        return;
    // The row's entry Index. Rows without a valid Index are ignored, and an entry whose title was
    // not drawn in the last redraw has no Serie to show or hide.
    const int tag = row->data(Qt::UserRole).toInt();
    if (tag < 0 || tag >= int(FSeriesColor.size()))
        return;
    if (TnukBubbleSeries *series = FSeriesColor[std::size_t(tag)]->Serie)
        series->setVisible(aChecked);
    Replot();
}

// --- Done -------------------------------------------------------------------

void TmodPitchEventsFrame::EndSelection()
{
    // The selection ends before the toggles are cleared. Otherwise unchecking them would write
    // false into the event just sent.
    FHasSelectedEvent = false;
    FSelectedSerie = nullptr;
    FValueIndex = -1;
    // The panel keeps its texts, but a second "Done" has nothing to send.
    tglActualDamage->setChecked(false);
    tglActualDamage->setEnabled(false);
    tglRepaired->setChecked(false);
    tglRepaired->setEnabled(false);
    tglRepaired->setVisible(false);
}

void TmodPitchEventsFrame::btnDoneClick()
{
    TnukPitchRepairEvent *event = SelectedEvent();
    // A selected event whose point is drawn is saved with its current flags and marked handled,
    // and its point leaves the chart at once.
    if (event && FValueIndex != -1) {
        btnDone->SetImageIndex(0);
        tmrDone->start();
        event->SetHandled(true);
        if (DataManager)
            DataManager->DoSetPitchEvent(event->EventID(), event->ActualDamage(), event->Repaired(),
                                         true);
        SetPendingSaves(FPendingSaves + 1);
        if (FSelectedSerie)
            FSelectedSerie->Delete(FValueIndex);
        EndSelection();
        Replot();
        return;
    }
    // Otherwise, with Actual damage checked, a new event is added from the panel. Its whole
    // centre-relative metres are sent as millimetres, so 7 gives 7000; text that is not a number
    // gives 0.
    if (tglActualDamage->isChecked()) {
        btnDone->SetImageIndex(0);
        tmrDone->start();
        // Whole centre-relative metres, sent as millimetres.
        const int x = edtPosX->text().toInt();
        const int y = edtPosY->text().toInt();
        if (DataManager)
            DataManager->DoAddPitchEvent(edtEventType->text(), x * 1000, y * 1000,
                                         tglActualDamage->isChecked(), tglRepaired->isChecked(),
                                         true);
        SetPendingSaves(FPendingSaves + 1);
        FManualSerie->Clear();
        EndSelection();
        Replot();
        return;
    }
    // Nothing to send: the button shows the failed image at once and no save is counted.
    btnDone->SetImageIndex(TdmGuiUtils::WaitFailed);
}

void TmodPitchEventsFrame::tmrDoneTimer()
{
    // The frame index wraps at WaitFrameCount.
    btnDone->SetImageIndex((btnDone->ImageIndex() + 1) % TdmGuiUtils::WaitFrameCount);
    // The count rises only while a save is pending, and == makes the notice show once.
    // SetPendingSaves resets the count, so each new save or result restarts the 1.5 s.
    if (FPendingSaves > 0 && ++FPendingTicks == kPendingNoticeTicks) {
        lblPending->setText(QStringLiteral("Not saved yet: waiting for the tracking server. "
                                           "It is saved when the server answers."));
        lblPending->show();
    }
}

void TmodPitchEventsFrame::SetPendingSaves(int aCount)
{
    // Clamped at 0, so a result with no counted save does not make the count negative. The notice
    // hides when the count reaches 0.
    FPendingSaves = std::max(0, aCount);
    FPendingTicks = 0;
    if (FPendingSaves == 0)
        lblPending->hide();
}

// --- module -----------------------------------------------------------------

void TmodPitchEventsFrame::signalModuleSelect(InukModule *aModule)
{
    // The page first redraws from the held event list, then asks for a new list and new positions.
    // Renew stays off until the new list arrives.
    TnukTableModuleFrame::signalModuleSelect(aModule);
    btnRenew->setEnabled(false);
    barHeld->Refresh();
    if (DataManager)
        DataManager->DoGetPitchEvents();
    RedrawPitchEvents();
    ShowPositionsOld(HeldValuesAreOld());
    if (DataManager)
        DataManager->AskForPositions();
}

void TmodPitchEventsFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                     int anID)
{
    // A new event list rebuilds every event series, player data moves the vests, and a system
    // state change can recolour them as old.
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    switch (anItemType) {
    case witPitchEvents:
        RedrawPitchEvents();
        btnRenew->setEnabled(true);
        break;
    case witPlayerData: UpdateLivePositions(); break;
    case witSystemState: ShowPositionsOld(HeldValuesAreOld()); break;
    default: break; // the saves' results come through the listener
    }
}

void TmodPitchEventsFrame::ShowPositionsOld(bool anOld)
{
    const QColor colour = ColorToQColor(anOld ? kOldPositionsColour : kPositionsColour);
    // Returns early when the colour is unchanged, so frequent system state signals do not cause a
    // replot.
    if (serPositions->Colour() == colour)
        return;
    serPositions->SetColour(colour);
    Replot();
}

void TmodPitchEventsFrame::SaveResult()
{
    const TnukPitchRepairEvents *events = DataManager ? DataManager->GetPitchEvents() : nullptr;
    // The button shows done or failed from the event list's last post. The animation stops and one
    // pending save is counted off.
    btnDone->SetImageIndex(events && events->LastPostSaved() ? TdmGuiUtils::WaitDone
                                                             : TdmGuiUtils::WaitFailed);
    tmrDone->stop();
    SetPendingSaves(FPendingSaves - 1);
}

void TmodPitchEventsFrame::btnRenewClick()
{
    TformUpdateDigitalPitchRepairData::Execute(this);
    // Whatever the renewal's result, it may have replaced the events.
    RedrawPitchEvents();
}
