// The overview page against the fake tracking server on loopback, through
// the real data manager: the live table, the time window of the positions
// requests, the selection filter, the stored column layout, zone colours,
// bars and large mode.

#include "modOverview.h"
#include "nukEventInfo.h"
#include "nukFakeModuleManager.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukModules.h"
#include "nukRegistry.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"
#include "nukZones.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

const int kWait = 20000; // generous: the machine may be loaded

const QString kSection = QStringLiteral("TmodOverviewFrame");

QStringList Items(const QComboBox *aBox)
{
    QStringList items;
    for (int i = 0; i < aBox->count(); ++i)
        items << aBox->itemText(i);
    return items;
}

} // namespace

class tst_modOverview : public QObject
{
    Q_OBJECT

private:
    TnukFakeModuleManager FManager;
    std::unique_ptr<TdmGuiUtils> FGuiUtils;
    std::unique_ptr<TnukFakeTrackingServer> FServer;
    QPointer<TmodOverviewFrame> FFrame;

    TnukWebInterfaceClient *Client() const
    {
        return static_cast<TnukWebInterfaceClient *>(DataManager.get());
    }
    TmodOverviewFrame *NewFrame()
    {
        auto *frame = CreateModuleFrame<TmodOverviewFrame>(nullptr, nullptr);
        frame->resize(1600, 700);
        return frame;
    }
    // The page shown, and the table filled from the live positions.
    void ShowLive()
    {
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->Model()->rowCount(), 4, kWait);
    }
    int ProxyTransponder(int aRow) const
    {
        return FFrame->Proxy()
            ->index(aRow, ocTransponderID)
            .data(TmodOverviewModel::RawValueRole)
            .toInt();
    }
    bool PositionsAsked(const QByteArray &aWindow) const
    {
        const QByteArrayList bodies = FServer->bodies(QStringLiteral("GetPositions"));
        return !bodies.isEmpty() && bodies.last().contains(aWindow);
    }

private Q_SLOTS:
    void initTestCase()
    {
        FGuiUtils = std::make_unique<TdmGuiUtils>();
        ModuleManager.store(&FManager);
        FServer = std::make_unique<TnukFakeTrackingServer>();
        QVERIFY(FServer->isRunning());
        FServer->loadSample();
        TabletConfig()->SetSelectedServer(TabletConfig()->AddAvailableServer(
            QStringLiteral("fake"), QStringLiteral("127.0.0.1"), FServer->port(), true, QString()));
        DataManager = std::make_unique<TnukWebInterfaceClient>(FastTimings(50, 50));
    }
    void cleanupTestCase()
    {
        DataManager.reset();
        FServer.reset();
        ModuleManager.store(nullptr);
    }
    void init()
    {
        FManager.Selected.clear();
        FManager.Shown.clear();
        FManager.Focused = 0;
        TabletConfig()->OverviewOptions()->SetOnlyNumbersInTable(false);
        FServer->loadSample();
        // No stored layout unless a test stores one.
        RegistryHelper->WriteInteger(kSection, QStringLiteral("ColumnCount"), 0);
        FFrame = NewFrame();
    }
    void cleanup()
    {
        if (FFrame)
            FFrame->signalModuleUnselect(nullptr);
        delete FFrame;
    }

    void liveTableFromTheServer()
    {
        QAbstractItemModelTester modelTester(FFrame->Model());
        QAbstractItemModelTester proxyTester(FFrame->Proxy());
        QSignalSpy resets(FFrame->Model(), &QAbstractItemModel::modelReset);
        ShowLive();
        TmodOverviewModel *model = FFrame->Model();
        QCOMPARE(model->TransponderID(0), 0);
        QCOMPARE(model->TransponderID(1), 101);
        QCOMPARE(model->TransponderID(3), 103);
        QCOMPARE(model->DisplayText(1, ocAthleteName), QStringLiteral("Anna Berg (0)"));
        QCOMPARE(model->DisplayText(1, ocSpeed), QStringLiteral("12.6"));
        QCOMPARE(model->DisplayText(0, ocDistance), QStringLiteral("1,100"));
        // Pictures: the player's own once its state is known, else the
        // placeholder.
        QTRY_COMPARE_WITH_TIMEOUT(model->Cell(1, ocPictureExists).toInt(), 1, kWait);
        QTRY_COMPARE_WITH_TIMEOUT(model->Cell(2, ocPictureExists).toInt(), 0, kWait);
        QVERIFY(!model->index(1, ocImage).data(TmodOverviewModel::PictureRole).isNull());
        QCOMPARE(model->Cell(2, ocImage).toByteArray(), GetUnknownAthleteImage());
        QVERIFY(model->Cell(1, ocImage).toByteArray() != GetUnknownAthleteImage());
        // Each positions reply is followed by an events request.
        QTRY_VERIFY_WITH_TIMEOUT(FServer->requestCount(QStringLiteral("GetEvents")) > 0, kWait);

        // Values move on in place with the following replies.
        FServer->withState([](nuksim::TSimState &s) { s.positions[1].distance = 4321; });
        QTRY_COMPARE_WITH_TIMEOUT(model->DisplayText(2, ocDistance), QStringLiteral("4,321"),
                                  kWait);
        QCOMPARE(resets.count(), 0);
        QCOMPARE(model->rowCount(), 4);
    }

    void timeWindowGoesWithThePositionsRequest()
    {
        FServer->withState([](nuksim::TSimState &s) {
            s.events.push_back({QStringLiteral("Marker"), QStringLiteral("At the start"),
                                QStringLiteral("1B6F9D2A-1C3E-4F50-8A7B-9C0D1E2F3A4C"), 9, 0, 0,
                                1});
        });
        ShowLive();
        QComboBox *begin = FFrame->BeginTimeBox();
        QComboBox *end = FFrame->EndTimeBox();
        // Events at time 0 never appear in the begin box.
        QTRY_COMPARE_WITH_TIMEOUT(Items(begin),
                                  (QStringList{QStringLiteral("Begin dataset"),
                                               QStringLiteral("Rondo"), QStringLiteral("Goal")}),
                                  kWait);
        QCOMPARE(Items(end), (QStringList{QStringLiteral("Rondo"), QStringLiteral("Goal"),
                                          QStringLiteral("End dataset")}));
        QCOMPARE(begin->currentText(), QStringLiteral("Begin dataset"));
        QCOMPARE(end->currentText(), QStringLiteral("End dataset"));

        FFrame->btnEndPrevClick(); // "Goal"
        QCOMPARE(FFrame->EndTimeValue(), 300000);
        FFrame->btnBeginNextClick(); // "Rondo"
        QCOMPARE(FFrame->BeginTimeValue(), 60000);
        QCOMPARE(Items(end), (QStringList{QStringLiteral("Goal"), QStringLiteral("End dataset")}));
        QCOMPARE(end->currentText(), QStringLiteral("Goal"));
        QTRY_VERIFY_WITH_TIMEOUT(
            PositionsAsked("\"BeginTimeMS\":\"60000\",\"EndTimeMS\":\"300000\""), kWait);

        // A begin at or after the end sends the end back to the end of the
        // data set.
        FFrame->btnBeginNextClick(); // "Goal"
        QCOMPARE(FFrame->BeginTimeValue(), 300000);
        QCOMPARE(FFrame->EndTimeValue(), 0);
        QCOMPARE(Items(end), QStringList{QStringLiteral("End dataset")});
        QCOMPARE(end->currentText(), QStringLiteral("End dataset"));
        QTRY_VERIFY_WITH_TIMEOUT(PositionsAsked("\"BeginTimeMS\":\"300000\",\"EndTimeMS\":\"0\""),
                                 kWait);

        // Next at the last item stays there, Previous at the first too.
        FFrame->btnBeginNextClick();
        QCOMPARE(FFrame->BeginTimeValue(), 300000);
        for (int i = 0; i < 4; ++i)
            FFrame->btnBeginPrevClick();
        QCOMPARE(FFrame->BeginTimeValue(), 0);
        QCOMPARE(begin->currentIndex(), 0);
        // An events reply refills the boxes and keeps their values.
        FFrame->SetEndTimeValue(300000);
        FFrame->FillBeginEndTimes();
        QCOMPARE(FFrame->EndTimeValue(), 300000);
        QCOMPARE(end->currentText(), QStringLiteral("Goal"));
    }

    void selectHeaderFiltersTheSelection()
    {
        ShowLive();
        QCOMPARE(FFrame->Header()->FilterImage(), int(TdmGuiUtils::FilterOff));
        // Nothing checked: the averages row's own id is the selection.
        QHeaderView *header = FFrame->Header();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(ocSelect) + 5, 5));
        QCOMPARE(FManager.Selected, QList<int>{0});
        QVERIFY(FFrame->FilterOn());
        QCOMPARE(FFrame->Proxy()->rowCount(), 1);
        QCOMPARE(FFrame->Header()->FilterImage(), int(TdmGuiUtils::FilterOn));
        QCOMPARE(header->sortIndicatorSection(), -1); // the select column does not sort
        FFrame->tvListSelectHeaderClick();
        QVERIFY(FManager.Selected.isEmpty());
        QVERIFY(!FFrame->FilterOn());
        QCOMPARE(FFrame->Proxy()->rowCount(), 4);
        QCOMPARE(FFrame->Header()->FilterImage(), int(TdmGuiUtils::FilterOff));

        TmodOverviewModel *model = FFrame->Model();
        QVERIFY(model->setData(model->index(model->RowOfTransponder(102), ocSelect), Qt::Checked,
                               Qt::CheckStateRole));
        FFrame->tvListSelectHeaderClick();
        QCOMPARE(FManager.Selected, (QList<int>{0, 102}));
        QCOMPARE(FFrame->Proxy()->rowCount(), 2);

        // Selecting the page again takes the shared selection over.
        FFrame->signalModuleUnselect(nullptr);
        FManager.Selected = {103};
        FFrame->signalModuleSelect(nullptr);
        QVERIFY(FFrame->FilterOn());
        QCOMPARE(FFrame->Proxy()->rowCount(), 1);
        QCOMPARE(ProxyTransponder(0), 103);
        FFrame->signalModuleUnselect(nullptr);
        FManager.Selected.clear();
        FFrame->signalModuleSelect(nullptr);
        QVERIFY(!FFrame->FilterOn());
        QCOMPARE(FFrame->Proxy()->rowCount(), 4);
    }

    void doubleClickOpensTheTimeGraph()
    {
        ShowLive();
        FFrame->View()->setCurrentIndex(FFrame->Proxy()->index(0, ocAthleteName));
        FFrame->tvListDblClick();
        QCOMPARE(FManager.Focused, 0);
        QCOMPARE(FManager.Shown, QList<int>{5});
        const QModelIndex athlete = FFrame->Proxy()->index(2, ocDistance);
        const QRect cell = FFrame->View()->visualRect(athlete);
        QTest::mouseClick(FFrame->View()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(FFrame->View()->viewport(), Qt::LeftButton, {}, cell.center());
        QCOMPARE(FManager.Focused, ProxyTransponder(2));
        FFrame->View()->setCurrentIndex(QModelIndex());
        FFrame->tvListDblClick();
        QCOMPARE(FManager.Focused, -1);
    }

    void averagesRowStaysOnTopWhenSorted()
    {
        ShowLive();
        QHeaderView *header = FFrame->Header();
        const QRect distance(header->sectionViewportPosition(ocDistance), 0,
                             header->sectionSize(ocDistance), header->height());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, distance.center());
        QCOMPARE(header->sortIndicatorSection(), int(ocDistance));
        QCOMPARE(ProxyTransponder(0), 0);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, distance.center());
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(ProxyTransponder(0), 0);
        QCOMPARE(ProxyTransponder(1), 103); // the longest distance
        // X does not sort: the sorting stays as it was.
        const QRect x(header->sectionViewportPosition(ocPositionX), 0,
                      header->sectionSize(ocPositionX), header->height());
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, x.center());
        QCOMPARE(header->sortIndicatorSection(), int(ocDistance));
        QCOMPARE(ProxyTransponder(1), 103);
    }

    void layoutSurvivesARestart()
    {
        QHeaderView *header = FFrame->Header();
        header->moveSection(header->visualIndex(ocSpeed), header->visualIndex(ocOnField));
        header->setSectionHidden(ocHID, true);
        FFrame->tvListColumnPosChanged(); // as the column chooser does
        // The athlete column cannot be moved, nor a column out of its band.
        const int athlete = header->visualIndex(ocAthleteName);
        header->moveSection(athlete, 0);
        QCOMPARE(header->visualIndex(ocAthleteName), athlete);
        header->moveSection(header->visualIndex(ocDistance), 0);
        QCOMPARE(header->visualIndex(ocSelect), 0);
        QList<int> order;
        for (int v = 0; v < ocColumnCount; ++v)
            order << header->logicalIndex(v);
        QCOMPARE(RegistryHelper->ReadInteger(kSection, QStringLiteral("ColumnCount"), 0),
                 int(ocColumnCount));
        QCOMPARE(RegistryHelper->ReadString(kSection, QStringLiteral("tvListColName_7"), QString()),
                 QStringLiteral("tvListSpeed"));

        delete FFrame;
        FFrame = NewFrame();
        header = FFrame->Header();
        for (int v = 0; v < ocColumnCount; ++v)
            QCOMPARE(header->logicalIndex(v), order.at(v));
        QVERIFY(header->isSectionHidden(ocHID));
        QVERIFY(header->isSectionHidden(ocTransponderID));
        QVERIFY(!header->isSectionHidden(ocSpeed));
    }

    void brokenStoredLayoutStillCreatesTheFrame()
    {
        delete FFrame;
        RegistryHelper->WriteInteger(kSection, QStringLiteral("ColumnCount"), 4);
        const QStringList names{QStringLiteral("tvListNoSuchColumn"), QStringLiteral("tvListSpeed"),
                                QStringLiteral("tvListFAAMA"), QStringLiteral("tvListSelect")};
        const QList<int> indexes{3, -1, 999, 5};
        for (int i = 0; i < names.size(); ++i) {
            RegistryHelper->WriteString(kSection, QStringLiteral("tvListColName_%1").arg(i),
                                        names.at(i));
            RegistryHelper->WriteInteger(kSection, QStringLiteral("tvListColIndex_%1").arg(i),
                                         indexes.at(i));
            RegistryHelper->WriteBool(kSection, QStringLiteral("tvListColVisible_%1").arg(i),
                                      false);
        }
        RegistryHelper->WriteBool(kSection, QStringLiteral("tvListColVisible_2"), true);
        FFrame = NewFrame();
        QHeaderView *header = FFrame->Header();
        QVERIFY(header->isSectionHidden(ocSpeed));
        QVERIFY(header->isSectionHidden(ocFAAMA)); // never offered, never shown
        QVERIFY(!header->isSectionHidden(ocSelect));
        QCOMPARE(header->count(), int(ocColumnCount));
        RegistryHelper->WriteInteger(kSection, QStringLiteral("ColumnCount"), 0);
    }

    void zoneColoursFollowTheConfiguration()
    {
        ShowLive();
        // The configuration reply's zones: up to 140 % in blue.
        QTRY_VERIFY_WITH_TIMEOUT(TabletConfig()->SettingsReceived(), kWait);
        TmodOverviewModel *model = FFrame->Model();
        const int row = model->RowOfTransponder(101);
        QTRY_COMPARE_WITH_TIMEOUT(model->HeartRateBackground(row), QColor(0, 0, 255), kWait);

        // A second configuration with other zones replaces the styles.
        TnukZones *zones = TabletConfig()->HeartZones();
        zones->Clear();
        zones->AddZone(1, 0, 50, 0, QStringLiteral("Easy"), RGBToColor(0, 255, 0), true);
        zones->AddZone(2, 50, 90, 0, QStringLiteral("Hard"), RGBToColor(255, 0, 0), true);
        FFrame->WebInterfaceSignalChanged(DataManager.get(), witGetConfig, 0);
        QCOMPARE(model->HeartRateBackground(row), QColor(255, 0, 0)); // 150 / 190 = 79 %
        QCOMPARE(model->index(row, ocHBPerc).data(Qt::BackgroundRole).value<QColor>(),
                 QColor(255, 0, 0));
    }

    void barsOrOnlyNumbers()
    {
        TabletConfig()
            ->ExerciseInfoOptions()
            ->GetValue(soeDistance)
            ->SetColor(int(RGBToColor(255, 0, 0)));
        TabletConfig()->ExerciseInfoOptions()->GetValue(soeDistance)->SetDeviation(20);
        ShowLive();
        QTableView *view = FFrame->View();
        const auto pixelAt = [view](const QModelIndex &index, int dx) {
            const QImage image = view->viewport()->grab().toImage();
            const QRect cell = view->visualRect(index);
            return image.pixelColor(cell.left() + dx, cell.center().y());
        };
        const QModelIndex average = FFrame->Proxy()->index(0, ocDistance);
        const QModelIndex athlete = FFrame->Proxy()->index(3, ocDistance); // above the average
        // The averages row's bar cell is all option colour; the athlete's run
        // starts right of the centre.
        QCOMPARE(pixelAt(average, 3), QColor(255, 0, 0));
        const int width = view->visualRect(athlete).width();
        QCOMPARE(pixelAt(athlete, width * 62 / 100), QColor(255, 0, 0));
        QVERIFY(pixelAt(athlete, 3) != QColor(255, 0, 0));

        TabletConfig()->OverviewOptions()->SetOnlyNumbersInTable(true);
        view->viewport()->update();
        QVERIFY(pixelAt(average, 3) != QColor(255, 0, 0));
        QVERIFY(pixelAt(athlete, width * 62 / 100) != QColor(255, 0, 0));
    }

    void largeModeDoublesTheRows()
    {
        QHeaderView *rows = FFrame->View()->verticalHeader();
        const int normal = rows->defaultSectionSize();
        QVERIFY(normal >= TmodOverviewFrame::TouchRowHeight);
        const int distance = FFrame->Header()->sectionSize(ocDistance);
        FFrame->signalAfterScaling(2.0);
        QVERIFY(FFrame->LargeMode());
        QVERIFY(rows->defaultSectionSize() >= 2 * TmodOverviewFrame::TouchRowHeight);
        QCOMPARE(FFrame->Header()->sectionSize(ocDistance), 2 * distance);
        FFrame->signalAfterScaling(0.5);
        QVERIFY(!FFrame->LargeMode());
        QCOMPARE(rows->defaultSectionSize(), normal);
    }

    void serverTextsStayPlain()
    {
        FServer->withState([](nuksim::TSimState &s) {
            s.positions[0].name = QStringLiteral("<b>Anna</b><img src=x>");
        });
        ShowLive();
        TmodOverviewModel *model = FFrame->Model();
        const int row = model->RowOfTransponder(101);
        QTRY_COMPARE_WITH_TIMEOUT(model->DisplayText(row, ocAthleteName),
                                  QStringLiteral("<b>Anna</b><img src=x> (0)"), kWait);
        // Item views draw display texts as they are; nothing offers them as
        // rich text (no tool tips from server data).
        QVERIFY(!model->index(row, ocAthleteName).data(Qt::ToolTipRole).isValid());
    }
};

QTEST_MAIN(tst_modOverview)
#include "tst_modOverview.moc"
