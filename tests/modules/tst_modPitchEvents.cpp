// The pitch-events page against the fake tracking server on loopback: which
// events are drawn where and in which series, the legend's colours, the
// detail panel, "Done" for a selected event and for a new damage point, the
// live vests, a point added while the server is offline, and one the server
// never took sent again.

#include "modPitchEvents.h"

#include "modSystemState.h"
#include "nukHeldEntriesBar.h"
#include "nukPageTestEnvironment.h"
#include "nukPitchChart.h"
#include "nukPitchRepair.h"
#include "nukPositionsInfo.h"
#include "nukTabletConfig.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Upper bound in milliseconds for each QTRY_..._WITH_TIMEOUT wait below; those macros return as
// soon as their condition holds, so the bound only matters when the page or the server is slow.
const int kWait = 20000;

// Builds one event for the fake server's state, with the same type id and part id for every event,
// so the tests tell events apart only by id, name, position in millimetres and the damage,
// repaired and handled flags, given in that order.
nuksim::TSimPitchEvent Event(int anID, const QString &aName, int anXmm, int anYmm, bool aDamage,
                             bool aRepaired, bool aHandled)
{
    nuksim::TSimPitchEvent e;
    e.eventId = anID;
    e.eventTypeId = 1;
    e.eventName = aName;
    e.partId = 10001;
    e.posXmm = anXmm;
    e.posYmm = anYmm;
    e.actualDamage = aDamage;
    e.repaired = aRepaired;
    e.handled = aHandled;
    return e;
}

// Reads the legend rows top to bottom, so one comparison checks both which series exist and the
// order in which they were added.
QStringList LegendTitles(const QListWidget *aLegend)
{
    QStringList titles;
    for (int i = 0; i < aLegend->count(); ++i)
        titles << aLegend->item(i)->text();
    return titles;
}

} // namespace

class tst_modPitchEvents : public QObject
{
    Q_OBJECT

private:
    // Started once in initTestCase and stopped in cleanupTestCase; FServer points into it and
    // stays valid only between those two calls.
    TnukPageTestEnvironment FEnv;
    TnukFakeTrackingServer *FServer = nullptr;
    // A QPointer turns null when the frame is destroyed, so cleanup neither unselects nor deletes
    // a frame that is already gone.
    QPointer<TmodPitchEventsFrame> FFrame;

    // The data manager's event list is the one the page draws from, so a test can change it
    // directly and then call RedrawPitchEvents to see the result.
    static TnukPitchRepairEvents *Events() { return DataManager->GetPitchEvents(); }

    // The page shown with the fake's events read.
    void ShowPage()
    {
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        // The renew button turning enabled is taken as the sign that the read has ended; every
        // test reads series contents right after ShowPage returns.
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->RenewButton()->isEnabled(), kWait);
        // Exposure gives the chart its laid-out size, which the pixel conversions of PixelOf and
        // ValueToPixel depend on.
        QVERIFY(QTest::qWaitForWindowExposed(FFrame));
    }
    // Converts a series point from chart values to widget pixels through both axes, so a simulated
    // tap lands exactly on that point.
    QPointF PixelOf(TnukBubbleSeries *aSeries, int anIndex) const
    {
        const auto &p = aSeries->Point(anIndex);
        return QPointF(FFrame->Chart()->xAxis->coordToPixel(p.X),
                       FFrame->Chart()->yAxis->coordToPixel(p.Y));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A failure here stops the whole test case, since every test needs the running server.
        QVERIFY(FEnv.Start());
        FServer = FEnv.Server.get();
    }
    void cleanupTestCase() { FEnv.Stop(); }
    void init()
    {
        // givenUpDamagePointIsSentAgainWithOneTap turns ping-only on; it is turned off again
        // before every test.
        FServer->setPingOnly(false);
        FServer->loadSample();
        FServer->withState([](nuksim::TSimState &s) {
            // Events 1 and 2 are damaged Divots, 3 is handled without damage and never drawn, 4 is
            // an undamaged, unhandled Tear that is drawn, 5 is a repaired Divot shown only with
            // repaired on, and 6 and 7 carry the names of the page's own series.
            s.pitchEvents = {
                Event(1, QStringLiteral("Divot"), 0, 0, true, false, false),
                Event(2, QStringLiteral("Divot"), -52700, -34000, true, false, false),
                Event(3, QStringLiteral("Tear"), 10000, 10000, false, false, true),
                Event(4, QStringLiteral("Tear"), 20000, 5000, false, false, false),
                Event(5, QStringLiteral("Divot"), 30000, -5000, true, true, false),
                Event(6, QStringLiteral("Positions"), 1000, 1000, true, false, false),
                Event(7, QStringLiteral("Selected"), 2000, 1000, true, false, false),
            };
        });
        // Forgets earlier requests, so each bodies() count below counts only this test's saves.
        FServer->clearRequests();
        // A fresh read of the events for every test.
        Events()->Clear();
        Events()->SetDataReceived(false);
        // A 105 m by 68 m field: 105000 mm gives FieldLengthInM 105, and the halves 52.5 and 34
        // give MinX -52 and MinY -34, as eventsGoToTheirSeries checks.
        DataManager->GetHeatmap()->SetFieldSizeXmm(105000);
        DataManager->GetHeatmap()->SetFieldSizeYmm(68000);
        // New damage points start unrepaired unless a test turns this on, as newDamagePoint does;
        // the resent body in the last test expects "repaired": 0 because of this.
        TabletConfig()->DigitalPitchRepairOptions()->SetNewDamageIsRepaired(false);
        FFrame = CreateModuleFrame<TmodPitchEventsFrame>(nullptr, nullptr);
        // A fixed size keeps the chart's pixel layout the same from one test to the next.
        FFrame->resize(1126, 683);
    }
    void cleanup()
    {
        // Unselects before deleting, matching the select that ShowPage sends.
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
    }

    // Checks which of the seven server events reach which series, where they land on the chart,
    // and how the repaired toggle adds a series.
    void eventsGoToTheirSeries()
    {
        ShowPage();
        // Chart x is the whole metre minus MinX: 0 mm gives 0 - (-52) = 52 and -52700 mm gives -52
        // - (-52) = 0, so the bottom axis runs from 0 to the field length.
        QCOMPARE(FFrame->FieldLengthInM(), 105);
        QCOMPARE(FFrame->MinX(), -52);
        QCOMPARE(FFrame->MinY(), -34);
        QCOMPARE(FFrame->Chart()->BottomAxisRange(), QCPRange(0, 105));
        // Handled without damage is never shown; repaired only on request;
        // events named like the page's own series get event series of their own.
        QCOMPARE(LegendTitles(FFrame->Legend()),
                 QStringList({"Divot", "Tear", "Positions", "Selected"}));
        TnukBubbleSeries *divot = FFrame->EventSeries(QStringLiteral("Divot"));
        QVERIFY(divot);
        // Only events 1 and 2; event 5 is repaired and stays hidden until the toggle is set.
        QCOMPARE(divot->Count(), 2);
        QCOMPARE(divot->Point(0).X, 52.0); // x = 0 mm is the centre
        QCOMPARE(divot->Point(1).X, 0.0);  // -52700 mm is whole metre -52
        QCOMPARE(divot->Point(1).Y, 0.0);
        // Event 4 alone, since event 3 is handled without damage.
        QCOMPARE(FFrame->EventSeries(QStringLiteral("Tear"))->Count(), 1);
        // Events named "Positions" and "Selected" get series of their own, apart from the vest
        // series and the manual-point series, so their points never mix with those.
        QVERIFY(FFrame->EventSeries(QStringLiteral("Positions")) != FFrame->PositionsSeries());
        QVERIFY(FFrame->EventSeries(QStringLiteral("Selected")) != FFrame->ManualSeries());
        // No tap has been made yet.
        QCOMPARE(FFrame->ManualSeries()->Count(), 0);

        // Setting the toggle redraws at once: event 5 now appears in a series of its own, titled
        // with " REPAIRED" after its name.
        FFrame->ShowRepairedToggle()->setChecked(true);
        TnukBubbleSeries *repaired = FFrame->EventSeries(QStringLiteral("Divot REPAIRED"));
        QVERIFY(repaired);
        QCOMPARE(repaired->Count(), 1);
        QCOMPARE(LegendTitles(FFrame->Legend()).size(), 5);
        // The fifth title, after Divot, Tear, Positions and Selected, takes palette entry 4.
        QCOMPARE(repaired->Colour(), ColorToQColor(TmodPitchEventsFrame::kPalette[4]));
    }

    // Colour entries are kept per title across redraws, so a title keeps its colour even while it
    // is absent from the drawing.
    void titlesKeepTheirColours()
    {
        ShowPage();
        // Thirteen titles: the thirteenth starts the palette again.
        Events()->Clear();
        // After Clear the four earlier titles are not drawn but keep their colour entries, so the
        // list grows from 4 to 4 + 13 = 17.
        for (int i = 0; i < 13; ++i) {
            TnukPitchRepairEvent *e = Events()->NewItem(100 + i);
            e->SetEventName(QStringLiteral("Kind %1").arg(i));
            e->SetActualDamage(true);
        }
        FFrame->RedrawPitchEvents();
        const auto &colours = FFrame->SeriesColors();
        QCOMPARE(int(colours.size()), 4 + 13);
        const TmpeSerieColor *thirteenth = colours.back().get();
        QCOMPARE(thirteenth->Title, QStringLiteral("Kind 12"));
        // Index counts every title seen: 4 earlier ones plus Kind 0 to Kind 12 puts Kind 12 at 16,
        // which maps to palette entry 4, while the entry at index 12 maps back to palette entry 0.
        QCOMPARE(thirteenth->Index, 16);
        QCOMPARE(thirteenth->ImageIndex, 4);
        QCOMPARE(thirteenth->Color, TmodPitchEventsFrame::kPalette[4]);
        QCOMPARE(colours[12]->Color, TmodPitchEventsFrame::kPalette[0]);
        QCOMPARE(colours[12]->ImageIndex, 0);

        // "Divot" was absent for a redraw and comes back in its first colour.
        Events()->NewItem(200)->SetEventName(QStringLiteral("Divot"));
        Events()->EventByID(200)->SetActualDamage(true);
        FFrame->RedrawPitchEvents();
        QCOMPARE(FFrame->EventSeries(QStringLiteral("Divot"))->Colour(),
                 ColorToQColor(TmodPitchEventsFrame::kPalette[0]));
        // The returning Divot reuses its stored entry instead of adding an eighteenth.
        QCOMPARE(int(FFrame->SeriesColors().size()), 17);
    }

    void legendRowHidesItsSeries()
    {
        ShowPage();
        TnukBubbleSeries *tear = FFrame->EventSeries(QStringLiteral("Tear"));
        // Row 1 is Tear, since the legend is ordered Divot, Tear, Positions, Selected.
        FFrame->Legend()->setCurrentRow(1);
        // The click acts on the current row: the first hides the series and unchecks the row, the
        // second shows it again.
        FFrame->clbLegendClick();
        QVERIFY(!tear->visible());
        QCOMPARE(FFrame->Legend()->item(1)->checkState(), Qt::Unchecked);
        FFrame->clbLegendClick();
        QVERIFY(tear->visible());
    }

    void doneSavesTheSelectedEventOnce()
    {
        ShowPage();
        TnukBubbleSeries *divot = FFrame->EventSeries(QStringLiteral("Divot"));
        // Taps Divot point 0, event 1 at the centre; the panel shows its id, name and position in
        // metres, with the damage toggle checked and enabled.
        FFrame->chrtPitchEventsClick(PixelOf(divot, 0));
        QCOMPARE(FFrame->EventIDEdit()->text(), QStringLiteral("1"));
        QCOMPARE(FFrame->EventTypeEdit()->text(), QStringLiteral("Divot"));
        QCOMPARE(FFrame->PosXEdit()->text(), QStringLiteral("0"));
        QVERIFY(FFrame->ActualDamageToggle()->isChecked());
        QVERIFY(FFrame->ActualDamageToggle()->isEnabled());
        QCOMPARE(divot->Highlighted(), 0);

        // The toggle writes to the event at once, before Done is pressed.
        FFrame->RepairedToggle()->setChecked(true);
        QVERIFY(Events()->EventByID(1)->Repaired());
        FFrame->btnDoneClick();
        // Event 1 is now repaired, so with repaired hidden the Divot series keeps only event 2.
        QCOMPARE(divot->Count(), 1);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetPitchEvent")).size(), 1,
                                  kWait);
        // Done sends the panel's flags and sets handled to 1; the body is compared byte for byte,
        // spacing included.
        QCOMPARE(FServer->bodies(QStringLiteral("SetPitchEvent")).first(),
                 QByteArray(R"({ "SetPitchEvent": {"eventId": 1, "actualDamage": 1, )"
                            R"("repaired": 1, "handled": 1 }})"));
        // The button shows done only once the server has answered.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitDone),
                                  kWait);
        QVERIFY(Events()->EventByID(1)->Handled());

        // A second "Done" has nothing left to send.
        FFrame->btnDoneClick();
        // With the event saved and nothing selected, Done shows failed at once; the 200 ms wait
        // gives a stray request time to reach the server before the counts.
        QCOMPARE(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed));
        QTest::qWait(200);
        QCOMPARE(FServer->bodies(QStringLiteral("SetPitchEvent")).size(), 1);
        QCOMPARE(FServer->bodies(QStringLiteral("AddPitchEvent")).size(), 0);
    }

    void selectionSurvivesARedraw()
    {
        ShowPage();
        TnukBubbleSeries *divot = FFrame->EventSeries(QStringLiteral("Divot"));
        // Selects event 2 in the corner; turning the toggle on redraws every series, and Done must
        // still send event 2.
        FFrame->chrtPitchEventsClick(PixelOf(divot, 1));
        QCOMPARE(FFrame->EventIDEdit()->text(), QStringLiteral("2"));
        FFrame->ShowRepairedToggle()->setChecked(true);
        FFrame->btnDoneClick();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("SetPitchEvent")).size(), 1,
                                  kWait);
        QVERIFY(
            FServer->bodies(QStringLiteral("SetPitchEvent")).first().contains("\"eventId\": 2"));
    }

    void turningDamageOffHidesRepaired()
    {
        ShowPage();
        // Event 5 is drawn only with repaired shown; tapping it fills the panel with repaired
        // checked.
        FFrame->ShowRepairedToggle()->setChecked(true);
        TnukBubbleSeries *repaired = FFrame->EventSeries(QStringLiteral("Divot REPAIRED"));
        FFrame->chrtPitchEventsClick(PixelOf(repaired, 0));
        QVERIFY(FFrame->RepairedToggle()->isChecked());
        // Turning damage off also clears repaired and hides its toggle, and both flags change on
        // event 5 itself.
        FFrame->ActualDamageToggle()->setChecked(false);
        QVERIFY(!FFrame->RepairedToggle()->isChecked());
        QVERIFY(FFrame->RepairedToggle()->isHidden());
        QVERIFY(!Events()->EventByID(5)->ActualDamage());
        QVERIFY(!Events()->EventByID(5)->Repaired());
    }

    // A tap away from every event starts a manual damage point, which Done adds on the server once
    // and then forgets.
    void newDamagePoint()
    {
        TabletConfig()->DigitalPitchRepairOptions()->SetNewDamageIsRepaired(true);
        ShowPage();
        // Chart values are pitch metres minus MinX and MinY, so (62.4, 28.4) is 10.4 m and -5.6 m
        // on the pitch; the panel rounds them to 10 and -6.
        const QPointF tap = FFrame->Chart()->ValueToPixel(QPointF(52 + 10.4, 34 - 5.6));
        FFrame->chrtPitchEventsClick(tap);
        // The new point shows "Add" as id and "Manual" as type, sits in the manual series, and has
        // repaired checked because the option was set above.
        QCOMPARE(FFrame->EventIDEdit()->text(), QStringLiteral("Add"));
        QCOMPARE(FFrame->EventTypeEdit()->text(), QStringLiteral("Manual"));
        QCOMPARE(FFrame->PosXEdit()->text(), QStringLiteral("10"));
        QCOMPARE(FFrame->PosYEdit()->text(), QStringLiteral("-6"));
        QCOMPARE(FFrame->ManualSeries()->Count(), 1);
        QVERIFY(FFrame->ActualDamageToggle()->isChecked());
        QVERIFY(FFrame->RepairedToggle()->isChecked());
        QVERIFY(FFrame->RepairedToggle()->isVisibleTo(FFrame));

        FFrame->btnDoneClick();
        // Done empties the manual series at once, before the server answers.
        QCOMPARE(FFrame->ManualSeries()->Count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("AddPitchEvent")).size(), 1,
                                  kWait);
        // Positions are sent in millimetres from the rounded metres, 10 to 10000 and -6 to -6000,
        // not from the 10.4 and -5.6 of the tap.
        QCOMPARE(FServer->bodies(QStringLiteral("AddPitchEvent")).first(),
                 QByteArray(R"({ "AddPitchEvent" : { "eventName": "Manual", "positionX": 10000, )"
                            R"("positionY": -6000,  "actualDamage": 1, "repaired": 1, )"
                            R"("handled": 1 }})"));
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitDone),
                                  kWait);
        // A second Done after the answer adds nothing; the short wait lets a stray request arrive
        // before counting.
        FFrame->btnDoneClick();
        QTest::qWait(200);
        QCOMPARE(FServer->bodies(QStringLiteral("AddPitchEvent")).size(), 1);
    }

    void tapOnTheManualPointRemovesIt()
    {
        ShowPage();
        // A spot away from every event.
        const QPointF tap = FFrame->Chart()->ValueToPixel(QPointF(70, 50));
        FFrame->chrtPitchEventsClick(tap);
        QCOMPARE(FFrame->ManualSeries()->Count(), 1);
        // A second tap on the manual point removes it and clears the panel, so Done has nothing to
        // send and shows failed.
        FFrame->chrtPitchEventsClick(tap);
        QCOMPARE(FFrame->ManualSeries()->Count(), 0);
        QCOMPARE(FFrame->EventIDEdit()->text(), QString());
        QCOMPARE(FFrame->EventTypeEdit()->text(), QString());
        QVERIFY(!FFrame->ActualDamageToggle()->isChecked());
        FFrame->btnDoneClick();
        QCOMPARE(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed));
    }

    // The positions series holds only the vests standing within the field, and follows the
    // server's positions as they change.
    void vestsFollowTheirPositions()
    {
        FServer->withState([](nuksim::TSimState &s) {
            s.positions[1].x = 0.00001; // rounds to the centre spot
            s.positions[1].y = 0;
            s.positions[2].x = 99999.999; // off the field
            s.positions[2].y = 99999.999;
        });
        ShowPage();
        // Positions come in by polling, so the count is waited for; vest 2, far off the field, is
        // left out, giving one point.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->PositionsSeries()->Count(), 1, kWait);
        QCOMPARE(FFrame->PositionsSeries()->Point(0).Label, QStringLiteral("1"));
        QCOMPARE(FFrame->PositionsSeries()->Point(0).X, 10.5 + 52);
        FServer->withState([](nuksim::TSimState &s) {
            s.positions[0].x = 99999.999;
            s.positions[0].y = 99999.999;
            s.positions[1].x = 3;
        });
        // The count is 1 both before and after the change, so it is the label wait that makes sure
        // the new positions have been read.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->PositionsSeries()->Count(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->PositionsSeries()->Point(0).Label, QStringLiteral("2"),
                                  kWait);
        // A vest the positions no longer hold (another server, a new data
        // set) leaves the pitch; it does not stand there frozen.
        FServer->withState(
            [](nuksim::TSimState &s) { s.positions.erase(s.positions.begin() + 1); });
        // Erasing an entry shortens the list the client reads, and the series must end empty.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->PositionsSeries()->Count(), 0, kWait);
    }

    void fieldSizeFromThePositions()
    {
        // A zero length in the heatmap makes the page take the field size from the server: 100000
        // mm and 60000 mm give 100 m, MinX -50 and MinY -30.
        DataManager->GetHeatmap()->SetFieldSizeXmm(0);
        FServer->withState([](nuksim::TSimState &s) {
            s.fieldLengthInMM = 100000;
            s.fieldWidthInMM = 60000;
        });
        ShowPage();
        // Events drawn before the positions arrived move with the new size.
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->FieldLengthInM(), 100, kWait);
        QCOMPARE(FFrame->MinX(), -50);
        QCOMPARE(FFrame->MinY(), -30);
        // Event 1 at the centre moves to 0 - (-50) = 50.
        QCOMPARE(FFrame->EventSeries(QStringLiteral("Divot"))->Point(0).X, 50.0);
    }

    void largeModeDoublesTheMarks()
    {
        ShowPage();
        TnukBubbleSeries *divot = FFrame->EventSeries(QStringLiteral("Divot"));
        QVERIFY(divot);
        // The design sizes, read before any scaling.
        const int diamond = divot->PointerSize();
        const int dot = FFrame->PositionsSeries()->PointerSize();
        const int label = FFrame->PositionsSeries()->LabelFont().pixelSize();
        QVERIFY(diamond > 0 && dot > 0 && label > 0);
        // A tap this far beside a diamond misses it at the design size.
        const QPointF beside = PixelOf(divot, 0) + QPointF(diamond * 0.9, 0);
        QCOMPARE(divot->PointAt(beside), -1);

        // As the shell tells the page when large mode goes on.
        FFrame->signalAfterScaling(2.0);
        // Every mark doubles: event series, the manual series, the vest dots and the vest label
        // font.
        QCOMPARE(divot->PointerSize(), 2 * diamond);
        QCOMPARE(FFrame->ManualSeries()->PointerSize(), 2 * diamond);
        QCOMPARE(FFrame->PositionsSeries()->PointerSize(), 2 * dot);
        QCOMPARE(FFrame->PositionsSeries()->LabelFont().pixelSize(), 2 * label);
        // After doubling, the same pixel falls inside the larger diamond and hits point 0.
        QCOMPARE(divot->PointAt(beside), 0);
        // Series made after the switch are drawn at the large size too.
        FFrame->ShowRepairedToggle()->setChecked(true);
        TnukBubbleSeries *repaired = FFrame->EventSeries(QStringLiteral("Divot REPAIRED"));
        QVERIFY(repaired);
        QCOMPARE(repaired->PointerSize(), 2 * diamond);
        QCOMPARE(FFrame->EventSeries(QStringLiteral("Divot"))->PointerSize(), 2 * diamond);

        // The factor applies to the current size, so 0.5 after 2.0 returns each mark and the label
        // font to its design size.
        FFrame->signalAfterScaling(0.5);
        QCOMPARE(FFrame->EventSeries(QStringLiteral("Divot"))->PointerSize(), diamond);
        QCOMPARE(FFrame->PositionsSeries()->PointerSize(), dot);
        QCOMPARE(FFrame->PositionsSeries()->LabelFont().pixelSize(), label);
    }

    void pointAddedOfflineIsSavedWhenTheServerIsBack()
    {
        ShowPage();
        // The port is kept so that the server can start again where the client expects it.
        const int port = FServer->port();
        FServer->stop();
        // Waits until the client counts itself offline, so the save is made while no server
        // answers.
        QTRY_VERIFY_WITH_TIMEOUT(FEnv.Client()->OnlineCounter() <= 0, kWait);
        FFrame->chrtPitchEventsClick(FFrame->Chart()->ValueToPixel(QPointF(20, 20)));
        FFrame->btnDoneClick();
        // The point is held, and the page shows its pending label.
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->PendingLabel()->isVisibleTo(FFrame), kWait);
        // Restarting on the same loopback port brings the client back online, and the held point
        // is sent without another tap.
        QVERIFY(FServer->start(QStringLiteral("127.0.0.1"), port));
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("AddPitchEvent")).size(), 1,
                                  kWait);
        QTRY_VERIFY_WITH_TIMEOUT(!FFrame->PendingLabel()->isVisibleTo(FFrame), kWait);
        QCOMPARE(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitDone));
    }

    // A server that answers pings but drops every save: the damage point is
    // given up on and "Done" shows failed instead of turning for good, also
    // when that comes while another page is shown; the point, with its place
    // and flags, is sent again with one tap.
    void givenUpDamagePointIsSentAgainWithOneTap()
    {
        ShowPage();
        // From here the server answers pings but drops every save.
        FServer->setPingOnly(true);
        FFrame->chrtPitchEventsClick(FFrame->Chart()->ValueToPixel(QPointF(20, 20)));
        // The rounded metres shown in the panel, used below for the held bar's text and the
        // millimetres in the resent body.
        const int x = FFrame->PosXEdit()->text().toInt();
        const int y = FFrame->PosYEdit()->text().toInt();
        FFrame->btnDoneClick();
        // The page is unselected right after Done, so the give-up comes while another page is
        // shown.
        FFrame->signalModuleUnselect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed),
                                  kWait);
        // The extra 300 ms checks that failed stays and does not turn back to waiting.
        QTest::qWait(300);
        QCOMPARE(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitFailed));
        // Selecting the page again shows the bar with the point that was given up on.
        FFrame->signalModuleSelect(nullptr);
        TnukHeldEntriesBar *held = FFrame->HeldEntriesBar();
        QVERIFY(held->isVisibleTo(FFrame));
        QVERIFY2(held->TextLabel()->text().contains(
                     QStringLiteral("Damage point \"Manual\" at %1.0 m, %2.0 m (damaged, handled)")
                         .arg(x)
                         .arg(y)),
                 qPrintable(held->TextLabel()->text()));

        FServer->setPingOnly(false);
        // With ping-only off and old requests cleared, the resent point is the only AddPitchEvent
        // counted.
        FServer->clearRequests();
        held->SendAgainButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(FServer->bodies(QStringLiteral("AddPitchEvent")).size(), 1,
                                  kWait);
        // repaired is 0 because init set new damage unrepaired; handled is 1, as with every Done.
        QVERIFY(FServer->bodies(QStringLiteral("AddPitchEvent"))
                    .first()
                    .contains(QStringLiteral("\"positionX\": %1, \"positionY\": %2,  "
                                             "\"actualDamage\": 1, \"repaired\": 0, "
                                             "\"handled\": 1")
                                  .arg(x * 1000)
                                  .arg(y * 1000)
                                  .toUtf8()));
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->DoneButton()->ImageIndex(), int(TdmGuiUtils::WaitDone),
                                  kWait);
        // Once saved, the point leaves the held bar.
        QVERIFY(!held->isVisibleTo(FFrame));
    }
};

NUK_TEST_MAIN(tst_modPitchEvents)
#include "tst_modPitchEvents.moc"
