// Old values are marked as old: every page that shows live values marks them
// as not current soon after the tracking server goes away, removes nothing,
// and shows them as current again from the server's first answer. The data
// manager runs with the program's own timings here.

#include "modExerciseInfo.h"
#include "modExerciseInfoModel.h"
#include "modFollowing.h"
#include "modOverview.h"
#include "modPitchEvents.h"
#include "modSystemState.h"
#include "modSystemStateModels.h"
#include "nukBubbleSeries.h"
#include "nukColors.h"
#include "nukPageTestEnvironment.h"
#include "nukStaleVeil.h"

#include <QComboBox>
#include <QPointer>
#include <QTimer>
#include <QtTest>

#include <algorithm>
#include <functional>

namespace {

const int kWait = 30000; // generous: the machine may be loaded

enum TPage { pgOverview, pgExerciseInfo, pgSystemState, pgFollowing, pgPitchEvents };

bool veilShown(const TnukStaleVeil *aVeil)
{
    return aVeil && aVeil->Old() && !aVeil->isHidden();
}

} // namespace

class tst_staleValues : public QObject
{
    Q_OBJECT

private:
    TnukPageTestEnvironment FEnv;
    QPointer<QWidget> FFrame;
    // Whether the page marks its values as old, and how many it shows.
    std::function<bool()> FMarked;
    std::function<int()> FShown;

    TnukFakeTrackingServer &Server() { return *FEnv.Server; }

    void Open(TPage aPage)
    {
        switch (aPage) {
        case pgOverview: {
            auto *f = CreateModuleFrame<TmodOverviewFrame>(nullptr, nullptr);
            FMarked = [f] { return veilShown(f->Veil()); };
            FShown = [f] { return f->Model()->rowCount(); };
            FFrame = f;
            break;
        }
        case pgExerciseInfo: {
            auto *f = CreateModuleFrame<TmodExerciseInfoFrame>(nullptr, nullptr);
            FMarked = [f] { return veilShown(f->Veil()); };
            FShown = [f] { return f->Model()->rowCount() * f->Model()->columnCount(); };
            FFrame = f;
            break;
        }
        case pgSystemState: {
            auto *f = CreateModuleFrame<TmodSystemStateFrame>(nullptr, nullptr);
            // The page is redrawn by the main window's timer, every second.
            auto *timer = new QTimer(f);
            connect(timer, &QTimer::timeout, f, [f] { f->updateModule(); });
            timer->start(1000);
            FMarked = [f] {
                return std::all_of(f->Veils().begin(), f->Veils().end(),
                                   [](const TnukStaleVeil *v) { return v->Old(); })
                       && veilShown(f->Veils().front());
            };
            FShown = [f] { return f->TransponderModel()->rowCount(); };
            FFrame = f;
            break;
        }
        case pgFollowing: {
            auto *f = CreateModuleFrame<TmodFollowingFrame>(nullptr, nullptr);
            FMarked = [f] { return veilShown(f->Veil()); };
            // The athletes come with a camera chosen.
            FShown = [f] {
                if (f->CameraBox()->currentIndex() < 0 && f->CameraBox()->count() > 0)
                    f->SetCameraValue(f->CameraBox()->itemData(0).toInt());
                return f->AthleteView()->model()->rowCount();
            };
            FFrame = f;
            break;
        }
        case pgPitchEvents: {
            auto *f = CreateModuleFrame<TmodPitchEventsFrame>(nullptr, nullptr);
            FMarked = [f] {
                return f->PositionsSeries()->Colour()
                       == ColorToQColor(TmodPitchEventsFrame::kOldPositionsColour);
            };
            FShown = [f] { return f->PositionsSeries()->Count(); };
            FFrame = f;
            break;
        }
        }
        FFrame->resize(1280, 700);
        FFrame->show();
        dynamic_cast<InukModule *>(FFrame.data())->signalModuleSelect(nullptr);
    }

private Q_SLOTS:
    void init()
    {
        // The camera's stream is left out: the page plays nothing.
        QVERIFY(FEnv.Start([](nuksim::TSimState &s) {
            for (auto &camera : s.cameras)
                camera.rtspStream.clear();
        }));
        DataManager = std::make_unique<TnukWebInterfaceClient>();
        DataManager->AskForState();
    }
    void cleanup()
    {
        if (FFrame) {
            dynamic_cast<InukModule *>(FFrame.data())->signalModuleUnselect(nullptr);
            delete FFrame;
        }
        FEnv.Stop();
    }

    void pageMarksOldValues_data()
    {
        QTest::addColumn<int>("page");
        QTest::newRow("overview") << int(pgOverview);
        QTest::newRow("exercise info") << int(pgExerciseInfo);
        QTest::newRow("system state") << int(pgSystemState);
        QTest::newRow("following") << int(pgFollowing);
        QTest::newRow("pitch events' vests") << int(pgPitchEvents);
    }
    void pageMarksOldValues()
    {
        QFETCH(int, page);
        Open(TPage(page));
        QTRY_VERIFY_WITH_TIMEOUT(FShown() > 0, kWait);
        QVERIFY(!FMarked());
        QTest::qWait(500); // the values settle
        const int shown = FShown();

        Server().stop();
        QTRY_VERIFY_WITH_TIMEOUT(FMarked(), 2000);
        QVERIFY(DataManager->ValuesAreOld());
        QCOMPARE(FShown(), shown); // nothing removed

        // Back on the same port: the first answer ends the mark.
        Server().clearRequests();
        QVERIFY(Server().start(Server().host(), Server().port()));
        QTRY_VERIFY_WITH_TIMEOUT(!FMarked(), kWait);
        QCOMPARE(Server().requestCount(QStringLiteral("Ping")), 1);
        QCOMPARE(FShown(), shown);
    }
};

NUK_TEST_MAIN(tst_staleValues)
#include "tst_staleValues.moc"
