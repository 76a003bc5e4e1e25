// The time graph against the fake tracking server on loopback, through the
// real data manager: the athlete box, samples and events on the chart, the
// pick-and-drag of an event and the time stamp it sends, zoom and its undo
// and what resets it, the chart without samples, times near the largest int,
// and the heart-rate bands.

#include "modTimeGraph.h"
#include "nukFakeServerSelection.h"
#include "nukFakeTrackingServer.h"
#include "nukPageTestEnvironment.h"
#include "nukPlayers.h"
#include "nukTabletConfig.h"
#include "nukZones.h"

#include <QCheckBox>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded
const QString kMarkerGUID = QStringLiteral("0B6F9D2A-1C3E-4F50-8A7B-9C0D1E2F3A4B");
// Ten minutes of samples at 1 s; the sample events lie inside.
const int kSamples = 601;

void SendMouse(QWidget *aWidget, QEvent::Type aType, QPoint aPos)
{
    const Qt::MouseButtons buttons
        = aType == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(aType, aPos, aWidget->mapToGlobal(aPos), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(aWidget, &event);
}

// A drag on a widget from one point to another, with moves in between.
void Drag(QWidget *aWidget, QPoint aFrom, QPoint aTo)
{
    SendMouse(aWidget, QEvent::MouseButtonPress, aFrom);
    for (int i = 1; i <= 4; ++i)
        SendMouse(aWidget, QEvent::MouseMove, aFrom + (aTo - aFrom) * i / 4);
    SendMouse(aWidget, QEvent::MouseButtonRelease, aTo);
}

} // namespace

class tst_modTimeGraph : public QObject
{
    Q_OBJECT

private:
    TnukPageTestEnvironment FEnv;
    TnukFakeModuleManager &FManager = FEnv.Manager;
    TnukFakeTrackingServer *FServer = nullptr;
    QPointer<TmodTimeGraphFrame> FFrame;

    static void LongSamples(nuksim::TSimState &s)
    {
        for (auto &[tpid, series] : s.samples) {
            series.data.clear();
            for (int t = 0; t < kSamples; ++t)
                series.data.push_back(
                    {qint64(t) * 1000, 2.0 + (t % 7), t % 10 == 3 ? 0.0 : 120.0 + (t % 40)});
        }
    }
    QCustomPlot *Chart() const { return FFrame->Chart(); }
    // The chart shows the focused athlete's whole recording.
    void ShowAthlete(int aTPid)
    {
        FManager.Focused = aTPid;
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->TransponderBox()->count(), 3, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->SpeedSeries()->dataCount(), kSamples, kWait);
        Chart()->replot();
    }
    QPoint MarkerPixel(int aGroup, int anIndex) const
    {
        const double x = FFrame->EventMarks()->X(aGroup, anIndex);
        return QPoint(int(std::lround(Chart()->xAxis->coordToPixel(x))),
                      Chart()->axisRect()->center().y());
    }
    void Click(QPoint aPress, QPoint aRelease)
    {
        SendMouse(Chart(), QEvent::MouseButtonPress, aPress);
        SendMouse(Chart(), QEvent::MouseButtonRelease, aRelease);
    }
    void PickMarker()
    {
        // The last test's events are drawn until this test's reply replaces
        // them, and that may move the marker: the tap goes where the marker
        // is drawn, again if it moved away under the first one (a tap that
        // picks nothing only ends the pick).
        const auto tapMarker = [this] {
            if (FFrame->EventMarks()->Count(TmodTimeGraphFrame::serMarkers) == 0)
                return false;
            Chart()->replot();
            const QPoint p = MarkerPixel(TmodTimeGraphFrame::serMarkers, 0);
            Click(p, p);
            return FFrame->InDrag();
        };
        QTRY_VERIFY_WITH_TIMEOUT(tapMarker(), kWait);
        QVERIFY(FFrame->DragButton()->isVisible());
        // Held with braces, sent without.
        QCOMPARE(FFrame->SelectedEventGUID(), QLatin1Char('{') + kMarkerGUID + QLatin1Char('}'));
    }
    // Zooms into the middle of the chart by a drag to the right; the value
    // axes then no longer show their fixed ranges.
    void ZoomIn()
    {
        const QRect area = Chart()->axisRect()->rect();
        Drag(Chart(), area.topLeft() + QPoint(area.width() / 4, 20),
             area.topLeft() + QPoint(area.width() * 3 / 4, area.height() / 2));
        QVERIFY(FFrame->Zoom()->IsZoomed());
        QVERIFY(Chart()->yAxis->range() != QCPRange(0, 36));
        QVERIFY(Chart()->yAxis2->range() != QCPRange(30, 110));
        QVERIFY(Chart()->xAxis->range().upper < nukChart::MSToDays((kSamples - 1) * 1000));
    }
    // What the main window does when another server is chosen in its box.
    static void SwitchServer(int aPort)
    {
        TnukTabletConfig *config = TabletConfig();
        config->SetSelectedServer(config->AddAvailableServer(
            QStringLiteral("other"), QStringLiteral("127.0.0.1"), aPort, false, QString()));
        DataManager->DoSystemStateReset();
        DataManager->DoPing();
    }
    bool TimeAxisLabelled() const
    {
        return Chart()->xAxis->tickLabels() && Chart()->xAxis->ticks();
    }
    QByteArray ExpectedTimestampBody(int aMS) const
    {
        return "{\"SetEventTimestamp\":{\"GUID\":\"" + kMarkerGUID.toLatin1()
               + "\", \"TimestampMS\":\"" + QByteArray::number(aMS) + "\"} }";
    }
    // Drags the button of a picked event by aDx pixels; gives the time sent.
    int DragButtonBy(int aDx)
    {
        QPushButton *button = FFrame->DragButton();
        const QPoint from(button->width() / 2, button->height() / 2);
        SendMouse(button, QEvent::MouseButtonPress, from);
        SendMouse(button, QEvent::MouseMove, from + QPoint(aDx / 2, 0));
        // The button follows the pointer, so the release lands on its middle.
        SendMouse(button, QEvent::MouseMove, from + QPoint(aDx - aDx / 2, 0));
        const int chartX = button->mapTo(Chart(), from).x();
        SendMouse(button, QEvent::MouseButtonRelease, from);
        return nukChart::DaysToMS(Chart()->xAxis->pixelToCoord(chartX));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(FEnv.Start(LongSamples));
        FServer = FEnv.Server.get();
        // Players and zones arrive once the server answers.
        QTRY_VERIFY_WITH_TIMEOUT(DataManager->GetPlayers()->Count() == 3, kWait);
        QTRY_VERIFY_WITH_TIMEOUT(TabletConfig()->SettingsReceived(), kWait);
    }
    void cleanupTestCase() { FEnv.Stop(); }
    void init()
    {
        FManager.Selected.clear();
        FManager.Focused = 0;
        FServer->loadSample();
        FServer->withState(LongSamples);
        FServer->clearRequests();
        TabletConfig()->SetShowHeartbeatZones(false);
        FFrame = CreateModuleFrame<TmodTimeGraphFrame>(nullptr, nullptr);
        FFrame->resize(1200, 700);
    }
    void cleanup()
    {
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
        if (TabletConfig()->AvailableServers().size() != 1) {
            // Back to the sample server after a test switched away.
            SelectOnlyLoopbackServer(FServer->port());
            DataManager->DoSystemStateReset();
            DataManager->DoPing();
            QTRY_VERIFY_WITH_TIMEOUT(DataManager->GetPlayers()->Count() == 3, kWait);
            QTRY_VERIFY_WITH_TIMEOUT(TabletConfig()->SettingsReceived(), kWait);
        }
    }

    void athleteBox_data()
    {
        QTest::addColumn<QList<int>>("selected");
        QTest::addColumn<int>("focused");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<int>("chosen");
        const QStringList all{QStringLiteral("Anna Berg"), QStringLiteral("Ben Cole"),
                              QStringLiteral("Cem Demir")};
        QTest::newRow("no selection: every active athlete") << QList<int>{} << 102 << all << 102;
        QTest::newRow("selection: only the selected")
            << QList<int>{103, 101} << 103
            << QStringList{QStringLiteral("Anna Berg"), QStringLiteral("Cem Demir")} << 103;
        QTest::newRow("focused not listed: the first") << QList<int>{} << 999 << all << 101;
        QTest::newRow("focused not selected: the first")
            << QList<int>{102, 103} << 101
            << QStringList{QStringLiteral("Ben Cole"), QStringLiteral("Cem Demir")} << 102;
    }
    void athleteBox()
    {
        QFETCH(QList<int>, selected);
        QFETCH(int, focused);
        QFETCH(QStringList, items);
        QFETCH(int, chosen);
        FManager.Selected = selected;
        FManager.Focused = focused;
        FFrame->signalModuleSelect(nullptr);
        QStringList shown;
        for (int i = 0; i < FFrame->TransponderBox()->count(); ++i)
            shown << FFrame->TransponderBox()->itemText(i);
        QCOMPARE(shown, items);
        QCOMPARE(FFrame->TransponderBox()->IntValue(), chosen);
        QCOMPARE(DataManager->GetSpeedAndHeartbeatInfo()->TransponderID(), chosen);
        // The samples of that athlete are fetched and drawn.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->SpeedSeries()->dataCount(), kSamples, kWait);
        // Requests run side by side, so the one for the focused athlete may
        // arrive after it; what is drawn is the chosen athlete's.
        bool asked = false;
        for (const QByteArray &body : FServer->bodies(QStringLiteral("GetSpeedAndHeartbeat")))
            asked = asked || body.contains("\"tpid\":\"" + QByteArray::number(chosen) + "\"");
        QVERIFY(asked);
    }

    void samplesAndEventsOnTheChart()
    {
        FServer->withState([](nuksim::TSimState &s) {
            // At the first and the last sample: not drawn; of no known type:
            // not drawn either.
            s.events.push_back({QStringLiteral("Marker"), QStringLiteral("At first"),
                                QStringLiteral("11111111-0000-0000-0000-000000000001"), 3, 0, 0,
                                1});
            s.events.push_back({QStringLiteral("Marker"), QStringLiteral("At last"),
                                QStringLiteral("11111111-0000-0000-0000-000000000002"), 4,
                                (kSamples - 1) * 1000, 0, 1});
            s.events.push_back({QStringLiteral("Other"), QStringLiteral("Unknown"),
                                QStringLiteral("11111111-0000-0000-0000-000000000003"), 5, 500000,
                                0, 1});
            s.events.push_back({QStringLiteral("ExerciseEnd"), QStringLiteral("Rondo end"),
                                QStringLiteral("11111111-0000-0000-0000-000000000004"), 6, 400000,
                                0, 1});
        });
        DataManager->DoGetEvents();
        QTRY_COMPARE_WITH_TIMEOUT(DataManager->GetEventInfo()->DataCount(), 6, kWait);
        ShowAthlete(102);
        // Speed in km/h; heart rate in per cent of the athlete's maximum (191),
        // samples without heart rate leave no point.
        const auto speed = FFrame->SpeedSeries()->data();
        QCOMPARE(speed->at(5)->key, nukChart::MSToDays(5000));
        QCOMPARE(speed->at(5)->value, (2.0 + 5) * 3.6);
        const auto heart = FFrame->HeartbeatSeries()->data();
        QCOMPARE(heart->size(), kSamples - (kSamples + 6) / 10);
        QCOMPARE(heart->at(0)->value, 120.0 * 100 / 191);
        TnukEventMarks *marks = FFrame->EventMarks();
        QCOMPARE(marks->Count(TmodTimeGraphFrame::serMarkers), 1);
        QCOMPARE(marks->Label(TmodTimeGraphFrame::serMarkers, 0), QStringLiteral("Goal"));
        QCOMPARE(marks->Count(TmodTimeGraphFrame::serExerciseStart), 1);
        QCOMPARE(marks->X(TmodTimeGraphFrame::serExerciseStart, 0), nukChart::MSToDays(60000));
        QCOMPARE(marks->Count(TmodTimeGraphFrame::serExerciseStop), 1);
        // The time axis spans the samples.
        QCOMPARE(Chart()->xAxis->range().lower, 0.0);
        QCOMPARE(Chart()->xAxis->range().upper, nukChart::MSToDays((kSamples - 1) * 1000));
    }

    void heartRateScale_data()
    {
        QTest::addColumn<int>("maxHB");
        QTest::addColumn<double>("scale");
        QTest::newRow("own maximum") << 180 << 180.0;
        QTest::newRow("31 counts") << 31 << 31.0;
        QTest::newRow("30 is not set: 200") << 30 << 200.0;
        QTest::newRow("none: 200") << 0 << 200.0;
    }
    void heartRateScale()
    {
        QFETCH(int, maxHB);
        QFETCH(double, scale);
        ShowAthlete(101);
        DataManager->GetPlayers()->PlayerByTPid(101)->SetMaxHB(maxHB);
        TnukSpeedAndHeartbeatInfo info;
        info.SetTransponderID(101);
        info.DataAdd(1000, 1, 150);
        info.DataAdd(2000, 1, 0);
        info.DataAdd(3000, 1, 100);
        FFrame->PlotSpeedAndHeartbeat(info, false);
        const auto heart = FFrame->HeartbeatSeries()->data();
        QCOMPARE(heart->size(), 2);
        QCOMPARE(heart->at(0)->value, 150 * 100 / scale);
        QCOMPARE(heart->at(1)->value, 100 * 100 / scale);
        DataManager->GetPlayers()->PlayerByTPid(101)->SetMaxHB(190);
    }

    void lateReplyForAnotherAthleteIsNotDrawn()
    {
        ShowAthlete(101);
        TnukSpeedAndHeartbeatInfo info;
        info.SetTransponderID(102);
        info.DataAdd(1000, 1, 150);
        FFrame->PlotSpeedAndHeartbeat(info, true);
        QCOMPARE(FFrame->SpeedSeries()->dataCount(), kSamples);
        QCOMPARE(FFrame->UnzoomedData().DataCount(), kSamples);
    }

    void clickTolerance_data()
    {
        QTest::addColumn<QPoint>("offset");
        QTest::addColumn<bool>("picks");
        QTest::newRow("2 px both ways") << QPoint(2, 2) << true;
        QTest::newRow("-2 px both ways") << QPoint(-2, -2) << true;
        QTest::newRow("3 px across") << QPoint(3, 0) << false;
        QTest::newRow("3 px down") << QPoint(0, 3) << false;
    }
    void clickTolerance()
    {
        QFETCH(QPoint, offset);
        QFETCH(bool, picks);
        ShowAthlete(101);
        const QPoint p = MarkerPixel(TmodTimeGraphFrame::serMarkers, 0);
        Click(p, p + offset);
        QCOMPARE(FFrame->InDrag(), picks);
        QCOMPARE(FFrame->DragButton()->isVisible(), picks);
        QCOMPARE(FFrame->EventMarks()->TipVisible(), picks);
        if (picks)
            QCOMPARE(FFrame->EventMarks()->TipText(), QStringLiteral("Goal"));
    }

    void nearestEventPoint_data()
    {
        QTest::addColumn<int>("markerMS");
        QTest::addColumn<int>("group");
        QTest::newRow("marker before start at the same place") << 60000 << 0;
        QTest::newRow("start nearer") << 61000 << 1;
    }
    void nearestEventPoint()
    {
        QFETCH(int, markerMS);
        QFETCH(int, group);
        ShowAthlete(101);
        TnukEventMarks *marks = FFrame->EventMarks();
        marks->Clear();
        marks->Add(TmodTimeGraphFrame::serExerciseStop, nukChart::MSToDays(60000), 18, "stop");
        marks->Add(TmodTimeGraphFrame::serExerciseStart, nukChart::MSToDays(60000), 18, "start");
        marks->Add(TmodTimeGraphFrame::serMarkers, nukChart::MSToDays(markerMS), 18, "m0");
        marks->Add(TmodTimeGraphFrame::serMarkers, nukChart::MSToDays(markerMS), 18, "m1");
        const int px = int(std::lround(Chart()->xAxis->coordToPixel(nukChart::MSToDays(60000))));
        int series = -1, index = -1;
        QVERIFY(FFrame->FindEventPoint(px, series, index));
        QCOMPARE(series, group);
        QCOMPARE(index, 0);
        // Further than ten pixels: nothing.
        QVERIFY(!FFrame->FindEventPoint(px + 40, series, index));
    }

    void dragSendsTheNewTimestamp_data()
    {
        QTest::addColumn<bool>("zoomed");
        QTest::newRow("whole recording") << false;
        QTest::newRow("zoomed") << true;
    }
    void dragSendsTheNewTimestamp()
    {
        QFETCH(bool, zoomed);
        ShowAthlete(101);
        if (zoomed) {
            const QRect area = Chart()->axisRect()->rect();
            FFrame->Zoom()->ZoomRect(QRect(area.left() + area.width() / 4, area.top() + 10,
                                           area.width() / 2, area.height() - 20));
            QVERIFY(FFrame->Zoom()->IsZoomed());
            QTRY_VERIFY_WITH_TIMEOUT(
                FFrame->SpeedSeries()->dataCount() < kSamples
                    && FFrame->EventMarks()->Count(TmodTimeGraphFrame::serMarkers) == 1,
                kWait);
            Chart()->replot();
        }
        PickMarker();
        const int sent = DragButtonBy(60);
        QVERIFY(sent > 300000);
        QVERIFY(!FFrame->DragButton()->isVisible());
        QVERIFY(!FFrame->InDrag());
        QTRY_COMPARE_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("SetEventTimestamp")), 1,
                                  kWait);
        QCOMPARE(FServer->lastBody(QStringLiteral("SetEventTimestamp")),
                 ExpectedTimestampBody(sent));
        const qint64 onServer = FServer->withState(
            [](nuksim::TSimState &s) { return s.eventByGuid(kMarkerGUID)->beginMS; });
        QCOMPARE(onServer, qint64(sent));
    }

    void pressWithoutMoveEndsThePickAndSendsNothing()
    {
        ShowAthlete(101);
        PickMarker();
        QPushButton *button = FFrame->DragButton();
        const QPoint mid(button->width() / 2, button->height() / 2);
        SendMouse(button, QEvent::MouseButtonPress, mid);
        SendMouse(button, QEvent::MouseButtonRelease, mid);
        QVERIFY(!button->isVisible());
        QVERIFY(!FFrame->InDrag());
        DataManager->DoGetEvents();
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("GetEvents")) > 0, kWait);
        QCOMPARE(FServer->requestCount(QStringLiteral("SetEventTimestamp")), 0);
    }

    void clickThatPicksNothingEndsThePick()
    {
        ShowAthlete(101);
        PickMarker();
        // Far from every event.
        const QPoint empty(Chart()->axisRect()->left() + 5, Chart()->axisRect()->center().y());
        Click(empty, empty);
        QVERIFY(!FFrame->InDrag());
        QVERIFY(!FFrame->DragButton()->isVisible());
        QVERIFY(FFrame->SelectedEventGUID().isEmpty());
        // Samples are drawn again.
        TnukSpeedAndHeartbeatInfo info;
        info.SetTransponderID(101);
        info.DataAdd(1000, 1, 150);
        FFrame->PlotSpeedAndHeartbeat(info, false);
        QCOMPARE(FFrame->SpeedSeries()->dataCount(), 1);
    }

    void noSamplesDrawnWhileAnEventIsPicked()
    {
        ShowAthlete(101);
        PickMarker();
        TnukSpeedAndHeartbeatInfo info;
        info.SetTransponderID(101);
        info.DataAdd(1000, 1, 150);
        FFrame->PlotSpeedAndHeartbeat(info, true);
        QCOMPARE(FFrame->SpeedSeries()->dataCount(), kSamples);
        // Also after a change of athlete: the box changes, the chart is
        // emptied, but the reply of the new athlete is not drawn.
        FFrame->btnNextTPClick();
        QCOMPARE(FFrame->TransponderBox()->IntValue(), 102);
        info.SetTransponderID(102);
        FFrame->PlotSpeedAndHeartbeat(info, true);
        QCOMPARE(FFrame->SpeedSeries()->dataCount(), 0);
        QVERIFY(FFrame->InDrag());
    }

    void zoomFetchesItsRangeAndUndoRedrawsTheKeptData()
    {
        ShowAthlete(101);
        const QRect area = Chart()->axisRect()->rect();
        // Smaller than eight pixels: no zoom.
        const QPoint from(area.left() + area.width() / 4, area.top() + 20);
        Drag(Chart(), from, from + QPoint(7, 100));
        QVERIFY(!FFrame->Zoom()->IsZoomed());
        FServer->clearRequests();
        Drag(Chart(), from, from + QPoint(area.width() / 2, area.height() / 2));
        QVERIFY(FFrame->Zoom()->IsZoomed());
        const QCPRange range = Chart()->xAxis->range();
        const int begin = nukChart::DaysToMS(range.lower);
        const int end = nukChart::DaysToMS(range.upper);
        QVERIFY(begin > 0 && end < (kSamples - 1) * 1000);
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("GetSpeedAndHeartbeat")) > 0,
                                 kWait);
        QVERIFY(FServer->bodies(QStringLiteral("GetSpeedAndHeartbeat"))
                    .first()
                    .contains("\"BeginTimeMS\":\"" + QByteArray::number(begin)
                              + "\",\"EndTimeMS\":\"" + QByteArray::number(end) + "\""));
        // The reply of the range is drawn; the kept data stays whole.
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->SpeedSeries()->dataCount() < kSamples, kWait);
        QCOMPARE(FFrame->UnzoomedData().DataCount(), kSamples);
        QCOMPARE(Chart()->xAxis->range().lower, range.lower);

        // Dragged leftwards: back to the whole recording at once.
        Drag(Chart(), from + QPoint(200, 0), from + QPoint(0, 100));
        QVERIFY(!FFrame->Zoom()->IsZoomed());
        QCOMPARE(FFrame->SpeedSeries()->dataCount(), kSamples);
        QCOMPARE(Chart()->yAxis->range(), QCPRange(0, 36));
        QCOMPARE(DataManager->GetSpeedAndHeartbeatInfo()->BeginTimeMS(), 0);
        QCOMPARE(DataManager->GetSpeedAndHeartbeatInfo()->EndTimeMS(), 0);
    }

    // Not zoomed after selecting the page, after each change of athlete, after
    // a server switch and after a drag to the left: the value axes show their
    // fixed ranges again and the time axis the whole recording, which is what
    // the samples request asks for.
    void zoomResetRestoresTheAxes_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("selecting the page") << "select";
        QTest::newRow("Next") << "next";
        QTest::newRow("overview double click") << "overview";
        QTest::newRow("server switch") << "server";
        QTest::newRow("drag to the left") << "left";
    }
    void zoomResetRestoresTheAxes()
    {
        QFETCH(QString, trigger);
        ShowAthlete(101);
        ZoomIn();
        TnukFakeTrackingServer other;
        if (trigger == QLatin1String("select")) {
            FFrame->signalModuleUnselect(nullptr);
            FFrame->signalModuleSelect(nullptr);
        } else if (trigger == QLatin1String("next")) {
            FFrame->NextButton()->click();
            QCOMPARE(FFrame->TransponderBox()->IntValue(), 102);
        } else if (trigger == QLatin1String("overview")) {
            // The overview focuses the athlete and shows this page.
            FManager.Focused = 103;
            FFrame->signalModuleUnselect(nullptr);
            FFrame->signalModuleSelect(nullptr);
            QCOMPARE(FFrame->TransponderBox()->IntValue(), 103);
        } else if (trigger == QLatin1String("server")) {
            QVERIFY(other.isRunning());
            other.loadSample();
            other.withState(LongSamples);
            SwitchServer(other.port());
        } else {
            const QRect area = Chart()->axisRect()->rect();
            const QPoint from = area.center() + QPoint(150, 0);
            Drag(Chart(), from, from - QPoint(300, 100));
        }
        QVERIFY(!FFrame->Zoom()->IsZoomed());
        QCOMPARE(Chart()->yAxis->range(), QCPRange(0, 36));
        QCOMPARE(Chart()->yAxis2->range(), QCPRange(30, 110));
        QCOMPARE(DataManager->GetSpeedAndHeartbeatInfo()->BeginTimeMS(), 0);
        QCOMPARE(DataManager->GetSpeedAndHeartbeatInfo()->EndTimeMS(), 0);
        const QCPRange whole(0, nukChart::MSToDays((kSamples - 1) * 1000));
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->SpeedSeries()->dataCount(), kSamples, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(Chart()->xAxis->range(), whole, kWait);
        // And a zoom works again from there.
        ZoomIn();
    }

    // Without samples the chart has its fixed value axes and a time axis
    // without labels: no hours of an axis the chart library made up, and
    // none of the server chosen before.
    void emptyChartWithoutSamples()
    {
        QVERIFY(!TimeAxisLabelled());
        QCOMPARE(Chart()->yAxis->range(), QCPRange(0, 36));
        QCOMPARE(Chart()->yAxis2->range(), QCPRange(30, 110));
        QVERIFY(Chart()->xAxis->range().upper <= nukChart::MSToDays(1000));

        ShowAthlete(101);
        QVERIFY(TimeAxisLabelled());
        // A picked event belongs to the server chosen before: the pick ends.
        PickMarker();
        TnukFakeTrackingServer other;
        QVERIFY(other.isRunning());
        other.loadSample();
        other.withState([](nuksim::TSimState &s) { s.samples.clear(); });
        SwitchServer(other.port());
        QVERIFY(!FFrame->InDrag());
        QVERIFY(!FFrame->DragButton()->isVisible());
        QCOMPARE(FFrame->SpeedSeries()->dataCount(), 0);
        QVERIFY(!TimeAxisLabelled());
        QVERIFY(Chart()->xAxis->range().upper <= nukChart::MSToDays(1000));
        // The new server's answer holds no samples: still the empty chart.
        QTRY_VERIFY_WITH_TIMEOUT(other.requestCount(QStringLiteral("GetSpeedAndHeartbeat")) > 0,
                                 kWait);
        QTest::qWait(300);
        QCOMPARE(FFrame->SpeedSeries()->dataCount(), 0);
        QVERIFY(!TimeAxisLabelled());
        QCOMPARE(Chart()->yAxis->range(), QCPRange(0, 36));
    }

    // Sample times near the largest int: the time axis spans them (a second
    // at least past the first), the sum never wraps.
    void timesNearTheLargestInt_data()
    {
        QTest::addColumn<QList<qint64>>("times");
        QTest::newRow("one sample") << QList<qint64>{2147483000};
        QTest::newRow("the last at the largest int")
            << QList<qint64>{2147482900, 2147483000, 2147483647};
    }
    void timesNearTheLargestInt()
    {
        QFETCH(QList<qint64>, times);
        FServer->withState([&times](nuksim::TSimState &s) {
            s.samples[101].data.clear();
            for (const qint64 t : times)
                s.samples[101].data.push_back({t, 3.0, 120});
        });
        FManager.Focused = 101;
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->SpeedSeries()->dataCount(), int(times.size()), kWait);
        const QCPRange range = Chart()->xAxis->range();
        QCOMPARE(range.lower, nukChart::MSToDays(double(times.front())));
        QCOMPARE(range.upper, nukChart::MSToDays(double(times.front() + 1000)));
        QVERIFY(TimeAxisLabelled());
    }

    void zoomHistorySteps()
    {
        ShowAthlete(101);
        TnukChartZoom *zoom = FFrame->Zoom();
        const QRect area = Chart()->axisRect()->rect();
        const QCPRange whole = Chart()->xAxis->range();
        zoom->ZoomRect(area.adjusted(100, 10, -100, -10));
        const QCPRange first = Chart()->xAxis->range();
        zoom->ZoomRect(area.adjusted(200, 10, -200, -10));
        QCOMPARE(zoom->HistoryDepth(), 2);
        zoom->Undo();
        QCOMPARE(Chart()->xAxis->range(), first);
        QVERIFY(zoom->IsZoomed());
        zoom->Undo();
        QVERIFY(!zoom->IsZoomed());
        QCOMPARE(Chart()->xAxis->range(), whole);
    }

    void heartZoneBands()
    {
        ShowAthlete(101);
        const TnukZones *zones = TabletConfig()->HeartZones();
        int visible = 0;
        for (int i = 0; i < zones->Count(); ++i)
            visible += zones->GetZone(i)->Visible() ? 1 : 0;
        QVERIFY(visible > 0 && visible < zones->Count());
        FFrame->HeartbeatZonesSwitch()->setChecked(true);
        QVERIFY(TabletConfig()->ShowHeartbeatZones());
        QCOMPARE(FFrame->HeartZoneBandCount(), visible);
        FFrame->HeartbeatZonesSwitch()->setChecked(false);
        QCOMPARE(FFrame->HeartZoneBandCount(), 0);

        // Before the configuration arrived: none until it does.
        TabletConfig()->SetSettingsReceived(false);
        FFrame->HeartbeatZonesSwitch()->setChecked(true);
        QCOMPARE(FFrame->HeartZoneBandCount(), 0);
        TabletConfig()->SetSettingsReceived(true);
        FFrame->WebInterfaceSignalChanged(nullptr, witGetConfig, 0);
        QCOMPARE(FFrame->HeartZoneBandCount(), visible);
    }

    void largeModeDoublesTheFonts()
    {
        const int normal = Chart()->yAxis->labelFont().pointSize();
        FFrame->signalAfterScaling(2.0);
        QCOMPARE(Chart()->yAxis->labelFont().pointSize(), 2 * normal);
        FFrame->signalAfterScaling(0.5);
        QCOMPARE(Chart()->yAxis->labelFont().pointSize(), normal);
    }
};

NUK_TEST_MAIN(tst_modTimeGraph)
#include "tst_modTimeGraph.moc"
