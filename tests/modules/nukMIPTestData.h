#pragma once

// What the tests of the two MIP pages share: the fake tracking server with
// the sample installation, MIP values set per part and athlete, the data
// manager on loopback, and the MIP options of the settings.

#include "nukDataSetInfo.h"
#include "nukFakeModuleManager.h"
#include "nukFakeServerSelection.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukMIPChart.h"
#include "nukPlayers.h"
#include "nukSummaryValues.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"

#include <QCheckBox>
#include <QScrollArea>
#include <QtTest>

#include <memory>

namespace nukMIPTest {

inline constexpr int kWait = 20000; // generous: the machine may be loaded
// The sample's athletes.
inline constexpr int kAnna = 101;
inline constexpr int kBen = 102;
inline constexpr int kCem = 103;

// The summary values of the simulator count from the first value after none.
inline void SetMIP(nuksim::TSimPartPlayer &aPlayer, double aPeak, double aStamina)
{
    aPlayer.values[size_t(soeMIPPeakOutput) - 1] = aPeak;
    aPlayer.values[size_t(soeMIPStamina) - 1] = aStamina;
}

// Every athlete of every part without usable values, until a test sets some.
inline void ClearMIP(nuksim::TSimState &s)
{
    for (auto &x : s.exercises)
        for (auto &p : x.parts)
            for (auto &pl : p.players)
                SetMIP(pl, 0, 0);
}

inline void DefaultOptions()
{
    TnukMIPOptions *o = TabletConfig()->MIPOptions();
    o->SetBubbleGraphMinStamina(40);
    o->SetBubbleGraphMaxStamina(150);
    o->SetBubbleGraphMinPeakoutput(40);
    o->SetBubbleGraphMaxPeakOutput(150);
    o->SetGradientGraphMinStamina(70);
    o->SetGradientGraphMaxStamina(130);
    o->SetGradientGraphMinPeakoutput(70);
    o->SetGradientGraphMaxPeakOutput(130);
}

// The names in a chart's legend, top to bottom.
inline QStringList LegendNames(const TnukChartCheckLegend *aLegend)
{
    QStringList names;
    for (int i = 0; i < aLegend->Count(); ++i)
        names << aLegend->Box(i)->text();
    return names;
}

// Empty when the legend beside the chart is wide enough for its widest name
// as it stands, without waiting for a layout pass; else what is wrong.
inline QString LegendFitsItsNames(const TnukMIPChart *aChart)
{
    int widest = 0;
    for (int i = 0; i < aChart->Legend()->Count(); ++i) {
        const QCheckBox *box = aChart->Legend()->Box(i);
        widest = std::max(widest, box->fontMetrics().horizontalAdvance(box->text())
                                      + box->iconSize().width());
    }
    if (widest == 0)
        return QStringLiteral("no names");
    if (aChart->LegendArea()->width() <= widest)
        return QStringLiteral("legend %1 px wide, its widest name %2 px")
            .arg(aChart->LegendArea()->width())
            .arg(widest);
    return QString();
}

// The server, the data manager and the module manager of a test case.
class TFixture
{
public:
    TnukFakeModuleManager Manager;
    std::unique_ptr<TdmGuiUtils> GuiUtils;
    std::unique_ptr<TnukFakeTrackingServer> Server;

    // aChange adapts the sample before the players are read.
    void Start(const std::function<void(nuksim::TSimState &)> &aChange)
    {
        GuiUtils = std::make_unique<TdmGuiUtils>();
        ModuleManager.store(&Manager);
        Server = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(Server->isRunning());
        FChange = aChange;
        Reset();
        SelectOnlyLoopbackServer(Server->port());
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
        DataManager->AskForState();
        QTRY_COMPARE_WITH_TIMEOUT(DataManager->GetPlayers()->Count(), 3, kWait);
    }
    void Stop()
    {
        DataManager.reset();
        Server.reset();
        ModuleManager.store(nullptr);
    }
    // The sample again, adapted, without MIP values; default options.
    void Reset()
    {
        // A reply the last test's page still waits for, or its news still
        // queued, would land in this test's fresh list, and the page would
        // take it as the answer to its own request. Each test's page asks
        // for what it shows when it is selected.
        if (auto *client = dynamic_cast<TnukWebInterfaceClient *>(DataManager.get())) {
            client->AskNotForData();
            QTRY_COMPARE_WITH_TIMEOUT(client->RequestsHeld(), 0, kWait);
            QCoreApplication::processEvents();
        }
        Manager.Selected.clear();
        Manager.Shown.clear();
        Manager.Focused = 0;
        Server->loadSample();
        Server->withState([this](nuksim::TSimState &s) {
            ClearMIP(s);
            if (FChange)
                FChange(s);
        });
        DefaultOptions();
        // The data manager fetches a part's values once; a test's own values
        // come with a fresh list.
        if (DataManager)
            DataManager->GetDataSetInfo()->ExerciseInfoClear();
    }
    void SetValues(int anExercise, int aPart, int aPlayer, double aPeak, double aStamina)
    {
        Server->withState([=](nuksim::TSimState &s) {
            SetMIP(s.exercises[size_t(anExercise)].parts[size_t(aPart)].players[size_t(aPlayer)],
                   aPeak, aStamina);
        });
    }
    // Waits until the data manager holds the server's value of one athlete.
    static void WaitForPeak(int anExercisePartID, int aTPid, double aPeak)
    {
        QTRY_VERIFY_WITH_TIMEOUT(PeakOf(anExercisePartID, aTPid) == aPeak, kWait);
    }
    // Waits until every part of the server arrived with its athletes.
    void WaitForParts()
    {
        int parts = 0;
        Server->withState([&parts](nuksim::TSimState &s) {
            for (const auto &x : s.exercises)
                parts += int(x.parts.size());
        });
        QTRY_COMPARE_WITH_TIMEOUT(ReceivedParts(), parts, kWait);
        // The news of the last part is queued for the page once its values
        // are in; it redraws the page, so it comes before the test goes on.
        QCoreApplication::processEvents();
    }
    static int ReceivedParts()
    {
        int count = 0;
        for (const auto &x : DataManager->GetDataSetInfo()->ExercisesInfo())
            for (const auto &p : x->Parts())
                count += p->DataReceived() > 0 && p->PlayerdataCount() > 0 ? 1 : 0;
        return count;
    }
    static double PeakOf(int anExercisePartID, int aTPid)
    {
        const TnukExercisePartData *part
            = DataManager->GetDataSetInfo()->ExercisePartByID(anExercisePartID);
        const TnukExercisePlayerData *data = part ? part->PlayerDataByTPid(aTPid) : nullptr;
        return data ? data->GetValue(soeMIPPeakOutput) : -1;
    }

private:
    std::function<void(nuksim::TSimState &)> FChange;
};

} // namespace nukMIPTest
