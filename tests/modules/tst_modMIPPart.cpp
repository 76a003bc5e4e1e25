// The MIP parts page against the fake tracking server on loopback, through
// the real data manager: the axis bounds from the points and the options,
// the athletes' series, their titles, labels and order, the average and the
// trend, the deferred ranges and zoom (kept in values across a resize), the
// double-click (or double tap) to the athlete page under it in the zoomed
// chart, the legend with its names and the bands of the options.

#include "modMIPPart.h"
#include "nukMIPTestData.h"
#include "nukModulePages.h"

#include <QCheckBox>
#include <QToolButton>

using namespace nukMIPTest;

namespace {

constexpr int kPart1 = 10001;
constexpr int kPart2 = 10002;

// Vest ids whose order differs with and without case.
void Vests(nuksim::TSimState &s)
{
    const char *vests[] = {"a1", "B2", "C3"};
    for (size_t i = 0; i < s.players.size() && i < 3; ++i)
        s.players[i].vestId = QLatin1String(vests[i]);
}

QStringList Titles(const TnukMIPChart *aChart)
{
    QStringList titles;
    for (int i = 0; i < aChart->PointSeriesCount(); ++i)
        titles << aChart->PointSeries(i)->name();
    return titles;
}

QStringList Labels(const TnukMIPChart *aChart)
{
    QStringList labels;
    for (int i = 0; i < aChart->PointSeriesCount(); ++i)
        labels << aChart->PointLabel(i)->text();
    return labels;
}

QString Ranges(const TnukMIPChart *aChart)
{
    const QCPRange x = aChart->PeakAxis()->range();
    const QCPRange y = aChart->StaminaAxis()->range();
    return QStringLiteral("%1..%2 x %3..%4").arg(x.lower).arg(x.upper).arg(y.lower).arg(y.upper);
}

} // namespace

class tst_modMIPPart : public QObject
{
    Q_OBJECT

private:
    TFixture F;
    QPointer<TmodMIPPartsFrame> FFrame;

    // The page selected and the part chosen once its athletes arrived.
    void Load(int anExercisePartID, int aTPid, double aPeak)
    {
        FFrame->signalModuleSelect(nullptr);
        TFixture::WaitForPeak(anExercisePartID, aTPid, aPeak);
        F.WaitForParts();
        const int index = FFrame->PartBox()->findData(anExercisePartID);
        QVERIFY(index >= 0);
        FFrame->PartBox()->ChooseItem(index);
        FFrame->PlotMIPPart(anExercisePartID);
    }
    void WaitForTimer() { QTRY_VERIFY_WITH_TIMEOUT(!FFrame->Chart()->Timer()->isActive(), kWait); }
    // Three athletes apart from each other; Cem, the third in the legend,
    // at (60, 130).
    void LoadThreeAthletes()
    {
        F.SetValues(0, 0, 0, 120, 60);
        F.SetValues(0, 0, 1, 90, 100);
        F.SetValues(0, 0, 2, 60, 130);
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        Load(kPart1, kCem, 60);
    }

private Q_SLOTS:
    void initTestCase() { F.Start(Vests); }
    void cleanupTestCase() { F.Stop(); }
    void init()
    {
        F.Reset();
        FFrame = CreateModuleFrame<TmodMIPPartsFrame>(nullptr, nullptr);
        FFrame->resize(1200, 760);
    }
    void cleanup()
    {
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
    }

    void registeredAsModulesTenAndEleven()
    {
        const std::vector<TnukModulePageFactory> pages = FieldModulePages();
        QWidget sheet;
        for (int module : {10, 11}) {
            const auto it = std::find_if(pages.begin(), pages.end(), [module](const auto &p) {
                return p.ModuleIndex == module;
            });
            QVERIFY(it != pages.end());
            QWidget *frame = it->Create(&sheet);
            QCOMPARE(bool(qobject_cast<TmodMIPPartsFrame *>(frame)), module == 10);
            delete frame;
        }
    }

    void bounds_data()
    {
        QTest::addColumn<int>("minOption");
        QTest::addColumn<int>("maxOption");
        QTest::addColumn<QList<int>>("stamina");
        QTest::addColumn<int>("axisMin");
        QTest::addColumn<int>("axisMax");
        QTest::newRow("min(40, 34) goes down to 30")
            << 40 << 150 << QList<int>{35, 80, 120} << 30 << 150;
        QTest::newRow("maximum above the option is kept, not rounded up")
            << 40 << 150 << QList<int>{60, 155} << 40 << 155;
        QTest::newRow("no point: the option and 110") << 40 << 150 << QList<int>{} << 40 << 150;
        QTest::newRow("the start value 110 is always inside")
            << 120 << 100 << QList<int>{} << 100 << 110;
        QTest::newRow("negative minimum truncates toward zero")
            << -5 << 150 << QList<int>{} << 0 << 150;
    }
    void bounds()
    {
        QFETCH(int, minOption);
        QFETCH(int, maxOption);
        QFETCH(QList<int>, stamina);
        QFETCH(int, axisMin);
        QFETCH(int, axisMax);
        TnukMIPOptions options;
        options.SetBubbleGraphMinStamina(minOption);
        options.SetBubbleGraphMaxStamina(maxOption);
        options.SetBubbleGraphMinPeakoutput(40);
        options.SetBubbleGraphMaxPeakOutput(150);
        TnukMIPExtremes extremes;
        for (int s : stamina)
            extremes.Add(100, s);
        const TnukMIPBounds b = MIPBounds(extremes, options);
        QCOMPARE(b.LeftMin, axisMin);
        QCOMPARE(b.LeftMax, axisMax);
        QCOMPARE(b.BottomMin, 40);
        QCOMPARE(b.BottomMax, 150);
    }

    void plotsEveryAthleteOfThePart()
    {
        F.SetValues(0, 0, 0, 120.5, 35.4); // Anna: 120 (half to even), 35
        F.SetValues(0, 0, 1, 0.4, 90);     // Ben: peak rounds to 0, left out
        F.SetValues(0, 0, 2, 95, 118.5);   // Cem: 95, 118
        F.SetValues(0, 1, 0, 60, 60);      // another part
        Load(kPart1, kAnna, 120.5);
        QCOMPARE(FFrame->PartBox()->count(), 2);
        QCOMPARE(FFrame->PartBox()->itemText(0), QStringLiteral("Rondo/Part 1"));
        TnukMIPChart *chart = FFrame->Chart();
        QCOMPARE(chart->Title(), QStringLiteral("MIP for Rondo/Part 1"));
        QCOMPARE(Titles(chart), (QStringList{"a1 = Anna Berg", "C3 = Cem Demir"}));
        QCOMPARE(Labels(chart), (QStringList{"a1", "C3"}));
        QCOMPARE(chart->PointSeries(0)->data()->begin()->key, 120.0);
        QCOMPARE(chart->PointSeries(0)->data()->begin()->value, 35.0);
        QCOMPARE(chart->PointSeries(1)->data()->begin()->value, 118.0);
        QCOMPARE(TnukMIPChart::Tag(chart->PointSeries(1)), kCem);
        QCOMPARE(chart->PointSeries(0)->pen().color(), QColor(0, 0, 0));
        QCOMPARE(chart->PointSeries(0)->scatterStyle().brush().color(), QColor(255, 0, 0));
        // The average goes only into the summary points, behind the trend.
        const auto &summary = FFrame->SummaryPoints();
        QCOMPARE(summary.size(), 3);
        QCOMPARE(summary.last().Label, QStringLiteral("Average"));
        QCOMPARE(summary.last().Point, QPointF(107.5, 76.5));
        QCOMPARE(summary.last().Color, QColor(128, 0, 0));
        QCOMPARE(FFrame->TrendSeries()->dataCount(), 2);
        QVERIFY(FFrame->TrendSeries()->data()->begin()->value
                > (FFrame->TrendSeries()->data()->end() - 1)->value);
        // Stamina min(40, 34) = 34 goes to 30; peak min(40, 94) stays 40.
        QCOMPARE(chart->Bounds(), (TnukMIPBounds{30, 150, 40, 150}));
        for (QCPItemText *annotation : FFrame->Annotations())
            QVERIFY(!annotation->visible());

        // The athlete-name switch relabels the points, the legend switch shows it.
        FFrame->ShirtNumberSwitch()->setChecked(true);
        QCOMPARE(FFrame->ShirtNumberSwitch()->text(), QStringLiteral("Athletename"));
        QCOMPARE(Labels(chart), (QStringList{"Anna Berg", "Cem Demir"}));
        QVERIFY(chart->LegendArea()->isHidden());
        FFrame->ShowLegendSwitch()->setChecked(true);
        QVERIFY(!chart->LegendArea()->isHidden());
        QCOMPARE(chart->Legend()->Count(), 2);
        QCOMPARE(chart->Legend()->Box(1)->text(), QStringLiteral("C3 = Cem Demir"));
    }

    void legendOrderIgnoresCaseAndUnknownAthletes()
    {
        F.Server->withState([](nuksim::TSimState &s) {
            nuksim::TSimPartPlayer ghost;
            ghost.tpid = 999;
            ghost.name = QStringLiteral("Ghost");
            s.exercises[0].parts[0].players.push_back(ghost);
            for (auto &pl : s.exercises[0].parts[0].players)
                SetMIP(pl, 100, 100);
        });
        Load(kPart1, kAnna, 100);
        QCOMPARE(Titles(FFrame->Chart()),
                 (QStringList{"999 = Ghost", "a1 = Anna Berg", "B2 = Ben Cole", "C3 = Cem Demir"}));
        QCOMPARE(Labels(FFrame->Chart()).first(), QStringLiteral("999"));
        FFrame->ShirtNumberSwitch()->setChecked(true);
        QCOMPARE(Labels(FFrame->Chart()).first(), QStringLiteral("Ghost"));
    }

    void noPartChosen()
    {
        F.SetValues(0, 0, 0, 120, 35);
        Load(kPart1, kAnna, 120);
        FFrame->PlotMIPPart(0);
        QCOMPARE(FFrame->Chart()->PointSeriesCount(), 0);
        QVERIFY(FFrame->SummaryPoints().isEmpty());
        QCOMPARE(FFrame->TrendSeries()->dataCount(), 0);
        QCOMPARE(FFrame->Chart()->Bounds(), (TnukMIPBounds{40, 150, 40, 150}));
        WaitForTimer();
        QCOMPARE(Ranges(FFrame->Chart()), QStringLiteral("40..150 x 40..150"));
    }

    void rangesAndZoomAfterTheTimerAndEachResize()
    {
        F.SetValues(0, 0, 0, 160, 35);
        FFrame->show();
        Load(kPart1, kAnna, 160);
        TnukMIPChart *chart = FFrame->Chart();
        QCOMPARE(chart->Timer()->interval(), 200);
        QVERIFY(chart->Timer()->isSingleShot());
        WaitForTimer();
        QCOMPARE(Ranges(chart), QStringLiteral("40..160 x 30..150"));
        QVERIFY(chart->Zoom()->IsZoomed());
        // Undoing the zoom shows the full ranges from 0.
        chart->Zoom()->Undo();
        QCOMPARE(Ranges(chart), QStringLiteral("0..160 x 0..150"));
        // A resize applies the same values again, whatever the new pixels.
        for (const QSize size : {QSize(700, 500), QSize(1500, 900)}) {
            FFrame->resize(size);
            QTRY_VERIFY_WITH_TIMEOUT(chart->Timer()->isActive(), kWait);
            WaitForTimer();
            QCOMPARE(Ranges(chart), QStringLiteral("40..160 x 30..150"));
        }
        // Large mode enlarges the chart's texts.
        FFrame->signalAfterScaling(2.0);
        QCOMPARE(chart->PeakAxis()->labelFont().pixelSize(), 32);
        WaitForTimer();
        QCOMPARE(Ranges(chart), QStringLiteral("40..160 x 30..150"));
    }

    void optionsChangeWhatIsDrawn()
    {
        F.SetValues(0, 0, 0, 100, 100);
        Load(kPart1, kAnna, 100);
        QCOMPARE(FFrame->Chart()->Bounds(), (TnukMIPBounds{40, 150, 40, 150}));
        QCOMPARE(FFrame->Chart()->StaminaBand()->bottomRight->coords().y(), 70.0);
        TnukMIPOptions *o = TabletConfig()->MIPOptions();
        o->SetBubbleGraphMinStamina(25);
        o->SetBubbleGraphMaxPeakOutput(170);
        o->SetGradientGraphMinStamina(60);
        o->SetGradientGraphMaxPeakOutput(120);
        FFrame->AfterConfigChanged();
        QCOMPARE(FFrame->Chart()->StaminaBand()->bottomRight->coords().y(), 60.0);
        QCOMPARE(FFrame->Chart()->PeakBand()->bottomRight->coords().x(), 120.0);
        FFrame->swShowLegendPropertiesChange();
        QCOMPARE(FFrame->Chart()->Bounds(), (TnukMIPBounds{20, 150, 40, 170}));
        // A stamina minimum of 0 leaves the full ranges as they are.
        o->SetBubbleGraphMinStamina(5);
        FFrame->PlotMIPPart(kPart1);
        QCOMPARE(FFrame->Chart()->Bounds().LeftMin, 0);
        FFrame->Chart()->ApplyRangesAndZoom();
        QCOMPARE(Ranges(FFrame->Chart()), QStringLiteral("40..170 x 0..150"));
    }

    void staminaBandEdgesFollowTheFinger()
    {
        FFrame->show();
        FFrame->PlotMIPPart(0);
        WaitForTimer();
        TnukMIPChart *chart = FFrame->Chart();
        QCustomPlot *plot = chart->Plot();
        plot->replot();
        const int x = int(chart->PeakAxis()->coordToPixel(50));
        const int y = int(chart->StaminaAxis()->coordToPixel(130));
        const int to = int(chart->StaminaAxis()->coordToPixel(140));
        QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(x, y));
        QTest::mouseMove(plot, QPoint(x, to));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(x, to));
        QVERIFY(std::abs(chart->StaminaBand()->topLeft->coords().y() - 140) < 1);
        QCOMPARE(chart->StaminaBand()->bottomRight->coords().y(), 70.0);
        // The peak-output band's edges stay where the options put them.
        const int px = int(chart->PeakAxis()->coordToPixel(70));
        const int py = int(chart->StaminaAxis()->coordToPixel(50));
        QTest::mousePress(plot, Qt::LeftButton, {}, QPoint(px, py));
        QTest::mouseMove(plot, QPoint(px + 40, py));
        QTest::mouseRelease(plot, Qt::LeftButton, {}, QPoint(px + 40, py));
        QCOMPARE(chart->PeakBand()->topLeft->coords().x(), 70.0);
    }

    void previousAndNextStayInsideTheParts()
    {
        F.SetValues(0, 0, 0, 100, 100);
        F.SetValues(0, 1, 0, 90, 80);
        FFrame->signalModuleSelect(nullptr);
        TFixture::WaitForPeak(kPart2, kAnna, 90);
        F.WaitForParts();
        // No part chosen yet: Next takes the first.
        QCOMPARE(FFrame->PartBox()->ValueIndex(), -1);
        FFrame->btnPartNextClick();
        QCOMPARE(FFrame->PartBox()->IntValue(), kPart1);
        FFrame->btnPartNextClick();
        FFrame->btnPartNextClick();
        QCOMPARE(FFrame->PartBox()->IntValue(), kPart2);
        QCOMPARE(FFrame->Chart()->Title(), QStringLiteral("MIP for Rondo/Part 2"));
        QCOMPARE(FFrame->Chart()->PointSeries(0)->data()->begin()->value, 80.0);
        FFrame->btnPartPrevClick();
        FFrame->btnPartPrevClick();
        QCOMPARE(FFrame->PartBox()->IntValue(), kPart1);
        // A refill keeps the choice.
        FFrame->FillParts();
        QCOMPARE(FFrame->PartBox()->currentIndex(), 0);
    }

    // The zoom's rectangle keeps the chart library from reporting a click on
    // a series; the point under the double click or double tap is taken all
    // the same.
    void doubleClickInTheZoomedChartOpensTheAthleteUnderIt_data()
    {
        QTest::addColumn<bool>("finger");
        QTest::newRow("mouse") << false;
        QTest::newRow("finger") << true;
    }
    void doubleClickInTheZoomedChartOpensTheAthleteUnderIt()
    {
        QFETCH(bool, finger);
        LoadThreeAthletes();
        WaitForTimer();
        TnukMIPChart *chart = FFrame->Chart();
        QVERIFY(chart->Zoom()->IsZoomed());
        QCustomPlot *plot = chart->Plot();
        plot->replot();
        QCOMPARE(TnukMIPChart::Tag(chart->PointSeries(2)), kCem);
        // A little off the point's centre, as a finger lands.
        const QPoint at = chart->PointSeries(2)->coordsToPixels(60, 130).toPoint() + QPoint(4, -3);
        if (finger) {
            QPointingDevice *screen = QTest::createTouchDevice();
            for (int tap = 0; tap < 2; ++tap) {
                QTest::touchEvent(plot, screen).press(0, at, plot);
                QTest::touchEvent(plot, screen).release(0, at, plot);
            }
        } else {
            QTest::mouseDClick(plot, Qt::LeftButton, {}, at);
        }
        QTRY_COMPARE_WITH_TIMEOUT(F.Manager.Shown, QList<int>{11}, kWait);
        QCOMPARE(F.Manager.Focused, kCem);
        // A click on the empty plot area picks no one else.
        F.Manager.Shown.clear();
        QTest::mouseDClick(plot, Qt::LeftButton, {}, at + QPoint(200, 0));
        QCOMPARE(F.Manager.Shown, QList<int>{11});
        QCOMPARE(F.Manager.Focused, kCem);
    }

    // The legend is as wide as its widest name as soon as it is shown.
    void legendShowsEveryNameAtOnce()
    {
        LoadThreeAthletes();
        TnukMIPChart *chart = FFrame->Chart();
        QVERIFY(chart->LegendArea()->isHidden());
        FFrame->ShowLegendSwitch()->setChecked(true);
        QCOMPARE(LegendNames(chart->Legend()), Titles(chart));
        QCOMPARE(LegendNames(chart->Legend()),
                 (QStringList{"a1 = Anna Berg", "B2 = Ben Cole", "C3 = Cem Demir"}));
        const QString fits = LegendFitsItsNames(chart);
        QVERIFY2(fits.isEmpty(), qPrintable(fits));
        // Also in large mode, after the plot that follows it.
        FFrame->signalAfterScaling(2.0);
        const QString large = LegendFitsItsNames(chart);
        QVERIFY2(large.isEmpty(), qPrintable(large));
    }

    void doubleClickOpensTheAthletePage()
    {
        F.SetValues(0, 0, 1, 100, 100);
        Load(kPart1, kBen, 100);
        if (QTest::currentTestFailed())
            return;
        // Without a clicked series: transponder 0, the page still opens.
        FFrame->chrtMIPPartDblClick();
        QCOMPARE(F.Manager.Focused, 0);
        QCOMPARE(F.Manager.Shown, QList<int>{11});
        FFrame->chrtMIPPartClickSeries(FFrame->Chart()->PointSeries(0));
        QCOMPARE(FFrame->SelectedTP(), kBen);
        FFrame->chrtMIPPartDblClick();
        QCOMPARE(F.Manager.Focused, kBen);
        // A new plot forgets the click.
        FFrame->PlotMIPPart(kPart1);
        QCOMPARE(FFrame->SelectedTP(), 0);
    }
};

NUK_TEST_MAIN(tst_modMIPPart)
#include "tst_modMIPPart.moc"
