// The overview page against the fake tracking server on loopback, through
// the real data manager: the live table, the time window of the positions
// requests, the selection filter, the stored column layout, zone colours,
// bars and large mode.

#include "modOverview.h"
#include "nukEventInfo.h"
#include "nukFakeHttpServer.h"
#include "nukFakeModuleManager.h"
#include "nukFakeTrackingServer.h"
#include "nukFastTimings.h"
#include "nukGUIUtils.h"
#include "nukModules.h"
#include "nukRegistry.h"
#include "nukTabletConfig.h"
#include "nukWebInterfaceClient.h"
#include "nukZones.h"

#include "dxControlsSkinHelper.h"
#include "nukRegistryStore.h"

#include <QAbstractItemModelTester>
#include <QLayout>
#include <QLineEdit>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QToolTip>
#include <QtTest>

#include <memory>

#include <sys/inotify.h>
#include <unistd.h>

namespace {

// The check box cells as the style draws them, with the overview's rules
// for the selection: shown only with the focus, as the row's tint and frame.
class TStyleCheckCells : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *aPainter, const QStyleOptionViewItem &anOption,
               const QModelIndex &anIndex) const override
    {
        QStyleOptionViewItem option = TnukFrozenTableView::ShownOption(aPainter, anOption);
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        if (selected) {
            option.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
            aPainter->fillRect(option.rect, TnukDeviationBarDelegate::SelectionTint(anOption));
        }
        QStyledItemDelegate::paint(aPainter, option, anIndex);
        if (selected)
            TnukDeviationBarDelegate::PaintSelectionFrame(aPainter, anOption);
    }
};

// The darkest pixel of an image: the ink of its text.
QColor Ink(const QImage &anImage)
{
    QColor ink = Qt::white;
    for (int y = 0; y < anImage.height(); ++y) {
        for (int x = 0; x < anImage.width(); ++x) {
            const QColor pixel = anImage.pixelColor(x, y);
            if (qGray(pixel.rgb()) < qGray(ink.rgb()))
                ink = pixel;
        }
    }
    return ink;
}

int Pixels(const QImage &anImage, const QColor &aColor)
{
    int count = 0;
    for (int y = 0; y < anImage.height(); ++y) {
        for (int x = 0; x < anImage.width(); ++x)
            count += anImage.pixelColor(x, y) == aColor;
    }
    return count;
}

// The largest difference of one colour channel between two images.
int ChannelDistance(const QImage &a, const QImage &b)
{
    int worst = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return worst;
}

const int kWait = 20000; // generous: the machine may be loaded

const QString kSection = QStringLiteral("TmodOverviewFrame");

// Counts the writes of one file; the store replaces its file on every write
// (a new file renamed into place).
class TFileWriteCounter
{
public:
    explicit TFileWriteCounter(const QString &aFileName)
        : FName(QFileInfo(aFileName).fileName())
    {
        QDir().mkpath(QFileInfo(aFileName).absolutePath());
        FFd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        if (FFd >= 0)
            inotify_add_watch(FFd,
                              QFile::encodeName(QFileInfo(aFileName).absolutePath()).constData(),
                              IN_MOVED_TO);
    }
    ~TFileWriteCounter()
    {
        if (FFd >= 0)
            close(FFd);
    }
    bool IsValid() const { return FFd >= 0; }
    // Writes since the last call.
    int Take()
    {
        int count = 0;
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = read(FFd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->len > 0 && FName == QString::fromLocal8Bit(event->name))
                    ++count;
                at += ssize_t(sizeof(inotify_event)) + event->len;
            }
        }
        return count;
    }

private:
    QString FName;
    int FFd = -1;
};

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
    // Where a cell of the sorting proxy is drawn in the grid, by the part
    // that shows it.
    QRect Cell(int aRow, int aColumn) const
    {
        return FFrame->Grid()->CellRect(FFrame->Proxy()->index(aRow, aColumn));
    }
    // The widget under a point of the grid, and the point in its terms.
    std::pair<QWidget *, QPoint> At(const QPoint &aPoint) const
    {
        QWidget *w = FFrame->Grid()->childAt(aPoint);
        return {w, w ? w->mapFrom(FFrame->Grid(), aPoint) : QPoint()};
    }
    void ClickCell(int aRow, int aColumn, bool aDouble = false)
    {
        const auto [w, pos] = At(Cell(aRow, aColumn).center());
        QVERIFY(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, pos);
        if (aDouble)
            QTest::mouseDClick(w, Qt::LeftButton, {}, pos);
    }
    QColor PixelAt(const QPoint &aPoint) const
    {
        return FFrame->Grid()->grab().toImage().pixelColor(aPoint);
    }
    // Athletes enough to scroll both ways.
    void ManyAthletes()
    {
        FServer->withState([](nuksim::TSimState &s) {
            const nuksim::TSimPosition model = s.positions.front();
            for (int i = 0; i < 40; ++i) {
                nuksim::TSimPosition p = model;
                p.tpid = 200 + i;
                p.playerId = 0;
                p.vestId = QString::number(200 + i);
                p.name = QStringLiteral("Athlete %1").arg(i);
                p.distance = 5000 + 10 * i;
                s.positions.push_back(p);
            }
        });
    }
    // A data table of both looks: Qt's own style, and the skin's style sheet.
    static void PlainAndSkinned()
    {
        QTest::addColumn<bool>("skinned");
        QTest::newRow("plain") << false;
        QTest::newRow("skin style sheet") << true;
    }
    static void UseSkin(bool aSkinned)
    {
        qApp->setStyleSheet(aSkinned ? nukSkins::StyleSheet(nukSkins::SkinNames().constFirst())
                                     : QString());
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
        QAbstractItemModelTester pinnedTester(FFrame->Grid()->PinnedModel());
        QAbstractItemModelTester bodyTester(FFrame->Grid()->BodyModel());
        QSignalSpy resets(FFrame->Model(), &QAbstractItemModel::modelReset);
        QSignalSpy bodyResets(FFrame->Grid()->BodyModel(), &QAbstractItemModel::modelReset);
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
        QCOMPARE(bodyResets.count(), 0);
        QCOMPARE(model->rowCount(), 4);
        // The averages row above the body, the athletes in it.
        QCOMPARE(FFrame->Grid()->PinnedModel()->rowCount(), 1);
        QCOMPARE(FFrame->Grid()->BodyModel()->rowCount(), 3);
    }

    // Switched to a server where nothing listens, the table keeps no athlete
    // of the server before: the averages row alone, and the athletes come
    // again from the answering server.
    void deadServerLeavesNoAthleteRow()
    {
        ShowLive();
        const int deadPort = TnukFakeHttpServer::unusedPort();
        TnukAvailableServer *live = TabletConfig()->SelectedServer();
        TnukAvailableServer *dead = TabletConfig()->AddAvailableServer(
            QStringLiteral("dead"), QStringLiteral("127.0.0.1"), deadPort, false, QString());
        const auto switchTo = [](TnukAvailableServer *aServer) {
            TabletConfig()->SetSelectedServer(aServer);
            DataManager->DoSystemStateReset();
            DataManager->DoPing();
        };
        // Whatever the checks below find, the next test talks to the live server.
        const auto backToLive = qScopeGuard([&] { switchTo(live); });
        switchTo(dead);
        TmodOverviewModel *model = FFrame->Model();
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 1, kWait);
        QCOMPARE(model->TransponderID(0), 0);
        QCOMPARE(model->DisplayText(0, ocDistance), QStringLiteral("0"));
        QCOMPARE(FFrame->Grid()->BodyModel()->rowCount(), 0);
        // Nothing comes back while the server stays silent.
        QTest::qWait(300);
        QCOMPARE(model->rowCount(), 1);

        switchTo(live);
        QTRY_COMPARE_WITH_TIMEOUT(model->rowCount(), 4, kWait);
        QCOMPARE(model->TransponderID(1), 101);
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

        // The same events again, as every second brings them, leave the boxes
        // as they are; a new event reaches them.
        QSignalSpy beginRemoved(begin->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy endRemoved(end->model(), &QAbstractItemModel::rowsRemoved);
        FFrame->FillBeginEndTimes();
        QCOMPARE(beginRemoved.count(), 0);
        QCOMPARE(endRemoved.count(), 0);
        FServer->withState([](nuksim::TSimState &s) {
            s.events.push_back({QStringLiteral("Marker"), QStringLiteral("Late corner"),
                                QStringLiteral("5C1E2B3A-7D4F-4E60-9B8A-0A1B2C3D4E5F"), 10, 400000,
                                400000, 1});
        });
        QTRY_COMPARE_WITH_TIMEOUT(
            Items(end),
            (QStringList{QStringLiteral("Rondo"), QStringLiteral("Goal"),
                         QStringLiteral("Late corner"), QStringLiteral("End dataset")}),
            kWait);
        QCOMPARE(end->currentText(), QStringLiteral("Goal"));
        QCOMPARE(FFrame->EndTimeValue(), 300000);
    }

    void selectHeaderFiltersTheSelection()
    {
        ShowLive();
        QCOMPARE(FFrame->Header()->FilterImage(), int(TdmGuiUtils::FilterOff));
        // Nothing checked: the averages row's own id is the selection.
        QHeaderView *header = FFrame->FrozenHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(ocSelect) + 5, 5));
        QCOMPARE(FManager.Selected, QList<int>{0});
        QVERIFY(FFrame->FilterOn());
        QCOMPARE(FFrame->Proxy()->rowCount(), 1);
        QCOMPARE(FFrame->Header()->FilterImage(), int(TdmGuiUtils::FilterOn));
        // The select column does not sort.
        QCOMPARE(header->sortIndicatorSection(), -1);
        QCOMPARE(FFrame->Header()->sortIndicatorSection(), -1);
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
        // The averages row, in the pinned part, once that is laid out.
        QTRY_VERIFY_WITH_TIMEOUT(ProxyTransponder(0) == 0
                                     && At(Cell(0, ocDistance).center()).first
                                            == FFrame->Grid()->Top()->viewport(),
                                 kWait);
        ClickCell(0, ocDistance, true);
        QCOMPARE(FManager.Focused, 0);
        QCOMPARE(FManager.Shown, QList<int>{5});
        ClickCell(2, ocDistance, true);
        QCOMPARE(FManager.Focused, ProxyTransponder(2));
        // An athlete's name, in the fixed band.
        ClickCell(1, ocAthleteName, true);
        QCOMPARE(FManager.Focused, ProxyTransponder(1));
        FFrame->Grid()->SetCurrentIndex(QModelIndex());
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
        // The band's header follows the stored layout too.
        QHeaderView *band = FFrame->FrozenHeader();
        for (int v = 0; v < ocColumnCount; ++v)
            QCOMPARE(band->logicalIndex(v), order.at(v));
        QVERIFY(!band->isSectionHidden(ocAthleteName));
        QVERIFY(band->isSectionHidden(ocSpeed));
    }

    void brokenStoredLayoutStillCreatesTheFrame()
    {
        delete FFrame;
        RegistryHelper->WriteInteger(kSection, QStringLiteral("ColumnCount"), 5);
        const QStringList names{QStringLiteral("tvListNoSuchColumn"), QStringLiteral("tvListSpeed"),
                                QStringLiteral("tvListFAAMA"), QStringLiteral("tvListSelect"),
                                QStringLiteral("tvListVestID")};
        const QList<int> indexes{3, -1, 999, 5, 20};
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
        // A band column stored among the others comes back into its band.
        for (int v = 0; v < ocColumnCount; ++v) {
            QCOMPARE(OverviewColumnInfo(header->logicalIndex(v)).Band, v < 7 ? 0 : 1);
        }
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
        const auto pixelAt = [this](int aRow, int dx) {
            const QRect cell = Cell(aRow, ocDistance);
            return PixelAt(QPoint(cell.left() + dx, cell.center().y()));
        };
        const int average = 0;
        const int athlete = 3; // above the average
        // The averages row's bar cell is all option colour; the athlete's run
        // starts right of the centre.
        QCOMPARE(pixelAt(average, 3), QColor(255, 0, 0));
        const int width = Cell(athlete, ocDistance).width();
        QCOMPARE(pixelAt(athlete, width * 62 / 100), QColor(255, 0, 0));
        QVERIFY(pixelAt(athlete, 3) != QColor(255, 0, 0));

        TabletConfig()->OverviewOptions()->SetOnlyNumbersInTable(true);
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

    void bandAndAveragesRowStayInPlace()
    {
        ManyAthletes();
        FFrame->resize(700, 420);
        FFrame->show();
        FFrame->signalModuleSelect(nullptr);
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->Model()->rowCount(), 44, kWait);
        QTableView *body = FFrame->View();
        QScrollBar *across = body->horizontalScrollBar();
        QScrollBar *down = body->verticalScrollBar();
        QTRY_VERIFY(across->maximum() > 200);
        QVERIFY(down->maximum() > 200);

        const QRect athlete = Cell(5, ocAthleteName);
        const QRect averages = Cell(0, ocDistance);
        const QRect averagesName = Cell(0, ocAthleteName);
        const QRect distance = Cell(5, ocDistance);
        QVERIFY(!athlete.isEmpty() && !averages.isEmpty() && !distance.isEmpty());
        // The pinned row and the body share their columns.
        QCOMPARE(averages.left(), distance.left());
        QCOMPARE(PixelAt(averagesName.center() + QPoint(averagesName.width() / 2 - 2, 0)),
                 QColor(0xF6, 0xF6, 0xF6));

        across->setValue(150);
        QCOMPARE(FFrame->Grid()->Top()->horizontalScrollBar()->value(), 150);
        // Sideways: the band stays, the scrolling columns move with the
        // pinned row and the header.
        QCOMPARE(Cell(5, ocAthleteName), athlete);
        QCOMPARE(Cell(0, ocAthleteName), averagesName);
        QCOMPARE(Cell(5, ocDistance).left(), distance.left() - 150);
        QCOMPARE(Cell(0, ocDistance).left(), distance.left() - 150);
        QCOMPARE(FFrame->Header()->sectionViewportPosition(ocDistance), Cell(5, ocDistance).left());
        // What is drawn at the band's place is the band: the averages row's
        // grey name cell, not a scrolled column.
        QCOMPARE(PixelAt(averagesName.center() + QPoint(averagesName.width() / 2 - 2, 0)),
                 QColor(0xF6, 0xF6, 0xF6));
        QCOMPARE(At(athlete.center()).first->parentWidget(), FFrame->Grid()->FrozenBody());

        // Down: the averages row stays on screen, the athletes move up with
        // their band.
        const int rowHeight = FFrame->Grid()->RowHeight();
        down->setValue(3 * rowHeight);
        QCOMPARE(FFrame->Grid()->FrozenBody()->verticalScrollBar()->value(), 3 * rowHeight);
        QCOMPARE(Cell(0, ocDistance).top(), averages.top());
        QCOMPARE(Cell(0, ocAthleteName), averagesName);
        QCOMPARE(Cell(8, ocAthleteName), athlete);
        QCOMPARE(Cell(8, ocDistance).top(), distance.top());
        QCOMPARE(PixelAt(averagesName.center() + QPoint(averagesName.width() / 2 - 2, 0)),
                 QColor(0xF6, 0xF6, 0xF6));

        // Sorting keeps the averages row on top, in place.
        QHeaderView *header = FFrame->Header();
        const QPoint onDistance(header->sectionViewportPosition(ocDistance) + 10,
                                header->height() / 2);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onDistance);
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, onDistance);
        QCOMPARE(header->sortIndicatorOrder(), Qt::DescendingOrder);
        QCOMPARE(ProxyTransponder(0), 0);
        QCOMPARE(ProxyTransponder(1), 239); // the longest distance
        QCOMPARE(Cell(0, ocDistance).top(), averages.top());
        QCOMPARE(FFrame->Grid()->PinnedModel()->rowCount(), 1);
        // Sorting on a column of the band, from the band's header.
        QHeaderView *band = FFrame->FrozenHeader();
        QTest::mouseClick(band->viewport(), Qt::LeftButton, {},
                          QPoint(band->sectionViewportPosition(ocVestID) + 5, 5));
        QCOMPARE(header->sortIndicatorSection(), int(ocVestID));
        QCOMPARE(band->sortIndicatorSection(), int(ocVestID));
        QCOMPARE(ProxyTransponder(0), 0);
        QCOMPARE(ProxyTransponder(1), 101);

        // The data manager keeps what it was sent: the extra athletes leave
        // as inactive, for the tests that follow.
        FServer->withState([](nuksim::TSimState &s) {
            for (auto &p : s.positions) {
                if (p.tpid >= 200)
                    p.active = QStringLiteral("0");
            }
        });
        QTRY_COMPARE_WITH_TIMEOUT(FFrame->Model()->rowCount(), 4, kWait);
    }

    void selectionIsSharedAndShownOnlyWithTheFocus_data() { PlainAndSkinned(); }
    void selectionIsSharedAndShownOnlyWithTheFocus()
    {
        QFETCH(bool, skinned);
        UseSkin(skinned);
        auto *other = new QLineEdit(FFrame);
        FFrame->layout()->addWidget(other);
        ShowLive();
        QApplication::setActiveWindow(FFrame);
        QVERIFY(QTest::qWaitForWindowActive(FFrame));
        const QColor highlight
            = FFrame->View()->palette().color(QPalette::Active, QPalette::Highlight);
        // A selected row is framed in the selection colour.
        const auto shownSelected = [this, highlight](int aRow, int aColumn) {
            const QRect cell = Cell(aRow, aColumn);
            return PixelAt(QPoint(cell.left() + 2, cell.top() + 1)) == highlight;
        };

        // A click in the band selects the row in the body as well.
        ClickCell(2, ocAthleteName);
        QVERIFY(FFrame->Grid()->GridHasFocus());
        const QModelIndex body
            = FFrame->Grid()->BodyModel()->mapFromSource(FFrame->Proxy()->index(2, 0));
        QVERIFY(FFrame->View()->selectionModel()->isRowSelected(body.row(), {}));
        QCOMPARE(FFrame->Grid()->FrozenBody()->selectionModel(), FFrame->View()->selectionModel());
        QTRY_VERIFY(shownSelected(2, ocHID));
        QVERIFY(shownSelected(2, ocVestID));
        QVERIFY(!shownSelected(1, ocHID));
        QCOMPARE(FFrame->Grid()->CurrentIndex().row(), 2);

        // One current row: the averages row takes the selection over.
        ClickCell(0, ocVestID);
        QVERIFY(!FFrame->View()->selectionModel()->hasSelection());
        QTRY_VERIFY(!shownSelected(2, ocHID));
        QCOMPARE(FFrame->Grid()->CurrentIndex().row(), 0);
        ClickCell(3, ocDistance);
        QVERIFY(!FFrame->Grid()->Top()->selectionModel()->hasSelection());

        // Without the focus the selection stays but does not show.
        QTRY_VERIFY(shownSelected(3, ocVestID));
        other->setFocus();
        QTRY_VERIFY(other->hasFocus());
        QVERIFY(!FFrame->Grid()->GridHasFocus());
        QTRY_VERIFY(!shownSelected(3, ocVestID));
        QVERIFY(!shownSelected(3, ocHID));
        QVERIFY(FFrame->View()->selectionModel()->hasSelection());
        FFrame->View()->setFocus();
        QTRY_VERIFY(shownSelected(3, ocHID));
        UseSkin(false);
    }

    // A tap selects an athlete's row without covering it in the selection
    // colour: the heart-rate zone colour and the bars stay as they were, the
    // values stay in the text colour over the light bars, and the selection
    // frames the row.
    void selectedRowKeepsItsColoursAndStaysReadable_data() { PlainAndSkinned(); }
    void selectedRowKeepsItsColoursAndStaysReadable()
    {
        QFETCH(bool, skinned);
        UseSkin(skinned);
        const QColor light(0xC8, 0xF0, 0xC8); // as light as option colours are
        TabletConfig()
            ->ExerciseInfoOptions()
            ->GetValue(soeDistance)
            ->SetColor(int(RGBToColor(light.red(), light.green(), light.blue())));
        ShowLive();
        QApplication::setActiveWindow(FFrame);
        QVERIFY(QTest::qWaitForWindowActive(FFrame));
        TmodOverviewModel *model = FFrame->Model();
        QTRY_VERIFY_WITH_TIMEOUT(model->HeartRateBackground(model->RowOfTransponder(101)).isValid(),
                                 kWait);
        const QColor zoneColour = model->HeartRateBackground(model->RowOfTransponder(101));
        int row = 1;
        while (ProxyTransponder(row) != 101)
            ++row;
        // Each cell inside the frame's rows.
        const auto inside = [this, row](int aColumn) {
            return FFrame->Grid()->grab(Cell(row, aColumn).adjusted(0, 3, 0, -3)).toImage();
        };
        const QImage zone = inside(ocHBAbs);
        const QImage distance = inside(ocDistance);
        QVERIFY(Pixels(zone, zoneColour) > 0);
        QVERIFY(Pixels(distance, light) > 0);

        ClickCell(row, ocAthleteName);
        QVERIFY(FFrame->Grid()->GridHasFocus());
        const QColor highlight
            = FFrame->View()->palette().color(QPalette::Active, QPalette::Highlight);
        for (const int column : {int(ocVestID), int(ocHBAbs), int(ocDistance)}) {
            const QRect cell = Cell(row, column);
            QTRY_COMPARE(PixelAt(QPoint(cell.center().x(), cell.top() + 1)), highlight);
            QCOMPARE(PixelAt(QPoint(cell.center().x(), cell.bottom() - 1)), highlight);
        }
        // Inside the frame the zone-coloured cell is as it was.
        QCOMPARE(inside(ocHBAbs), zone);
        // The distance keeps its bar, and its value the text colour.
        const QImage selected = inside(ocDistance);
        const QColor text = FFrame->View()->palette().color(QPalette::Active, QPalette::Text);
        QCOMPARE(Pixels(selected, light), Pixels(distance, light));
        QVERIFY2(std::abs(qGray(Ink(selected).rgb()) - qGray(text.rgb())) < 60,
                 qPrintable(Ink(selected).name()));
        QVERIFY(qGray(light.rgb()) - qGray(Ink(selected).rgb()) > 120);
        // Inside the frame nothing is in the selection colour.
        QCOMPARE(Pixels(selected, highlight), 0);
        UseSkin(false);
    }

    // Check boxes are drawn from a picture of the style's own box: each cell
    // looks as the style draws it, checked or not, selected or not.
    void checkCellsLookAsTheStyleDrawsThem_data() { PlainAndSkinned(); }
    void checkCellsLookAsTheStyleDrawsThem()
    {
        QFETCH(bool, skinned);
        UseSkin(skinned);
        ShowLive();
        QApplication::setActiveWindow(FFrame);
        QVERIFY(QTest::qWaitForWindowActive(FFrame));
        TmodOverviewModel *model = FFrame->Model();
        QVERIFY(model->setData(model->index(model->RowOfTransponder(101), ocSelect), Qt::Checked,
                               Qt::CheckStateRole));
        QVERIFY(model->setData(model->index(model->RowOfTransponder(102), ocSelect), Qt::Unchecked,
                               Qt::CheckStateRole));
        ClickCell(2, ocVestID); // row 2 selected, the focus on its vest cell
        QVERIFY(FFrame->Grid()->GridHasFocus());
        const auto cells = [this] {
            const QImage grid = FFrame->Grid()->grab().toImage();
            QList<QImage> out;
            for (int row = 1; row < FFrame->Proxy()->rowCount(); ++row) {
                for (const int column : {int(ocSelect), int(ocOnField)})
                    out.append(grid.copy(Cell(row, column)));
            }
            return out;
        };
        const QList<QImage> first = cells();
        const QList<QImage> again = cells(); // from the kept pictures
        TStyleCheckCells reference;
        FFrame->Grid()->ForEachView([&reference](QTableView *view) {
            view->setItemDelegateForColumn(ocSelect, &reference);
            view->setItemDelegateForColumn(ocOnField, &reference);
        });
        const QList<QImage> expected = cells();
        FFrame->Grid()->ForEachView([](QTableView *view) {
            view->setItemDelegateForColumn(ocSelect, nullptr);
            view->setItemDelegateForColumn(ocOnField, nullptr);
        });
        UseSkin(false);
        QCOMPARE(first.size(), expected.size());
        for (int i = 0; i < first.size(); ++i) {
            const QByteArray what
                = QByteArray::number(i / 2 + 1) + (i % 2 ? " on field" : " select");
            QVERIFY2(ChannelDistance(first[i], expected[i]) <= 2, what.constData());
            QVERIFY2(ChannelDistance(again[i], expected[i]) <= 2, what.constData());
        }
        // The cells differ where their boxes do: checked against unchecked.
        QVERIFY(ChannelDistance(first[0], first[2]) > 60);
    }

    void pressAndHoldOpensTheColumnChooser_data()
    {
        QTest::addColumn<bool>("band");
        QTest::newRow("header") << false;
        QTest::newRow("band header") << true;
    }
    void pressAndHoldOpensTheColumnChooser()
    {
        QFETCH(bool, band);
        ShowLive();
        QHeaderView *header = band ? FFrame->FrozenHeader() : FFrame->Header();
        const int column = band ? ocVestID : ocDistance;
        const QPoint on(header->sectionViewportPosition(column) + 8, header->height() / 2);
        QTest::mousePress(header->viewport(), Qt::LeftButton, {}, on);
        QTRY_VERIFY_WITH_TIMEOUT(FFrame->ColumnChooser() && FFrame->ColumnChooser()->isVisible(),
                                 kWait);
        QTest::mouseRelease(header->viewport(), Qt::LeftButton, {}, on);
        // The hold was no click: nothing sorted, the chooser stays open.
        QCOMPARE(FFrame->Header()->sortIndicatorSection(), -1);
        QPointer<QMenu> chooser = FFrame->ColumnChooser();
        QVERIFY(chooser->isVisible());
        QAction *hid = nullptr;
        for (QAction *action : chooser->actions()) {
            if (action->text() == QStringLiteral("HID (m)"))
                hid = action;
        }
        QVERIFY(hid && hid->isChecked());
        hid->trigger();
        QVERIFY(FFrame->Header()->isSectionHidden(ocHID));
        QVERIFY(FFrame->View()->horizontalHeader()->isSectionHidden(ocHID));
        // The pinned row and the body keep their columns in step.
        QCOMPARE(Cell(0, ocSprints).left(), Cell(1, ocSprints).left());
        chooser->close();
        QTRY_VERIFY(!chooser);

        // A right click opens the same chooser.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, on, header->viewport()->mapToGlobal(on));
        QCoreApplication::sendEvent(header->viewport(), &menu);
        QVERIFY(FFrame->ColumnChooser() && FFrame->ColumnChooser()->isVisible());
        bool hidShownUnchecked = false;
        for (QAction *action : FFrame->ColumnChooser()->actions()) {
            if (action->text() == QStringLiteral("HID (m)"))
                hidShownUnchecked = !action->isChecked();
        }
        QVERIFY(hidShownUnchecked);
        FFrame->ColumnChooser()->close();
        // A short press is a plain click.
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, on);
        QCOMPARE(FFrame->Header()->sortIndicatorSection(), column);
    }

    void captionsThatDoNotFitEndInAnEllipsis_data()
    {
        QTest::addColumn<int>("column");
        QTest::newRow("Speed (km/h)") << int(ocSpeed);
        QTest::newRow("On field") << int(ocOnField);
        QTest::newRow("Distance (m)") << int(ocDistance);
        QTest::newRow("HI HR Time (min)") << int(ocHBTimePerc);
    }
    void captionsThatDoNotFitEndInAnEllipsis()
    {
        QFETCH(int, column);
        ShowLive();
        TmodOverviewHeader *header = FFrame->Header();
        const QString caption = FFrame->Model()->headerData(column, Qt::Horizontal).toString();
        const QString hint
            = FFrame->Model()->headerData(column, Qt::Horizontal, Qt::ToolTipRole).toString();
        // Wide enough, the caption shows whole with the column's own hint.
        header->resizeSection(column, 400);
        QCOMPARE(header->ShownCaption(column), caption);
        QCOMPARE(header->SectionHint(column), hint);
        // Narrow, it is cut on one line and shows whole as the hint.
        header->resizeSection(column, 40);
        const QString shown = header->ShownCaption(column);
        QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
        QVERIFY(header->fontMetrics().horizontalAdvance(shown) <= 40);
        QVERIFY(header->SectionHint(column).startsWith(caption));
        QVERIFY(header->SectionHint(column).endsWith(hint));
        // One line of caption: the header is one text line high.
        QVERIFY(header->height() < 2 * header->fontMetrics().height() + 8);
        const QPoint on(header->sectionViewportPosition(column) + 20, header->height() / 2);
        QHelpEvent help(QEvent::ToolTip, on, header->viewport()->mapToGlobal(on));
        QCoreApplication::sendEvent(header->viewport(), &help);
        QTRY_VERIFY(QToolTip::isVisible());
        QCOMPARE(QToolTip::text(), header->SectionHint(column));
        QToolTip::hideText();
    }

    void athleteColumnBestFitsAtMost200()
    {
        FServer->withState([](nuksim::TSimState &s) {
            s.positions[0].name
                = QStringLiteral("Anna Maria Theresa Berg-Lindqvist von Oberhausen");
        });
        ShowLive();
        QTRY_VERIFY_WITH_TIMEOUT(
            FFrame->Model()->DisplayText(1, ocAthleteName).startsWith(QStringLiteral("Anna Maria")),
            kWait);
        QHeaderView *band = FFrame->FrozenHeader();
        const auto doubleClickEdge = [band] {
            const QPoint edge(band->sectionViewportPosition(ocAthleteName)
                                  + band->sectionSize(ocAthleteName) - 1,
                              band->height() / 2);
            QTest::mouseDClick(band->viewport(), Qt::LeftButton, {}, edge);
        };
        QCOMPARE(FFrame->Header()->sectionSize(ocAthleteName), 125);
        doubleClickEdge();
        QCOMPARE(FFrame->Header()->sectionSize(ocAthleteName), 200);
        // The band widens with it: the next column starts after it.
        QCOMPARE(Cell(1, ocOnField).left(), Cell(1, ocAthleteName).left() + 200);
        // In large mode the limit doubles.
        FFrame->signalAfterScaling(2.0);
        doubleClickEdge();
        QVERIFY(FFrame->Header()->sectionSize(ocAthleteName) > 200);
        QVERIFY(FFrame->Header()->sectionSize(ocAthleteName) <= 400);
        FFrame->signalAfterScaling(0.5);
    }

    void aLayoutSaveIsOneWriteOfTheStore()
    {
        TFileWriteCounter writes(TRegistryStore().FileName());
        QVERIFY(writes.IsValid());
        // The counter sees a single write as one.
        RegistryHelper->WriteInteger(kSection, QStringLiteral("Probe"), 1);
        writes.Take();
        RegistryHelper->WriteInteger(kSection, QStringLiteral("Probe"), 2);
        QCOMPARE(writes.Take(), 1);
        QHeaderView *header = FFrame->Header();
        header->moveSection(header->visualIndex(ocSpeed), header->visualIndex(ocOnField));
        QCOMPARE(writes.Take(), 1);
        QCOMPARE(RegistryHelper->ReadString(kSection, QStringLiteral("tvListColName_7"), QString()),
                 QStringLiteral("tvListSpeed"));
        QCOMPARE(RegistryHelper->ReadInteger(kSection, QStringLiteral("tvListColIndex_7"), -1), 7);
        QCOMPARE(RegistryHelper->ReadBool(kSection, QStringLiteral("tvListColVisible_1"), true),
                 false); // the transponder id
        writes.Take();
        // A move the band refuses is undone without a write of its own.
        FFrame->FrozenHeader()->moveSection(FFrame->FrozenHeader()->visualIndex(ocAthleteName), 0);
        QCOMPARE(header->visualIndex(ocSelect), 0);
        QCOMPARE(FFrame->FrozenHeader()->visualIndex(ocSelect), 0);
        QCOMPARE(writes.Take(), 0);
        // A move inside the band, from the band's header, is stored once.
        FFrame->FrozenHeader()->moveSection(FFrame->FrozenHeader()->visualIndex(ocImage),
                                            FFrame->FrozenHeader()->visualIndex(ocVestID));
        QCOMPARE(header->visualIndex(ocImage) + 1, header->visualIndex(ocVestID));
        QCOMPARE(writes.Take(), 1);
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

NUK_TEST_MAIN(tst_modOverview)
#include "tst_modOverview.moc"
