/*
 * Draws one bar per athlete for a chosen summary value of the positions. The bars form either one
 * plain series with an average line or, for values that have zones or categories, stacked series
 * with one per zone. SetGraphType rebuilds the zone series and legend for the chosen type and
 * toggles. UpdateBarGraph then fills every series from the data manager's positions, sorts the
 * athletes, places value marks and works out the value range. The four toggles are read from the
 * registry on module select and written back on each change, which rebuilds the graph. FTop and
 * FTopRoomPixels carry the highest stack and the room above it to ApplyValueRange, which reruns
 * after each layout so that room stays fixed in pixels.
 */
#include "modBarGraph.h"

#include "nukGUIUtils.h"
#include "nukModuleControls.h"
#include "nukPositionsInfo.h"
#include "nukRegistry.h"
#include "nukTabletConfig.h"
#include "nukUtils.h"
#include "nukZones.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

const QString kFamily = QStringLiteral("Verdana");
// Room at both ends of the bottom axis, and above the highest bar (and its
// mark), in pixels.
constexpr int kBottomEndPixels = 74;
constexpr int kTopOffsetPixels = 5;

// aText in lines of at most aLength pixels, broken between words; a word
// longer than that alone is cut short. Unchanged when it fits or nothing is
// known of the length yet.
QString WrapToLength(const QString &aText, const QFontMetrics &aMetrics, int aLength)
{
    // A non-positive length, as from an axis rect before its first layout, or a text that already
    // fits is returned unchanged.
    if (aLength <= 0 || aMetrics.horizontalAdvance(aText) <= aLength)
        return aText;
    QStringList lines;
    QString line;
    for (const QString &word : aText.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        const QString longer = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
        // The first word of a line is taken even when it alone is too wide; the elidedText pass
        // below then cuts it. Example: words of 60, 50 and 40 pixels with a length of 120 and a
        // 5-pixel space give one line of 115 and one of 40.
        if (line.isEmpty() || aMetrics.horizontalAdvance(longer) <= aLength) {
            line = longer;
            continue;
        }
        lines << line;
        line = word;
    }
    lines << line;
    for (QString &l : lines)
        l = aMetrics.elidedText(l, Qt::ElideRight, aLength);
    return lines.join(QLatin1Char('\n'));
}

struct TToggleDefault
{
    const char *Name;
    bool Default;
};
// The names match the toggles' object names, which ReadToggles looks up and WriteToggle uses as
// registry keys. The booleans are the values used when the registry holds none.
constexpr TToggleDefault kToggles[] = {
    {"tglShowValues", false},
    {"tglInversValues", true},
    {"tglIntensity", false},
    {"tglSortOnValueName", false},
};

QString Section()
{
    return QStringLiteral("TmodBarGraphFrame");
}

InukModuleManager *Manager()
{
    return ModuleManager.load();
}

// A bar's value as its mark shows it: at most aDecimals decimals, thousands
// grouped, no trailing zeros.
QString MarkText(double aValue, int aDecimals)
{
    // Zeros are stripped only after a decimal point, so 1200 keeps its zeros while 12.500 becomes
    // 12.5 and 3.000 becomes 3.
    QString text = QLocale::c().toString(aValue, 'f', aDecimals);
    if (text.contains(QLatin1Char('.'))) {
        while (text.endsWith(QLatin1Char('0')))
            text.chop(1);
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
    }
    return text;
}

// TLNameValue: one athlete's bar.
struct TLNameValue
{
    QString Name;
    double Value = 0;
    QColor Color;
    QVector<double> Values;
};

} // namespace

TmodBarGraphFrame::TmodBarGraphFrame(QWidget *anOwner)
    : TnukTableModuleFrame(anOwner)
{
    setObjectName(QStringLiteral("modBarGraphFrame"));
    resize(1108, 574);
    // FillGraphType needs cbGraphType, so the form is built first.
    BuildForm();
    FillGraphType();
}

TmodBarGraphFrame::~TmodBarGraphFrame()
{
    ShutdownModule();
    ClearZoneSeries();
}

void TmodBarGraphFrame::BuildForm()
{
    using namespace nukControls;
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QHBoxLayout *row = nullptr;
    Panel3 = NewTopPanel(this, "Panel3", row);
    lblGraphtype = NewLabel(Panel3, "lblGraphtype", QStringLiteral("Graph type"));
    cbGraphType = new TnukValueComboBox(Panel3);
    cbGraphType->setObjectName(QStringLiteral("cbGraphType"));
    cbGraphType->setMinimumSize(193, TouchSize);
    cbGraphType->setMaximumWidth(193 * 2);
    btnGraphPrev = NewNavButton(Panel3, "btnGraphPrev", QStringLiteral("Previous"),
                                TdmGuiUtils::NavPrevious);
    btnGraphNext
        = NewNavButton(Panel3, "btnGraphNext", QStringLiteral("Next"), TdmGuiUtils::NavNext);
    tglShowValues = NewSwitch(Panel3, "tglShowValues", QStringLiteral("Show value marks"));
    tglInversValues = NewSwitch(Panel3, "tglInversValues", QStringLiteral("Invers values"));
    tglIntensity = NewSwitch(Panel3, "tglIntensity", QStringLiteral("Per minute"));
    tglSortOnValueName = NewSwitch(Panel3, "tglSortOnValueName", QStringLiteral("Sort on "));
    SetSortCaption();
    row->addWidget(lblGraphtype);
    row->addWidget(cbGraphType);
    row->addWidget(btnGraphPrev);
    row->addWidget(btnGraphNext);
    for (QCheckBox *toggle : {tglShowValues, tglInversValues, tglIntensity, tglSortOnValueName}) {
        row->addSpacing(8);
        row->addWidget(toggle);
    }
    row->addStretch(1);
    layout->addWidget(Panel3);

    auto *body = new QWidget(this);
    auto *bodyRow = new QHBoxLayout(body);
    bodyRow->setContentsMargins(0, 0, 0, 0);
    bodyRow->setSpacing(0);
    barGraph = new QCustomPlot(body);
    barGraph->setObjectName(QStringLiteral("barGraph"));
    barGraph->legend->setVisible(false);
    nukChart::SetPanelGradient(barGraph);
    barGraph->yAxis->setBasePen(Qt::NoPen);
    barGraph->xAxis->grid()->setVisible(false);
    // Athlete names stand upright under their bars; the text ticker gets one label per key from
    // UpdateBarGraph.
    barGraph->xAxis->setTickLabelRotation(90);
    barGraph->xAxis->setTicker(QSharedPointer<QCPAxisTickerText>::create());
    barGraph->xAxis->setSubTicks(false);

    serGraphType = new QCPBars(barGraph->xAxis, barGraph->yAxis);
    serGraphType->setName(QStringLiteral("serGraphType"));
    // A width of 0.95 in key units leaves a small gap between bars whose keys are one apart.
    // AddZoneSeries copies this width and width type to every zone series.
    serGraphType->setWidthType(QCPBars::wtPlotCoords);
    serGraphType->setWidth(0.95);
    serGraphType->setPen(Qt::NoPen);

    FItems = std::make_unique<TnukChartItems>(barGraph);
    QPen average(QColor(0, 128, 0), 2);
    average.setCapStyle(Qt::RoundCap);
    // Series1 is the average line of the single series; it stays hidden until UpdateBarGraph has
    // an average to show.
    Series1 = FItems->AddColourLine(barGraph->yAxis, 0, average, 0);
    Series1->setVisible(false);

    FLegend = new TnukChartCheckLegend(body);
    FLegend->setObjectName(QStringLiteral("barGraphLegend"));
    FLegend->hide();
    bodyRow->addWidget(barGraph, 1);
    bodyRow->addWidget(FLegend);
    layout->addWidget(body, 1);
    ApplyScale();

    connect(cbGraphType, &TnukValueComboBox::ValueChanged, this,
            &TmodBarGraphFrame::cbGraphTypePropertiesChange);
    connect(btnGraphPrev, &QToolButton::clicked, this, &TmodBarGraphFrame::btnGraphPrevClick);
    connect(btnGraphNext, &QToolButton::clicked, this, &TmodBarGraphFrame::btnGraphNextClick);
    connect(tglShowValues, &QCheckBox::toggled, this,
            &TmodBarGraphFrame::tglShowValuesPropertiesChange);
    connect(tglInversValues, &QCheckBox::toggled, this,
            &TmodBarGraphFrame::tglInversValuesPropertiesChange);
    connect(tglIntensity, &QCheckBox::toggled, this,
            &TmodBarGraphFrame::swIntensityPropertiesChange);
    connect(tglSortOnValueName, &QCheckBox::toggled, this,
            &TmodBarGraphFrame::tglSortOnValueNamePropertiesChange);
    connect(FLegend, &TnukChartCheckLegend::Clicked, this, &TmodBarGraphFrame::barGraphClickLegend);
    // A change of the plot area's height (a resize, large mode) moves the
    // value range, so the room above the highest bar stays the same in
    // pixels; the plot is then drawn again with the new range.
    // The axis title is fitted to the new height in the same pass.
    connect(barGraph, &QCustomPlot::afterLayout, this, [this] {
        // FitAxisTitle is called before the ||, so it still runs when the range has changed;
        // inside the condition it would be skipped then.
        const bool title = FitAxisTitle();
        if (ApplyValueRange() || title)
            barGraph->replot(QCustomPlot::rpQueuedReplot);
    });
}

void TmodBarGraphFrame::ApplyScale()
{
    nukChart::SetChartScale(barGraph, FScale);
    barGraph->yAxis->setLabelFont(nukChart::ChartFont(barGraph, kFamily, 19, true));
    barGraph->xAxis->setTickLabelFont(nukChart::ChartFont(barGraph, kFamily, 13, true));
    FLegend->SetEntryFont(nukChart::ChartFont(barGraph, kFamily, 21, true));
    UpdateBarGraph();
}

void TmodBarGraphFrame::signalAfterScaling(double aScaleFactor)
{
    TnukTableModuleFrame::signalAfterScaling(aScaleFactor);
    FScale = nukControls::LargeModeScale(aScaleFactor, FScale);
    ApplyScale();
}

void TmodBarGraphFrame::SetSortCaption()
{
    tglSortOnValueName->setText(
        QStringLiteral("Sort on ")
        + (tglSortOnValueName->isChecked() ? QStringLiteral("name") : QStringLiteral("value")));
}

void TmodBarGraphFrame::FillGraphType()
{
    // The chosen type is kept across the refill, since clearing the box loses it.
    const int remembered = cbGraphType->IntValue();
    {
        // Blocking keeps clear() and addItem() from emitting ValueChanged and rebuilding the graph
        // for each intermediate state.
        const QSignalBlocker block(cbGraphType);
        cbGraphType->clear();
        const TnukExerciseInfoOptions *options = TabletConfig()->ExerciseInfoOptions();
        for (TnukSummaryValuesEnum soe : SummaryValues) {
            // A type is offered only when it is meant for the bar graph and the exercise-info
            // options show it.
            if (SummaryValueInfo(soe).InBarGraph && options->GetValue(soe)->Visible())
                cbGraphType->addItem(QString(SummaryValueInfo(soe).Caption), int(soe));
        }
    }
    // Restores the earlier type when it is still offered, otherwise falls back to the first item;
    // an empty box is set to no value.
    if (const int index = cbGraphType->findData(remembered); index >= 0)
        cbGraphType->ChooseItem(index);
    else if (cbGraphType->count() > 0)
        cbGraphType->ChooseItem(0);
    else
        cbGraphType->SetValue(QVariant());
}

void TmodBarGraphFrame::cbGraphTypePropertiesChange()
{
    // The clamp keeps the combobox value inside 0..soeHeartbeatMax before the cast to the enum.
    SetGraphType(
        TnukSummaryValuesEnum(std::clamp(cbGraphType->IntValue(), 0, int(soeHeartbeatMax))));
}

void TmodBarGraphFrame::btnGraphPrevClick()
{
    // Stays on the first item instead of wrapping; Next below likewise stops at the last.
    cbGraphType->ChooseItem(std::max(0, cbGraphType->ValueIndex() - 1));
}

void TmodBarGraphFrame::btnGraphNextClick()
{
    cbGraphType->ChooseItem(std::min(cbGraphType->count() - 1, cbGraphType->ValueIndex() + 1));
}

TnukZones *TmodBarGraphFrame::ZoneList(TnukSummaryValuesEnum aType)
{
    TnukTabletConfig *config = TabletConfig();
    switch (aType) {
    // Only these four types have zones or categories. Every other type returns null and is drawn
    // as the single series serGraphType.
    case soeDistance: return config->SpeedZones();
    case soeNumberSprints: return config->SprintCategories();
    case soeNumberAccelerations: return config->AccelCategories();
    case soeNumberDecelerations: return config->DecelCategories();
    default: return nullptr;
    }
}

const QList<int> *TmodBarGraphFrame::ZoneValues(TnukSummaryValuesEnum aType,
                                                const TnukPosition &aPosition)
{
    switch (aType) {
    // These are the same four types as in ZoneList; UpdateBarGraph uses a position's list only
    // when it has exactly one entry per zone.
    case soeDistance: return &aPosition.SpeedArray();
    case soeNumberSprints: return &aPosition.SprintsArray();
    case soeNumberAccelerations: return &aPosition.AccelArray();
    case soeNumberDecelerations: return &aPosition.DecelArray();
    default: return nullptr;
    }
}

double TmodBarGraphFrame::PerMinuteFactor(bool anIntensityView, int aBeginMS, int aTimeStampMS)
{
    const double span = double(aTimeStampMS) - double(aBeginMS);
    // Spans under one minute are left unscaled, as are all values while the per-minute view is
    // off. Example: begin 0 and stamp 90000 ms give 60000/90000 ≈ 0.667, so 300 becomes 200 per
    // minute.
    if (!anIntensityView || span < 60000)
        return 1;
    return 60000 / span;
}

QString TmodBarGraphFrame::AxisTitle(TnukSummaryValuesEnum aType, bool aScaled)
{
    QString title = TranslateText(QString(SummaryValueInfo(aType).Caption));
    if (aScaled)
        title += TranslateText(QStringLiteral(" per minute"));
    return title;
}

void TmodBarGraphFrame::SetAxisTitle(const QString &aTitle)
{
    FAxisTitle = aTitle;
    FitAxisTitle();
}

bool TmodBarGraphFrame::FitAxisTitle()
{
    // Turned by 90 degrees along the value axis: a title longer than the
    // plot area's height (large mode on a small screen) goes on to further
    // lines rather than past the chart's top and bottom.
    const QString label = WrapToLength(FAxisTitle, QFontMetrics(barGraph->yAxis->labelFont()),
                                       barGraph->axisRect()->height());
    // Returns whether the label changed, so the afterLayout handler replots only when something
    // moved.
    if (barGraph->yAxis->label() == label)
        return false;
    barGraph->yAxis->setLabel(label);
    return true;
}

void TmodBarGraphFrame::ClearZoneSeries()
{
    FLegend->Clear();
    FLegend->hide();
    // removePlottable deletes each QCPBars, so FLegend is cleared first and FBarSeries emptied
    // after. Nothing is then left pointing at a removed series.
    for (const TZoneSeries &s : FBarSeries)
        barGraph->removePlottable(s.Bars);
    FBarSeries.clear();
}

QCPBars *TmodBarGraphFrame::AddZoneSeries(const QString &aTitle, TColor aColor, bool anActive,
                                          bool aMarksVisible, bool anInLegend)
{
    Q_UNUSED(anInLegend);
    auto *bars = new QCPBars(barGraph->xAxis, barGraph->yAxis);
    bars->setName(aTitle);
    bars->setWidthType(serGraphType->widthType());
    bars->setWidth(serGraphType->width());
    bars->setPen(Qt::NoPen);
    bars->setBrush(nukChart::ChartColor(aColor));
    // A zone's series starts hidden or shown from the zone's own Visible flag, which
    // barGraphClickLegend writes back.
    bars->setVisible(anActive);
    // Marks follow the series: a property the redraw reads.
    bars->setProperty("marksVisible", aMarksVisible);
    // Stacked in creation order, the first at the bottom.
    if (!FBarSeries.empty())
        bars->moveAbove(FBarSeries.back().Bars);
    return bars;
}

void TmodBarGraphFrame::SetGraphType(TnukSummaryValuesEnum aType)
{
    FBarGraphType = aType;
    serGraphType->data()->clear();
    // Only types flagged PerMinute take the per-minute view; for the others the toggle has no
    // effect.
    FIntensityView = tglIntensity->isChecked() && SummaryValueInfo(aType).PerMinute;
    SetAxisTitle(AxisTitle(aType, FIntensityView));
    ClearZoneSeries();
    FValueMarks = tglShowValues->isChecked();
    TnukZones *zones = ZoneList(aType);
    // Zones are built only once the tablet settings have arrived; until then every type draws as
    // the single series.
    if (TabletConfig()->SettingsReceived() && zones) {
        const int count = zones->Count();
        // For every type except distance the zones are categories, and category 0 is kept out of
        // the legend.
        const bool categories = aType != soeDistance;
        std::vector<bool> inLegend;
        for (int n = 0; n < count; ++n) {
            // With Invers values on, zones are created from last to first, which turns the stacks
            // over; with 4 zones, n=0 takes zone 3. Each series records its zone index i, not its
            // position n.
            const int i = tglInversValues->isChecked() ? count - 1 - n : n;
            const TnukZone *zone = zones->GetZone(i);
            QCPBars *bars = AddZoneSeries(zone->Description(), zone->Color(), zone->Visible(),
                                          FValueMarks, !categories || i > 0);
            FBarSeries.push_back({bars, i});
            inLegend.push_back(!categories || i > 0);
        }
        // The legend lists the series in reverse order.
        for (int n = int(FBarSeries.size()) - 1; n >= 0; --n) {
            if (inLegend[size_t(n)])
                FLegend->Add(FBarSeries[size_t(n)].Bars, FBarSeries[size_t(n)].Bars->name(),
                             FBarSeries[size_t(n)].Bars->brush().color());
        }
        // The legend stays hidden when every entry was left out.
        FLegend->setVisible(FLegend->Count() > 0);
    }
    UpdateBarGraph();
}

void TmodBarGraphFrame::UpdateBarGraph()
{
    const TnukPositionsInfo *positions = DataManager ? DataManager->GetPositions() : nullptr;
    InukModuleManager *manager = Manager();
    // With no athlete selected all athletes are drawn; otherwise only the selected ones.
    const bool anySelected = manager && manager->SelectedTPCount() > 0;
    const int zoneCount = int(FBarSeries.size());
    double factor = 1;
    std::vector<TLNameValue> entries;
    if (positions && FBarGraphType != soeNone) {
        factor
            = PerMinuteFactor(FIntensityView, positions->BeginTimeMS(), positions->TimeStampInMS());
        // Which series holds each zone, for the zone lists of the positions.
        std::vector<int> seriesOfZone(size_t(zoneCount), -1);
        for (int s = 0; s < zoneCount; ++s) {
            const int zone = FBarSeries[size_t(s)].Zone;
            if (zone >= 0 && zone < zoneCount)
                seriesOfZone[size_t(zone)] = s;
        }
        const QColor color = nukChart::ChartColor(
            TColor(TabletConfig()->ExerciseInfoOptions()->GetValue(FBarGraphType)->Color()));
        entries.reserve(size_t(positions->Count()));
        for (int p = 0; p < positions->Count(); ++p) {
            const TnukPosition *position = positions->GetItem(p);
            if (anySelected && !manager->IsSelectedTP(position->TpID()))
                continue;
            TLNameValue entry;
            entry.Name = position->Athletename();
            entry.Value = position->GetValue(FBarGraphType);
            if (FBarGraphType == soeSpeedMax)
                entry.Value *= 3.6;
            entry.Color = color;
            entry.Values.fill(0, zoneCount);
            // An athlete whose value is not above 0, NaN included, is skipped and gets neither a
            // bar nor a name on the axis.
            if (!(entry.Value > 0))
                continue;
            const QList<int> *list = ZoneValues(FBarGraphType, *position);
            // When the zone list fits, the value becomes the sum of the visible zones only, so
            // hiding a zone lowers the bar. Example: zones 10, 20 and 30 with the middle one
            // hidden give 40.
            if (zoneCount > 0 && list && list->size() == zoneCount) {
                entry.Value = 0;
                for (int j = 0; j < zoneCount; ++j) {
                    const int s = seriesOfZone[size_t(j)];
                    if (s >= 0 && FBarSeries[size_t(s)].Bars->visible()) {
                        entry.Value += list->at(j);
                        entry.Values[j] = list->at(j);
                    }
                }
            }
            entries.push_back(std::move(entry));
        }
    }
    if (entries.size() > 1) {
        // Stable sorts keep the data manager's order among equal names or values; sorted by value,
        // the largest bar comes first.
        if (tglSortOnValueName->isChecked())
            std::stable_sort(entries.begin(), entries.end(),
                             [](const TLNameValue &a, const TLNameValue &b) {
                                 return QString::compare(a.Name, b.Name, Qt::CaseSensitive) < 0;
                             });
        else
            std::stable_sort(
                entries.begin(), entries.end(),
                [](const TLNameValue &a, const TLNameValue &b) { return a.Value > b.Value; });
    }
    // The title says per minute only when the values were scaled.
    SetAxisTitle(AxisTitle(FBarGraphType, factor != 1));

    const int n = int(entries.size());
    QVector<double> keys(n);
    FNames.clear();
    for (int i = 0; i < n; ++i) {
        keys[i] = i;
        FNames << entries[size_t(i)].Name;
    }
    auto ticker = barGraph->xAxis->ticker().dynamicCast<QCPAxisTickerText>();
    if (ticker)
        ticker->setTicks(keys, FNames.toVector());
    // Every mark carries kMarkTag, so removing the tag clears the previous draw's marks before new
    // ones are added.
    FItems->Remove(kMarkTag);
    const QFont markFont = nukChart::ChartFont(barGraph, kFamily, 13, true);
    double top = 0;
    if (FBarSeries.empty()) {
        QVector<double> heights(n);
        for (int i = 0; i < n; ++i)
            heights[i] = entries[size_t(i)].Value * factor;
        serGraphType->setData(keys, heights, true);
        if (n > 0)
            serGraphType->setBrush(entries.front().Color);
        // When the average has no value, the line is hidden and lies at 0.
        const auto mean = nukChart::Average(heights);
        Series1->setVisible(mean.has_value());
        Series1->point1->setCoords(0, mean.value_or(0));
        Series1->point2->setCoords(1, mean.value_or(0));
        if (FValueMarks) {
            QStringList texts;
            for (double h : heights)
                texts << MarkText(h, 3);
            FItems->AddBarMarks(serGraphType, keys, heights, texts, true, markFont, kMarkTag);
        }
        for (double h : heights)
            top = std::max(top, h);
    } else {
        Series1->setVisible(false);
        QVector<double> base(n, 0);
        for (const TZoneSeries &s : FBarSeries) {
            QVector<double> heights(n);
            for (int i = 0; i < n; ++i)
                heights[i] = RoundToDecimals(entries[size_t(i)].Values.value(s.Zone) * factor, 2);
            s.Bars->setData(keys, heights, true);
            // A hidden series still receives its data, so showing it again needs no refill, but it
            // adds nothing to the stack height or the marks.
            if (!s.Bars->visible())
                continue;
            QVector<double> tops(n);
            for (int i = 0; i < n; ++i) {
                base[i] += heights[i];
                tops[i] = base[i];
            }
            if (s.Bars->property("marksVisible").toBool()) {
                QStringList texts;
                QVector<double> markKeys, markTops;
                for (int i = 0; i < n; ++i) {
                    // Zone marks are left off empty segments and stand at the top of their segment
                    // within the stack.
                    if (heights[i] <= 0)
                        continue;
                    markKeys << keys[i];
                    markTops << tops[i];
                    texts << MarkText(heights[i], 2);
                }
                FItems->AddBarMarks(s.Bars, markKeys, markTops, texts, false, markFont, kMarkTag);
            }
        }
        // top is the tallest stack of visible zones, and it sets the value range.
        for (double b : base)
            top = std::max(top, b);
    }
    LayoutBottomAxis(n);
    FTop = top;
    // Marks above the bars need their own height above the highest bar, or
    // the plot area cuts off the mark of the highest.
    FTopRoomPixels = kTopOffsetPixels;
    // Only the single series' marks add to the top room; zone series keep the plain
    // kTopOffsetPixels.
    if (FBarSeries.empty()) {
        for (const QCPItemText *mark : Marks())
            FTopRoomPixels
                = std::max(FTopRoomPixels, kTopOffsetPixels + QFontMetrics(mark->font()).height()
                                               + mark->padding().top() + mark->padding().bottom());
    }
    ApplyValueRange();
    barGraph->replot(QCustomPlot::rpQueuedReplot);
}

bool TmodBarGraphFrame::ApplyValueRange()
{
    // The room is kept in pixels of the plot area's present height.
    const int h = barGraph->axisRect()->height();
    double upper = 1;
    if (FTop > 0)
        upper = h > 2 * FTopRoomPixels ? FTop * h / double(h - FTopRoomPixels) : FTop * 2;
    const QCPRange range(0, upper);
    // Returns false when the range is unchanged, so the afterLayout handler does not replot
    // without end.
    if (barGraph->yAxis->range() == range)
        return false;
    barGraph->yAxis->setRange(range);
    return true;
}

void TmodBarGraphFrame::LayoutBottomAxis(int aCount)
{
    // Before the first layout the axis rect can be small, so the widget width less 120 serves as a
    // lower bound.
    const int w = std::max(barGraph->axisRect()->width(), barGraph->width() - 120);
    const int usable = std::max(1, w - 2 * kBottomEndPixels);
    const double perPixel = std::max(1, aCount) / double(usable);
    // Pads both ends with kBottomEndPixels worth of keys. Example: 10 bars and w 1000 give usable
    // 852, perPixel ≈ 0.0117 and a pad of about 0.87 keys, so the range runs from about -1.37 to
    // 10.37. With no bars, the range of one bar is kept.
    barGraph->xAxis->setRange(-0.5 - kBottomEndPixels * perPixel,
                              std::max(1, aCount) - 0.5 + kBottomEndPixels * perPixel);
}

void TmodBarGraphFrame::barGraphClickLegend()
{
    TnukZones *zones = ZoneList(FBarGraphType);
    if (!zones)
        return;
    for (const TZoneSeries &s : FBarSeries) {
        // Writes each series' shown state back to its zone in the tablet config, so the choice
        // survives the next SetGraphType, which reads zone->Visible().
        if (s.Zone >= 0 && s.Zone < zones->Count())
            zones->GetZone(s.Zone)->SetVisible(s.Bars->visible());
    }
    // Redrawn now, so a hidden zone leaves no gap in the stacks.
    UpdateBarGraph();
}

void TmodBarGraphFrame::ReadToggles()
{
    for (const TToggleDefault &t : kToggles) {
        // Toggles are found by object name; a toggle whose name has no match keeps its current
        // state.
        QCheckBox *toggle = findChild<QCheckBox *>(QLatin1String(t.Name));
        if (!toggle)
            continue;
        // Blocking keeps the loaded value from being written back or rebuilding the graph;
        // signalModuleSelect rebuilds once afterwards.
        const QSignalBlocker block(toggle);
        toggle->setChecked(RegistryHelper->ReadBool(Section(), QLatin1String(t.Name), t.Default));
    }
    SetSortCaption();
}

void TmodBarGraphFrame::WriteToggle(QCheckBox *aToggle)
{
    // The toggle holds for this run also when the store cannot keep it.
    RegistryHelper->WriteOrReport(QStringLiteral("TmodBarGraphFrame.WriteToggle"), [aToggle] {
        RegistryHelper->WriteBool(Section(), aToggle->objectName(), aToggle->isChecked());
    });
}

void TmodBarGraphFrame::ToggleChanged(QCheckBox *aToggle)
{
    WriteToggle(aToggle);
    // Every toggle rebuilds through SetGraphType, since the reverse order, the marks and the
    // per-minute view are all read there.
    SetGraphType(FBarGraphType);
}

void TmodBarGraphFrame::tglShowValuesPropertiesChange()
{
    ToggleChanged(tglShowValues);
}

void TmodBarGraphFrame::tglInversValuesPropertiesChange()
{
    ToggleChanged(tglInversValues);
}

void TmodBarGraphFrame::swIntensityPropertiesChange()
{
    ToggleChanged(tglIntensity);
}

void TmodBarGraphFrame::tglSortOnValueNamePropertiesChange()
{
    // The caption is updated first, so it matches the new state before the rebuild.
    SetSortCaption();
    ToggleChanged(tglSortOnValueName);
}

void TmodBarGraphFrame::signalModuleSelect(InukModule *aModule)
{
    TnukTableModuleFrame::signalModuleSelect(aModule);
    // The graph is drawn now with the data already held, and again when player data arrive.
    if (DataManager)
        DataManager->AskForPositions();
    ReadToggles();
    SetGraphType(FBarGraphType);
}

void TmodBarGraphFrame::updateModule()
{
    TnukTableModuleFrame::updateModule();
    UpdateBarGraph();
}

void TmodBarGraphFrame::AfterConfigChanged()
{
    TnukTableModuleFrame::AfterConfigChanged();
    FillGraphType();
}

void TmodBarGraphFrame::WebInterfaceSignalChanged(const void *anObject, TwisItemType anItemType,
                                                  int anID)
{
    TnukTableModuleFrame::WebInterfaceSignalChanged(anObject, anItemType, anID);
    switch (anItemType) {
    case witPlayerData: updateModule(); break;
    // A new config can change the zones, so the series are rebuilt rather than only refilled.
    case witGetConfig: SetGraphType(FBarGraphType); break;
    default: break;
    }
}

bool TmodBarGraphFrame::AverageLineVisible() const
{
    return Series1->visible();
}

double TmodBarGraphFrame::AverageLineValue() const
{
    // point1 holds the mean, or 0 while the line is hidden.
    return Series1->point1->coords().y();
}

QStringList TmodBarGraphFrame::MarkTexts() const
{
    QStringList texts;
    for (const QCPItemText *mark : Marks())
        texts << mark->text();
    return texts;
}

QList<QCPItemText *> TmodBarGraphFrame::Marks() const
{
    QList<QCPItemText *> marks;
    // Only text items under kMarkTag count; other items with that tag are skipped.
    for (QCPAbstractItem *item : FItems->Items(kMarkTag)) {
        if (auto *text = qobject_cast<QCPItemText *>(item))
            marks << text;
    }
    return marks;
}

QVector<double> TmodBarGraphFrame::ValueHeights() const
{
    QVector<double> heights;
    // This is only the single series' data; in zone mode SetGraphType cleared it and nothing fills
    // it again.
    for (auto it = serGraphType->data()->constBegin(); it != serGraphType->data()->constEnd(); ++it)
        heights << it->value;
    return heights;
}
