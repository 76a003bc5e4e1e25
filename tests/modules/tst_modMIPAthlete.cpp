// The MIP athlete page against the fake tracking server on loopback: the
// athletes with usable values, all exercises or one, the bars and the grey
// points in part order, parts hidden below the minimum options until the zoom
// is undone, the focused transponder, an athlete without a player, the
// periodic request that runs until an athlete is there, the bars' stamina band
// dragged by its edges, value marks that follow their bars, and the points'
// legend with its names.

#include "modMIPAthlete.h"
#include "nukMIPTestData.h"

#include <QCheckBox>
#include <QTabWidget>

using namespace nukMIPTest;

namespace {

// A second, finished exercise of one part, after the sample's "Rondo".
void SecondExercise(nuksim::TSimState &s)
{
    nuksim::TSimExercise x = s.exercises[0];
    x.guid = QStringLiteral("7A9619FF-8B86-D011-B42D-00C04FC964FF");
    x.id = 2;
    x.name = QStringLiteral("Match");
    x.beginMS = 1000000;
    x.endMS = 2000000;
    x.parts.resize(1);
    x.parts[0].name = QStringLiteral("First half");
    x.parts[0].beginMS = 1000000;
    x.parts[0].endMS = 2000000;
    s.exercises.push_back(x);
}

QStringList Items(const QComboBox *aBox)
{
    QStringList items;
    for (int i = 0; i < aBox->count(); ++i)
        items << aBox->itemText(i);
    return items;
}

} // namespace

class tst_modMIPAthlete : public QObject
{
    Q_OBJECT

private:
    TFixture F;
    QPointer<TmodMIPAthleteFrame> FFrame;

    void Load(int anExercisePartID, int aTPid, double aPeak)
    {
        FFrame->signalModuleSelect(nullptr);
        TFixture::WaitForPeak(anExercisePartID, aTPid, aPeak);
        F.WaitForParts();
        FFrame->WebInterfaceSignalChanged(nullptr, witExerciseInfo, 0);
    }
    QStringList PointTitles() const
    {
        QStringList titles;
        for (int i = 0; i < FFrame->PointsChart()->PointSeriesCount(); ++i)
            titles << FFrame->PointsChart()->PointSeries(i)->name();
        return titles;
    }

private Q_SLOTS:
    void initTestCase() { F.Start(SecondExercise); }
    void cleanupTestCase() { F.Stop(); }
    void init()
    {
        F.Reset();
        FFrame = CreateModuleFrame<TmodMIPAthleteFrame>(nullptr, nullptr);
        FFrame->resize(1100, 840);
    }
    void cleanup()
    {
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
    }

    void greyLevelsAndPartOrder()
    {
        QCOMPARE(TmodMIPAthleteFrame::GreyLevel(0, 3), 240);
        QCOMPARE(TmodMIPAthleteFrame::GreyLevel(1, 3), 174);
        QCOMPARE(TmodMIPAthleteFrame::GreyLevel(2, 3), 108);
        QCOMPARE(TmodMIPAthleteFrame::GreyLevel(0, 1), 240);
        QVERIFY(TmodMIPAthleteFrame::GreyLevel(199, 200) >= 41);
        TmodMIPAthleteFrame::TData early{0, 1000, 0, 0, QString(), QColor()};
        TmodMIPAthleteFrame::TData late{500, 2000, 0, 0, QString(), QColor()};
        TmodMIPAthleteFrame::TData lateLaterBegin{900, 2000, 0, 0, QString(), QColor()};
        QVERIFY(TmodMIPAthleteFrame::DataBefore(early, late));
        QVERIFY(TmodMIPAthleteFrame::DataBefore(lateLaterBegin, late));
        QVERIFY(!TmodMIPAthleteFrame::DataBefore(late, lateLaterBegin));
        // A part under way has no end yet: it is the latest, not the earliest.
        TmodMIPAthleteFrame::TData running{100, 0, 0, 0, QString(), QColor()};
        QVERIFY(TmodMIPAthleteFrame::DataBefore(late, running));
        QVERIFY(!TmodMIPAthleteFrame::DataBefore(running, late));
    }

    void partUnderWayIsTheLatest()
    {
        F.SetValues(0, 0, 0, 100, 90);
        F.SetValues(0, 1, 0, 120, 95);
        F.SetValues(1, 0, 0, 95, 105);
        // "Match" still being played: neither it nor its part has an end.
        F.Server->withState([](nuksim::TSimState &s) {
            s.exercises[1].endMS = 0;
            s.exercises[1].parts[0].endMS = 0;
        });
        Load(20001, kAnna, 95);
        QCOMPARE(FFrame->BarLabels().value(2), QStringLiteral("Match\r\nFirst half"));
        const TnukMIPChart *points = FFrame->PointsChart();
        QCOMPARE(points->PointSeriesCount(), 3);
        QCOMPARE(points->PointSeries(2)->name(), QStringLiteral("3 Match / First half"));
        QCOMPARE(points->PointSeries(2)->pen().color(), QColor(108, 108, 108));
    }

    void athletesWithUsableValuesPerExercise()
    {
        F.SetValues(0, 0, 0, 100, 90);  // Anna in Rondo
        F.SetValues(0, 1, 1, 80, 0.4);  // Ben: stamina rounds to 0, not usable
        F.SetValues(1, 0, 2, 110, 120); // Cem in Match
        Load(20001, kCem, 110);
        QCOMPARE(Items(FFrame->ExerciseBox()),
                 (QStringList{"All games and exercises", "Rondo", "Match"}));
        QCOMPARE(Items(FFrame->TransponderBox()), (QStringList{"Anna Berg", "Cem Demir"}));
        QCOMPARE(FFrame->TransponderBox()->IntValue(), kAnna);
        FFrame->btnExerciseNextClick();
        QCOMPARE(FFrame->ExerciseBox()->IntValue(), 1);
        QCOMPARE(Items(FFrame->TransponderBox()), QStringList{"Anna Berg"});
        FFrame->btnExerciseNextClick();
        FFrame->btnExerciseNextClick();
        QCOMPARE(FFrame->ExerciseBox()->IntValue(), 2);
        QCOMPARE(Items(FFrame->TransponderBox()), QStringList{"Cem Demir"});
        QCOMPARE(FFrame->BarTitle(), QStringLiteral("MIP for exercise Match of Cem Demir"));
        QCOMPARE(PointTitles(), QStringList{"1 First half"});
        // A selection narrows the list.
        FFrame->btnExercisePrevClick();
        FFrame->btnExercisePrevClick();
        F.Manager.Selected = {kCem};
        FFrame->FillTransponders();
        QCOMPARE(Items(FFrame->TransponderBox()), QStringList{"Cem Demir"});
    }

    void barsAndPointsInPartOrder()
    {
        F.SetValues(0, 0, 0, 100, 90);
        F.SetValues(0, 1, 0, 120, 35); // stamina below the minimum 40
        F.SetValues(1, 0, 0, 95, 105);
        // Two parts ending at the same time: the one that began later first.
        F.Server->withState([](nuksim::TSimState &s) {
            s.exercises[0].parts[0].endMS = s.exercises[0].parts[1].endMS;
        });
        Load(20001, kAnna, 95);
        QCOMPARE(FFrame->Pages()->currentIndex(), 0);
        QCOMPARE(FFrame->Pages()->tabText(0), QStringLiteral("Bars"));
        QCOMPARE(FFrame->BarTitle(), QStringLiteral("MIP for all parts of Anna Berg"));
        QCOMPARE(FFrame->BarLabels(),
                 (QStringList{"Rondo\r\nPart 2", "Rondo\r\nPart 1", "Match\r\nFirst half"}));
        QVector<double> peaks;
        for (auto it = FFrame->PeakOutputBars()->data()->constBegin();
             it != FFrame->PeakOutputBars()->data()->constEnd(); ++it)
            peaks << it->value;
        QCOMPARE(peaks, (QVector<double>{120, 100, 95}));

        TnukMIPChart *points = FFrame->PointsChart();
        QCOMPARE(points->Title(), QStringLiteral("MIP for all parts of Anna Berg"));
        QCOMPARE(PointTitles(),
                 (QStringList{"1 Rondo / Part 2", "2 Rondo / Part 1", "3 Match / First half"}));
        QCOMPARE(points->PointSeries(0)->pen().color(), QColor(240, 240, 240));
        QCOMPARE(points->PointSeries(1)->pen().color(), QColor(174, 174, 174));
        QCOMPARE(points->PointSeries(2)->pen().color(), QColor(108, 108, 108));
        QCOMPARE(points->PointLabel(2)->text(), QStringLiteral("3"));
        // Stamina 35 below 40: drawn hidden, unchecked, label hidden.
        QVERIFY(!points->PointSeries(0)->visible());
        QVERIFY(!points->PointLabel(0)->visible());
        QVERIFY(!points->Legend()->Box(0)->isChecked());
        QVERIFY(points->Legend()->Box(1)->isChecked());
        QCOMPARE(points->Bounds(), (TnukMIPBounds{30, 150, 40, 150}));
        QCOMPARE(points->Timer()->interval(), 100);
        QTRY_VERIFY_WITH_TIMEOUT(!points->Timer()->isActive(), kWait);
        QCOMPARE(points->StaminaAxis()->range(), QCPRange(30, 150));
        // Undoing the zoom shows the hidden part again.
        points->Zoom()->Undo();
        QVERIFY(points->PointSeries(0)->visible());
        QVERIFY(points->Legend()->Box(0)->isChecked());
        QCOMPARE(points->StaminaAxis()->range(), QCPRange(0, 150));

        // One exercise: its parts' names alone.
        FFrame->ExerciseBox()->SetValue(1);
        QCOMPARE(PointTitles(), (QStringList{"1 Part 2", "2 Part 1"}));
        QCOMPARE(FFrame->BarTitle(), QStringLiteral("MIP for exercise Rondo of Anna Berg"));
    }

    void focusedTransponderAndUnknownAthlete()
    {
        F.SetValues(0, 0, 0, 100, 90);
        F.SetValues(0, 0, 1, 70, 80);
        Load(10001, kBen, 70);
        QCOMPARE(FFrame->TransponderBox()->IntValue(), kAnna);
        FFrame->signalFocusedTransponder(kBen);
        QCOMPARE(FFrame->BarTitle(), QStringLiteral("MIP for all parts of Ben Cole"));
        QCOMPARE(FFrame->PointsChart()->PointSeriesCount(), 1);
        // No player with that transponder: both charts empty, titles kept.
        FFrame->signalFocusedTransponder(999);
        QCOMPARE(FFrame->PeakOutputBars()->dataCount(), 0);
        QCOMPARE(FFrame->PointsChart()->PointSeriesCount(), 0);
        QCOMPARE(FFrame->BarTitle(), QStringLiteral("MIP for all parts of Ben Cole"));
        QCOMPARE(FFrame->PointsChart()->Title(), QStringLiteral("MIP for all parts of Ben Cole"));
    }

    void barsBandEdgesFollowTheFinger()
    {
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        QCOMPARE(FFrame->Pages()->currentIndex(), 0);
        QCustomPlot *plot = FFrame->BarChart();
        plot->replot();
        QCPItemRect *band = FFrame->StaminaBarBand();
        QCPAxis *axis = plot->yAxis;
        const int x = plot->axisRect()->center().x();
        const auto drag = [&](double aFrom, double aTo) {
            const QPoint from(x, int(std::lround(axis->coordToPixel(aFrom))));
            const QPoint to(x, int(std::lround(axis->coordToPixel(aTo))));
            QTest::mousePress(plot, Qt::LeftButton, {}, from);
            QTest::mouseMove(plot, to);
            QTest::mouseRelease(plot, Qt::LeftButton, {}, to);
        };
        // Upper edge from 130 to 120, then the lower one from 70 to 50.
        drag(130, 120);
        QVERIFY(std::abs(band->topLeft->coords().y() - 120) < 1);
        QCOMPARE(band->bottomRight->coords().y(), 70.0);
        drag(70, 50);
        QVERIFY(std::abs(band->bottomRight->coords().y() - 50) < 1);
        QVERIFY(std::abs(band->topLeft->coords().y() - 120) < 1);
        // Away from both edges a press moves nothing.
        drag(90, 100);
        QVERIFY(std::abs(band->topLeft->coords().y() - 120) < 1);
        QVERIFY(std::abs(band->bottomRight->coords().y() - 50) < 1);
    }

    void barMarksGoWithTheirBars()
    {
        F.SetValues(0, 0, 0, 100, 90);
        F.SetValues(0, 1, 0, 120, 80);
        F.SetValues(0, 0, 1, 70, 60);
        Load(10002, kAnna, 120);
        QCPBars *peak = FFrame->PeakOutputBars();
        QCPBars *stamina = FFrame->StaminaBars();
        const auto texts = [this](QCPBars *aSeries) {
            QStringList shown;
            for (QCPItemText *mark : FFrame->BarMarks(aSeries))
                if (mark->visible())
                    shown << mark->text();
            return shown;
        };
        QCOMPARE(texts(peak), (QStringList{"100", "120"}));
        QCOMPARE(texts(stamina), (QStringList{"90", "80"}));
        QCOMPARE(LegendNames(FFrame->BarLegend()), (QStringList{"Peak output", "Stamina"}));
        // Unchecked: the bars and their numbers go at once; the others stay.
        FFrame->BarLegend()->Box(0)->click();
        QVERIFY(!peak->visible());
        QVERIFY(texts(peak).isEmpty());
        QCOMPARE(texts(stamina), (QStringList{"90", "80"}));
        // Another athlete's bars keep the series off with its numbers.
        FFrame->signalFocusedTransponder(kBen);
        QCOMPARE(FFrame->BarMarks(peak).size(), 1);
        QVERIFY(texts(peak).isEmpty());
        QCOMPARE(texts(stamina), QStringList{"60"});
        FFrame->BarLegend()->Box(0)->click();
        QCOMPARE(texts(peak), QStringList{"70"});
    }

    // The points tab shown while the athlete changes: its legend is as wide
    // as its widest name at once.
    void pointsLegendFitsItsNamesAfterAnAthleteChange()
    {
        F.SetValues(0, 0, 0, 100, 90);
        F.SetValues(0, 0, 1, 70, 80);
        F.SetValues(0, 1, 1, 75, 85);
        F.SetValues(1, 0, 1, 95, 105);
        FFrame->show();
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
        Load(20001, kBen, 95);
        FFrame->Pages()->setCurrentIndex(1);
        QCOMPARE(FFrame->TransponderBox()->IntValue(), kAnna);
        FFrame->btnNextTPClick();
        QCOMPARE(FFrame->TransponderBox()->IntValue(), kBen);
        TnukMIPChart *points = FFrame->PointsChart();
        QCOMPARE(LegendNames(points->Legend()), PointTitles());
        QCOMPARE(PointTitles(),
                 (QStringList{"1 Rondo / Part 1", "2 Rondo / Part 2", "3 Match / First half"}));
        const QString fits = LegendFitsItsNames(points);
        QVERIFY2(fits.isEmpty(), qPrintable(fits));
    }

    void optionsMoveTheBands()
    {
        TnukMIPOptions *o = TabletConfig()->MIPOptions();
        o->SetGradientGraphMinStamina(55);
        o->SetGradientGraphMaxStamina(125);
        o->SetGradientGraphMinPeakoutput(65);
        FFrame->AfterConfigChanged();
        QCOMPARE(FFrame->StaminaBarBand()->bottomRight->coords().y(), 55.0);
        QCOMPARE(FFrame->StaminaBarBand()->topLeft->coords().y(), 125.0);
        QCOMPARE(FFrame->PointsChart()->StaminaBand()->bottomRight->coords().y(), 55.0);
        QCOMPARE(FFrame->PointsChart()->PeakBand()->topLeft->coords().x(), 65.0);
    }

    void requestRunsUntilAnAthleteIsThere()
    {
        // No usable values: the box stays empty and the request goes on.
        FFrame->signalModuleSelect(nullptr);
        F.WaitForParts();
        const int before = F.Server->requestCount(QStringLiteral("GetExerciseInfo"));
        FFrame->WebInterfaceSignalChanged(nullptr, witExerciseInfo, 0);
        QCOMPARE(FFrame->TransponderBox()->count(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(
            F.Server->requestCount(QStringLiteral("GetExerciseInfo")) > before + 1, kWait);
    }
};

NUK_TEST_MAIN(tst_modMIPAthlete)
#include "tst_modMIPAthlete.moc"
