// The bar graph against the fake tracking server on loopback, through the
// real data manager: the type box, the per-minute scaling and its axis title,
// the bars' order, units and rounding, the zone series with their legend, the
// value marks inside the plot area, and the switches kept across a restart.

#include "modBarGraph.h"
#include "nukFakeTrackingServer.h"
#include "nukPageTestEnvironment.h"
#include "nukPositionsInfo.h"
#include "nukRegistry.h"
#include "nukTabletConfig.h"
#include "nukZones.h"

#include <QCheckBox>
#include <QtTest>

#include <memory>

namespace {

// Timeout in milliseconds for every QTRY_*_WITH_TIMEOUT wait in this file.
const int kWait = 20000; // generous: the machine may be loaded
// Registry section that holds the frame's four switches. init writes them there before each frame
// is made, so every test starts from the same switch states.
const QString kSection = QStringLiteral("TmodBarGraphFrame");

// Builds a visible zone from an id, a caption and a colour string. ThreeZones uses it for both the
// speed zones and the sprint categories.
nuksim::TSimZone Zone(int anID, const char *aName, const char *aColor)
{
    nuksim::TSimZone z;
    z.id = anID;
    z.description = QLatin1String(aName);
    z.color = QLatin1String(aColor);
    z.visible = true;
    return z;
}

// Three speed zones and three sprint categories, and positions whose zone
// lists have one entry per zone.
void ThreeZones(nuksim::TSimState &s)
{
    s.config[QStringLiteral("SpeedZones")]
        = {Zone(1, "Walk", "#00FF00"), Zone(2, "Run", "#FFFF00"), Zone(3, "Sprint", "#FF0000")};
    s.config[QStringLiteral("SprintCategories")]
        = {Zone(1, "None", "#CCCCCC"), Zone(2, "Short", "#FFF59D"), Zone(3, "Long", "#F9A825")};
    // The third entry differs per position (300, 301, 302), so the totals are 600, 601 and 602 and
    // give a strict order. Once the third zone is hidden, every total is 300 and the order is a
    // tie.
    for (size_t i = 0; i < s.positions.size(); ++i) {
        s.positions[i].speedDistribute = QStringLiteral("100;200;%1").arg(300 + int(i));
        // The same counts for every athlete. categoryZeroHasNoLegendEntry relies on the first
        // entry, 1, for category 0.
        s.positions[i].actionsPerCat = QStringLiteral("1;2;3");
    }
}

} // namespace

// init builds a fresh frame for each test and cleanup deletes it. Server state, zone lists, switch
// states and zone visibility are reset each time, but the summary-value options are not: a test
// that hides them must show them again.
class tst_modBarGraph : public QObject
{
    Q_OBJECT

private:
    // Owns the fake server and the module manager for the whole run. Start and Stop are called
    // once, in initTestCase and cleanupTestCase.
    TnukPageTestEnvironment FEnv;
    // A reference into FEnv, so the selection a test sets here is the one the frame reads.
    TnukFakeModuleManager &FManager = FEnv.Manager;
    // Filled from FEnv.Server once the environment has started. It is null before initTestCase.
    TnukFakeTrackingServer *FServer = nullptr;
    // A QPointer, so it turns null if the frame is deleted, and cleanup's check then skips the
    // unselect.
    QPointer<TmodBarGraphFrame> FFrame;

    // Chooses a graph type through the combo box the way a user would, by its enum value, and
    // checks the frame took it.
    void Select(TnukSummaryValuesEnum aType)
    {
        FFrame->GraphTypeBox()->SetValue(int(aType));
        QCOMPARE(FFrame->BarGraphType(), aType);
    }
    // Changes one simulated position on the server. The change reaches the frame only with a later
    // positions reply (see Redraw). anIndex must lie within the three positions ShowLive checks
    // for.
    void SetPosition(int anIndex, const std::function<void(nuksim::TSimPosition &)> &aChange)
    {
        FServer->withState([&](nuksim::TSimState &s) { aChange(s.positions[size_t(anIndex)]); });
    }
    // Waits for the next positions reply, then draws it.
    void Redraw()
    {
        // Waits for two further requests rather than one, because the first may have been sent
        // before the server state changed. Only after the wait is updateModule called, so the
        // drawn data comes from that reply.
        const int requests = FServer->requestCount(QStringLiteral("GetPositions"));
        QTRY_VERIFY_WITH_TIMEOUT(
            FServer->requestCount(QStringLiteral("GetPositions")) > requests + 1, kWait);
        FFrame->updateModule();
    }
    // The page shown with positions of the given time stamp drawn.
    void ShowLive(int aTimeStampMS = 3600000)
    {
        FServer->withState(
            [aTimeStampMS](nuksim::TSimState &s) { s.positionsTimestamp = aTimeStampMS; });
        FFrame->show();
        // Selecting the module is what starts the page fetching positions; without it, Redraw
        // would wait for requests that never come.
        FFrame->signalModuleSelect(nullptr);
        // A reply of the server's present state, not one of an earlier test.
        Redraw();
        // Both checks prove that the data manager holds this test's reply: the stamp asked for and
        // the sample's three positions.
        QCOMPARE(DataManager->GetPositions()->TimeStampInMS(), aTimeStampMS);
        QCOMPARE(DataManager->GetPositions()->Count(), 3);
    }
    // Finds the legend checkbox of a zone index by matching each legend entry's plottable against
    // the series drawn for that zone. It returns nullptr when the zone has a series but no legend
    // entry, as category 0 has.
    QCheckBox *LegendBoxOf(int aZone) const
    {
        for (int i = 0; i < FFrame->Legend()->Count(); ++i) {
            for (int s = 0; s < FFrame->ZoneSeriesCount(); ++s) {
                if (FFrame->ZoneOfSeries(s) == aZone
                    && FFrame->Legend()->Plottable(i) == FFrame->ZoneSeries(s))
                    return FFrame->Legend()->Box(i);
            }
        }
        return nullptr;
    }
    // The bar heights in key order, as the bars' data container keeps them, so index 0 is the
    // leftmost bar.
    QVector<double> Heights(QCPBars *aBars) const
    {
        QVector<double> heights;
        for (auto it = aBars->data()->constBegin(); it != aBars->data()->constEnd(); ++it)
            heights << it->value;
        return heights;
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Every summary value is made visible before the frame exists, so the type box offers
        // every bar-graph value.
        for (TnukSummaryValuesEnum soe : SummaryValues)
            TabletConfig()->ExerciseInfoOptions()->GetValue(soe)->SetVisible(true);
        QVERIFY(FEnv.Start(ThreeZones));
        FServer = FEnv.Server.get();
        // The settings must have arrived before the zone count is read. A count of 3 shows that
        // ThreeZones reached the tablet configuration.
        QTRY_VERIFY_WITH_TIMEOUT(TabletConfig()->SettingsReceived(), kWait);
        QCOMPARE(TabletConfig()->SpeedZones()->Count(), 3);
    }
    // Stops the server started by FEnv.Start in initTestCase.
    void cleanupTestCase() { FEnv.Stop(); }
    void init()
    {
        FManager.Selected.clear();
        // ThreeZones is applied again after loadSample, so each test starts from the same three
        // zones and zone lists.
        FServer->loadSample();
        FServer->withState(ThreeZones);
        // Every switch is written off except tglInversValues, which is written on. These are the
        // same values that switchesSurviveARestart_data gives as fallbacks.
        for (const char *name :
             {"tglShowValues", "tglInversValues", "tglIntensity", "tglSortOnValueName"})
            RegistryHelper->WriteBool(kSection, QLatin1String(name),
                                      qstrcmp(name, "tglInversValues") == 0);
        // zoneSeriesAndLegend hides a zone through its legend box; this loop makes every zone
        // visible again for the next test.
        for (TnukZones *zones : {TabletConfig()->SpeedZones(), TabletConfig()->SprintCategories()})
            for (int i = 0; i < zones->Count(); ++i)
                zones->GetZone(i)->SetVisible(true);
        // The frame is made after the registry writes above, so it starts from those switch
        // states.
        FFrame = CreateModuleFrame<TmodBarGraphFrame>(nullptr, nullptr);
        FFrame->resize(1200, 700);
    }
    void cleanup()
    {
        // Unselects before deleting, mirroring the signalModuleSelect that ShowLive and other
        // tests send.
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
    }

    void typeBoxOffersVisibleBarGraphValues()
    {
        TnukExerciseInfoOptions *options = TabletConfig()->ExerciseInfoOptions();
        QStringList expected;
        for (TnukSummaryValuesEnum soe : SummaryValues)
            if (SummaryValueInfo(soe).InBarGraph)
                expected << QString(SummaryValueInfo(soe).Caption);
        QCOMPARE(FFrame->GraphTypeBox()->count(), expected.size());
        QCOMPARE(FFrame->GraphTypeBox()->itemText(0), expected.first());
        QCOMPARE(FFrame->BarGraphType(), soeDistance);
        // The chosen type stays when the options change; a hidden one goes.
        Select(soeHID);
        // Hiding a type other than the chosen one must leave the choice alone and shrink the box
        // by one.
        options->GetValue(soeDistance)->SetVisible(false);
        FFrame->AfterConfigChanged();
        QCOMPARE(FFrame->GraphTypeBox()->count(), expected.size() - 1);
        QCOMPARE(FFrame->BarGraphType(), soeHID);
        options->GetValue(soeHID)->SetVisible(false);
        // Once the chosen type is hidden, the frame moves to soeNumberSprints, which then also
        // sits at the start: Previous on it changes nothing.
        FFrame->AfterConfigChanged();
        QCOMPARE(FFrame->BarGraphType(), soeNumberSprints);
        // Previous and Next stop at the ends.
        FFrame->btnGraphPrevClick();
        QCOMPARE(FFrame->BarGraphType(), soeNumberSprints);
        // Thirty clicks are more than the box has items, so the loop must end on the last item and
        // stay there.
        for (int i = 0; i < 30; ++i)
            FFrame->btnGraphNextClick();
        QCOMPARE(FFrame->BarGraphType(), soeHeartbeatMax);
        // Nothing offered: an empty box and an empty chart.
        for (TnukSummaryValuesEnum soe : SummaryValues)
            options->GetValue(soe)->SetVisible(false);
        FFrame->AfterConfigChanged();
        QCOMPARE(FFrame->GraphTypeBox()->count(), 0);
        QCOMPARE(FFrame->BarGraphType(), soeNone);
        // With soeNone chosen, a full positions reply still draws no bar.
        ShowLive();
        QVERIFY(FFrame->BarNames().isEmpty());
        // init does not reset these options, so this test shows them all again for the tests after
        // it.
        for (TnukSummaryValuesEnum soe : SummaryValues)
            options->GetValue(soe)->SetVisible(true);
    }

    // Rows for factor = 60000 / (stamp - begin) when the switch is on and the span is at least a
    // minute, and 1 otherwise. For example, 120000 ms gives 0.5, a begin of 60000 with a stamp of
    // 300000 gives 240000 ms and so 0.25, and a begin after the stamp gives 1.
    void perMinuteFactor_data()
    {
        QTest::addColumn<bool>("view");
        QTest::addColumn<int>("begin");
        QTest::addColumn<int>("stamp");
        QTest::addColumn<double>("factor");
        QTest::newRow("off") << false << 0 << 120000 << 1.0;
        QTest::newRow("two minutes: half") << true << 0 << 120000 << 0.5;
        QTest::newRow("one minute exactly") << true << 0 << 60000 << 1.0;
        QTest::newRow("under a minute: unscaled") << true << 0 << 59999 << 1.0;
        QTest::newRow("from a later begin") << true << 60000 << 300000 << 0.25;
        QTest::newRow("begin after the stamp") << true << 300000 << 60000 << 1.0;
    }
    void perMinuteFactor()
    {
        QFETCH(bool, view);
        QFETCH(int, begin);
        QFETCH(int, stamp);
        QFETCH(double, factor);
        // PerMinuteFactor is static, so it is checked without a frame or a server.
        QCOMPARE(TmodBarGraphFrame::PerMinuteFactor(view, begin, stamp), factor);
    }

    // Every athlete has hid and heartbeat set to 150. Over 120000 ms with the switch on, HID
    // becomes 150 × 0.5 = 75 and the title gains " per minute", while the absolute heart rate
    // keeps 150 and its plain title.
    void perMinuteBarsAndTitle_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("perMinute");
        QTest::addColumn<int>("stamp");
        QTest::addColumn<double>("height");
        QTest::addColumn<QString>("title");
        const QString hid = QStringLiteral("High intensity distance (m)");
        const QString abs = QStringLiteral("Absolute average heart rate (bpm)");
        QTest::newRow("off") << int(soeHID) << false << 120000 << 150.0 << hid;
        QTest::newRow("120 s: half")
            << int(soeHID) << true << 120000 << 75.0 << hid + QStringLiteral(" per minute");
        QTest::newRow("59.999 s: unscaled, no suffix")
            << int(soeHID) << true << 59999 << 150.0 << hid;
        QTest::newRow("value not per minute")
            << int(soeHeartbeatAbsolute) << true << 120000 << 150.0 << abs;
    }
    void perMinuteBarsAndTitle()
    {
        QFETCH(int, type);
        QFETCH(bool, perMinute);
        QFETCH(int, stamp);
        QFETCH(double, height);
        QFETCH(QString, title);
        // Written before ShowLive, whose module select makes the frame read its switches, as
        // switchesSurviveARestart shows.
        RegistryHelper->WriteBool(kSection, QStringLiteral("tglIntensity"), perMinute);
        for (int i = 0; i < 3; ++i)
            SetPosition(i, [](nuksim::TSimPosition &p) {
                p.hid = 150;
                p.heartbeat = 150;
            });
        ShowLive(stamp);
        Select(TnukSummaryValuesEnum(type));
        FFrame->updateModule();
        QCOMPARE(FFrame->ValueHeights(), QVector<double>(3, height));
        QCOMPARE(FFrame->Chart()->yAxis->label(), title);
        // With every bar the same height, the average line must lie at that height.
        QVERIFY(FFrame->AverageLineVisible());
        QCOMPARE(FFrame->AverageLineValue(), height);
    }

    // speedMax is in m/s and the bars show km/h: 8.125 × 3.6 = 29.25 and 7.25 × 3.6 = 26.1, with
    // no rounding.
    void barsOrderUnitsAndSkips()
    {
        SetPosition(0, [](nuksim::TSimPosition &p) {
            p.name = QStringLiteral("anna");
            p.speedMax = 7.25;
        });
        SetPosition(1, [](nuksim::TSimPosition &p) {
            p.name = QStringLiteral("Zed");
            p.speedMax = 8.125;
        });
        // Not above 0: left out.
        SetPosition(2, [](nuksim::TSimPosition &p) { p.speedMax = 0; });
        ShowLive();
        Select(soeSpeedMax);
        FFrame->updateModule();
        // By value, descending; in km/h, unrounded.
        QCOMPARE(FFrame->BarNames(), (QStringList{QStringLiteral("Zed"), QStringLiteral("anna")}));
        QCOMPARE(FFrame->ValueHeights(), (QVector<double>{8.125 * 3.6, 7.25 * 3.6}));
        // By name: ordinal and case-sensitive, so a capital Z comes first.
        FFrame->SortSwitch()->setChecked(true);
        QCOMPARE(FFrame->SortSwitch()->text(), QStringLiteral("Sort on name"));
        SetPosition(0, [](nuksim::TSimPosition &p) { p.speedMax = 9; });
        // The speed change lives on the server, so a new reply is needed before the bars can
        // change.
        Redraw();
        QCOMPARE(FFrame->BarNames(), (QStringList{QStringLiteral("Zed"), QStringLiteral("anna")}));
        // A selection in the main window limits the bars.
        FManager.Selected = {101};
        FFrame->updateModule();
        QCOMPARE(FFrame->BarNames(), QStringList{QStringLiteral("anna")});
        // Value marks keep three decimals at most.
        FFrame->ShowValuesSwitch()->setChecked(true);
        // 9 m/s is 9 × 3.6 km/h; whatever tail the double product carries, three decimals with
        // trailing zeros dropped print "32.4".
        QCOMPARE(FFrame->MarkTexts(), QStringList{QStringLiteral("32.4")});
    }

    // The zone indexes in the order their series are made: reversed when tglInversValues is on,
    // ascending when it is off.
    void zoneSeriesAndLegend_data()
    {
        QTest::addColumn<bool>("invers");
        QTest::addColumn<QList<int>>("zones");
        QTest::newRow("invers") << true << QList<int>{2, 1, 0};
        QTest::newRow("in order") << false << QList<int>{0, 1, 2};
    }
    void zoneSeriesAndLegend()
    {
        QFETCH(bool, invers);
        QFETCH(QList<int>, zones);
        RegistryHelper->WriteBool(kSection, QStringLiteral("tglInversValues"), invers);
        ShowLive();
        Select(soeDistance);
        QCOMPARE(FFrame->ZoneSeriesCount(), 3);
        QList<int> made;
        for (int s = 0; s < 3; ++s)
            made << FFrame->ZoneOfSeries(s);
        QCOMPARE(made, zones);
        // The legend lists every speed zone, last series first.
        QCOMPARE(FFrame->Legend()->Count(), 3);
        QCOMPARE(FFrame->Legend()->Plottable(0), FFrame->ZoneSeries(2));
        FFrame->updateModule();
        // A graph split into zones draws no value bars and so no average line.
        QVERIFY(FFrame->ValueHeights().isEmpty());
        QVERIFY(!FFrame->AverageLineVisible());
        // Zone bars keep two decimals; the athletes come by their totals.
        QCPBars *walk = FFrame->ZoneSeries(made.indexOf(0));
        QCOMPARE(Heights(walk), QVector<double>(3, 100));
        QCOMPARE(FFrame->BarNames().first(), QStringLiteral("Cem Demir"));

        // Unchecking zone 2 hides it and leaves it out of every total.
        QCheckBox *sprint = LegendBoxOf(2);
        QVERIFY(sprint);
        sprint->click();
        QVERIFY(!TabletConfig()->SpeedZones()->GetZone(2)->Visible());
        QVERIFY(TabletConfig()->SpeedZones()->GetZone(1)->Visible());
        // The hidden zone's bars drop to 0 and the totals become 100 + 200 = 300 for every
        // athlete.
        QCOMPARE(Heights(FFrame->ZoneSeries(made.indexOf(2))), QVector<double>(3, 0));
        // Equal totals now: the list order stays.
        QCOMPARE(FFrame->BarNames().first(), QStringLiteral("Anna Berg"));
        // A rebuild by another switch keeps it hidden.
        FFrame->ShowValuesSwitch()->setChecked(true);
        QVERIFY(!FFrame->ZoneSeries(made.indexOf(2))->visible());
        QVERIFY(!LegendBoxOf(2)->isChecked());
        QCOMPARE(Heights(FFrame->ZoneSeries(made.indexOf(2))), QVector<double>(3, 0));
        // Marks of the visible zones: 100 and 200 for each athlete.
        QCOMPARE(FFrame->MarkCount(), 6);
        QVERIFY(FFrame->MarkTexts().contains(QStringLiteral("100")));
    }

    void zoneBarsRoundToTwoDecimals()
    {
        // The zone lists become 10, 20, 30 for everyone, so the first zone's bar can be checked
        // for rounding.
        FServer->withState([](nuksim::TSimState &s) {
            for (auto &p : s.positions)
                p.speedDistribute = QStringLiteral("10;20;30");
        });
        RegistryHelper->WriteBool(kSection, QStringLiteral("tglIntensity"), true);
        // 10 x 60000 / 81000 = 7.4074...
        ShowLive(81000);
        Select(soeDistance);
        FFrame->updateModule();
        // init leaves tglInversValues on, so the last series (index 2) is zone 0.
        QCPBars *first = FFrame->ZoneSeries(2);
        QCOMPARE(FFrame->ZoneOfSeries(2), 0);
        // 7.4074... rounded to two decimals is 7.41.
        QCOMPARE(Heights(first), QVector<double>(3, 7.41));
        QCOMPARE(FFrame->Chart()->yAxis->label(), QStringLiteral("Distance (m) per minute"));
    }

    // The sprint graph uses the sprint categories. All three get a series, but the legend omits
    // category 0 and has only two entries.
    void categoryZeroHasNoLegendEntry()
    {
        ShowLive();
        Select(soeNumberSprints);
        QCOMPARE(FFrame->ZoneSeriesCount(), 3);
        QCOMPARE(FFrame->Legend()->Count(), 2);
        QVERIFY(!LegendBoxOf(0));
        FFrame->updateModule();
        // Category 0 still counts in the totals and has its bars.
        QCOMPARE(Heights(FFrame->ZoneSeries(FFrame->ZoneSeriesCount() - 1)), QVector<double>(3, 1));
    }

    void zoneListOfAnotherLengthKeepsTheValue()
    {
        // A list of two entries for three zones does not match the zone count.
        SetPosition(0, [](nuksim::TSimPosition &p) { p.speedDistribute = QStringLiteral("1;2"); });
        ShowLive();
        Select(soeDistance);
        // The mismatched list lives on the server, so the chart is drawn only after a reply that
        // carries it.
        Redraw();
        // Its total is the distance (the most), its zone bars 0.
        QCOMPARE(FFrame->BarNames().first(), QStringLiteral("Anna Berg"));
        // ZoneSeries(0) is zone 2 under inverse order, and its first bar belongs to the athlete
        // sorted first.
        QCOMPARE(Heights(FFrame->ZoneSeries(0)).first(), 0.0);
    }

    // Every value mark, the highest bar's too, lies inside the plot area.
    void marksInsideThePlotArea_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("scale");
        QTest::newRow("value bars") << int(soeHID) << 1.0;
        QTest::newRow("value bars, large mode") << int(soeHID) << 2.0;
        QTest::newRow("zone bars, large mode") << int(soeDistance) << 2.0;
    }
    void marksInsideThePlotArea()
    {
        QFETCH(int, type);
        QFETCH(double, scale);
        RegistryHelper->WriteBool(kSection, QStringLiteral("tglShowValues"), true);
        // Heights of 1000, 1010 and 1020 put the highest mark near the top edge of the plot.
        for (int i = 0; i < 3; ++i)
            SetPosition(i, [i](nuksim::TSimPosition &p) { p.hid = 1000 + 10 * i; });
        ShowLive();
        // The window must be exposed before any pixel position is read.
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        Select(TnukSummaryValuesEnum(type));
        FFrame->updateModule();
        // Large mode after the bars: the taller texts alone must make room.
        FFrame->signalAfterScaling(scale);
        QCustomPlot *plot = FFrame->Chart();
        // The replot lays out the axis rect again, so the rect and the pixel positions read next
        // include the scaling.
        plot->replot();
        const QRect area = plot->axisRect()->rect();
        const QList<QCPItemText *> marks = FFrame->Marks();
        // At least one mark per athlete.
        QVERIFY(marks.size() >= 3);
        for (const QCPItemText *mark : marks) {
            const QPointF top = mark->top->pixelPosition();
            QVERIFY2(top.y() >= area.top() && mark->bottom->pixelPosition().y() <= area.bottom(),
                     qPrintable(QStringLiteral("mark %1 at %2, plot area from %3")
                                    .arg(mark->text())
                                    .arg(top.y())
                                    .arg(area.top())));
        }
    }

    // The axis title reads whole inside the plot area's height, in large mode
    // too, where at twice its size it is longer than the axis: it goes on to
    // further lines, none of which leaves the axis.
    void axisTitleWithinTheChartInLargeMode_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("perMinute");
        QTest::addColumn<double>("scale");
        QTest::newRow("distance") << int(soeDistance) << false << 2.0;
        QTest::newRow("per minute") << int(soeHID) << true << 2.0;
        QTest::newRow("per minute, normal mode") << int(soeHID) << true << 1.0;
    }
    void axisTitleWithinTheChartInLargeMode()
    {
        QFETCH(int, type);
        QFETCH(bool, perMinute);
        QFETCH(double, scale);
        RegistryHelper->WriteBool(kSection, QStringLiteral("tglIntensity"), perMinute);
        ShowLive(120000);
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        Select(TnukSummaryValuesEnum(type));
        FFrame->updateModule();
        FFrame->signalAfterScaling(scale);
        QCustomPlot *plot = FFrame->Chart();
        plot->replot();
        const QString title = TmodBarGraphFrame::AxisTitle(TnukSummaryValuesEnum(type), perMinute);
        QString label = plot->yAxis->label();
        // Line breaks are the only change allowed, so joining the lines with spaces must give the
        // title back.
        QCOMPARE(label.replace(QLatin1Char('\n'), QLatin1Char(' ')), title);
        // Turned by 90 degrees, a line's length runs along the axis.
        const QFontMetrics metrics(plot->yAxis->labelFont());
        const int axis = plot->axisRect()->height();
        for (const QString &line : plot->yAxis->label().split(QLatin1Char('\n')))
            QVERIFY2(metrics.horizontalAdvance(line) <= axis,
                     qPrintable(QStringLiteral("\"%1\" %2 px long, the axis %3 px")
                                    .arg(line)
                                    .arg(metrics.horizontalAdvance(line))
                                    .arg(axis)));
        // Normal mode on a large chart: one line, as it was.
        if (scale == 1.0)
            QVERIFY(!plot->yAxis->label().contains(QLatin1Char('\n')));
    }

    // The fallback is the switch's default. It matches what init writes, so a click always moves
    // the switch away from it.
    void switchesSurviveARestart_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("fallback");
        QTest::newRow("tglShowValues") << QStringLiteral("tglShowValues") << false;
        QTest::newRow("tglInversValues") << QStringLiteral("tglInversValues") << true;
        QTest::newRow("tglIntensity") << QStringLiteral("tglIntensity") << false;
        QTest::newRow("tglSortOnValueName") << QStringLiteral("tglSortOnValueName") << false;
    }
    void switchesSurviveARestart()
    {
        QFETCH(QString, name);
        QFETCH(bool, fallback);
        // A fresh registry reads the default and writes it back.
        RegistryHelper->WriteString(kSection, name, QStringLiteral("broken"));
        FFrame->signalModuleSelect(nullptr);
        auto *toggle = FFrame->findChild<QCheckBox *>(name);
        QVERIFY(toggle);
        QCOMPARE(toggle->isChecked(), fallback);
        toggle->click();
        // The click must be stored at once, before the frame is deleted.
        QCOMPARE(RegistryHelper->ReadBool(kSection, name, fallback), !fallback);
        // The frame is deleted and made again to simulate a restart. The QPointer then holds the
        // new frame, so cleanup handles it.
        delete FFrame;
        FFrame = CreateModuleFrame<TmodBarGraphFrame>(nullptr, nullptr);
        FFrame->signalModuleSelect(nullptr);
        QCOMPARE(FFrame->findChild<QCheckBox *>(name)->isChecked(), !fallback);
    }
};

NUK_TEST_MAIN(tst_modBarGraph)
#include "tst_modBarGraph.moc"
