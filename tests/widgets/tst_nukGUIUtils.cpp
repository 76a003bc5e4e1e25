/*
 * Tests the image lists held by one TdmGuiUtils instance: each named list's count, design size and
 * design DPI, that every picture is a valid SVG drawn at 1x and 2x, that icons draw once per size,
 * that pixmaps follow the GUI scale, and that meaningful indexes point to the expected resource
 * files. initTestCase creates the single instance, which the global dmGuiUtils then points at, and
 * cleanupTestCase destroys it, so every slot in between shares it through FUtils. The
 * unknown-athlete PNG is checked to be empty both before the instance exists and after it is gone.
 * List looks lists up by name, and OpaquePixels tells whether a drawn picture shows anything.
 */
#include "dxControlsSkinHelper.h"
#include "nukGUIUtils.h"
#include "nukStateObject.h"

#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QSvgRenderer>
#include <QTest>

#include <memory>

class TestGuiUtils : public QObject
{
    Q_OBJECT

    std::unique_ptr<TdmGuiUtils> FUtils;

    // Searches AllLists from the start and returns the first list whose Name matches. It returns
    // nullptr when no list matches, which is why the callers QVERIFY the result before using it.
    const TnukImageList *List(const QString &name) const
    {
        for (const TnukImageList *l : FUtils->AllLists()) {
            if (l->Name() == name)
                return l;
        }
        return nullptr;
    }

    // Counts the pixels whose alpha is above 128, that is, more than half opaque. A null image has
    // zero width and height, so it yields 0. One pixel() call per pixel is acceptable at icon
    // sizes.
    static int OpaquePixels(const QImage &image)
    {
        int n = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x)
                n += qAlpha(image.pixel(x, y)) > 128;
        }
        return n;
    }

private Q_SLOTS:
    // Before construction the PNG getter returns an empty array. Constructing the helper must
    // register it in dmGuiUtils, which the later slots rely on through ControlsSkinHelper and the
    // statics.
    void initTestCase()
    {
        QCOMPARE(GetUnknownAthleteImage(), QByteArray());
        FUtils = std::make_unique<TdmGuiUtils>();
        QCOMPARE(dmGuiUtils, FUtils.get());
    }

    // An empty design size marks a collection, whose items may each have their own size. The dpi
    // column is the resolution the design size was drawn for: 96 for most lists, and 192 or 288
    // for the high-density ones.
    void listsHaveTheirSizesAndCounts_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::addColumn<QSize>("design");
        QTest::addColumn<int>("dpi");
        const QSize none;
        QTest::newRow("imglstDirection") << "imglstDirection" << 10 << QSize(16, 16) << 96;
        QTest::newRow("imglstUpDownButton") << "imglstUpDownButton" << 2 << QSize(16, 16) << 96;
        QTest::newRow("colFields") << "colFields" << 3 << none << 96;
        QTest::newRow("imgNavigate") << "imgNavigate" << 27 << QSize(16, 16) << 96;
        QTest::newRow("imglsModuleSelector") << "imglsModuleSelector" << 14 << QSize(64, 64) << 96;
        QTest::newRow("imglstModalResult") << "imglstModalResult" << 5 << QSize(16, 16) << 96;
        QTest::newRow("imglsDatabaseConnection")
            << "imglsDatabaseConnection" << 6 << QSize(16, 16) << 96;
        QTest::newRow("imgcolDatabase") << "imgcolDatabase" << 7 << none << 96;
        QTest::newRow("imlMarkersLarge") << "imlMarkersLarge" << 33 << QSize(32, 32) << 96;
        QTest::newRow("imlMarkersSmall") << "imlMarkersSmall" << 33 << QSize(16, 16) << 96;
        QTest::newRow("imlTreeview") << "imlTreeview" << 73 << QSize(16, 16) << 96;
        QTest::newRow("imgcolLiveData") << "imgcolLiveData" << 7 << none << 96;
        QTest::newRow("imgcolZoming") << "imgcolZoming" << 2 << none << 96;
        QTest::newRow("imgColDatabaseLarge") << "imgColDatabaseLarge" << 7 << none << 96;
        QTest::newRow("imgcolLiveDataLarge") << "imgcolLiveDataLarge" << 7 << none << 96;
        QTest::newRow("imlStateSmall") << "imlStateSmall" << 7 << QSize(16, 16) << 96;
        QTest::newRow("imgColState") << "imgColState" << 7 << none << 96;
        QTest::newRow("imlStateLarge1") << "imlStateLarge1" << 8 << QSize(32, 32) << 96;
        QTest::newRow("imgStateMiddle1") << "imgStateMiddle1" << 8 << QSize(24, 24) << 96;
        QTest::newRow("imlWaitRequest") << "imlWaitRequest" << 16 << QSize(32, 32) << 96;
        QTest::newRow("imgRecording") << "imgRecording" << 2 << QSize(32, 32) << 96;
        QTest::newRow("imgcolUnknowAthlete") << "imgcolUnknowAthlete" << 1 << none << 96;
        QTest::newRow("imgSummaryOptions") << "imgSummaryOptions" << 21 << QSize(64, 95) << 288;
        QTest::newRow("imgStateMiddle2") << "imgStateMiddle2" << 9 << QSize(48, 48) << 192;
        QTest::newRow("imgRecording2") << "imgRecording2" << 2 << QSize(64, 64) << 192;
        QTest::newRow("imlStateLarge2") << "imlStateLarge2" << 9 << QSize(64, 64) << 192;
        QTest::newRow("imlNavUpDown") << "imlNavUpDown" << 8 << QSize(64, 64) << 192;
        QTest::newRow("imgChecks") << "imgChecks" << 3 << QSize(32, 32) << 192;
        QTest::newRow("imgFilter") << "imgFilter" << 2 << QSize(32, 32) << 192;
        QTest::newRow("imglstWebServer") << "imglstWebServer" << 4 << none << 96;
    }

    void listsHaveTheirSizesAndCounts()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        QFETCH(QSize, design);
        QFETCH(int, dpi);
        const TnukImageList *list = List(name);
        QVERIFY(list);
        QCOMPARE(list->Count(), count);
        QCOMPARE(list->DesignSize(), design);
        QCOMPARE(list->DesignDPI(), dpi);
        // A list is a Collection exactly when it has no single design size, so these two facts
        // must never disagree.
        QCOMPARE(list->ListKind() == TnukImageList::Kind::Collection, design.isEmpty());
        // Every picture exists, is drawn, and is sharp at both resolutions.
        for (int i = 0; i < count; ++i) {
            QVERIFY2(QSvgRenderer(list->ResourcePath(i)).isValid(),
                     qPrintable(list->ResourcePath(i)));
            const QImage one = list->Image(i, 1.0);
            const QImage two = list->Image(i, 2.0);
            QVERIFY(!one.isNull());
            // The 2.0 scale must double the 1.0 pixel size exactly. For a 16x16 list, that means
            // 32x32.
            QCOMPARE(two.size(), one.size() * 2);
            // Index 14 of imlWaitRequest is the only picture allowed to have no opaque pixel.
            QVERIFY2(OpaquePixels(two) > 0 || (name == "imlWaitRequest" && i == 14),
                     qPrintable(QStringLiteral("%1 %2 is empty").arg(name).arg(i)));
            QVERIFY(!list->Icon(i).isNull());
            // Large mode asks for icons at twice their size: drawn that large.
            const QSize logical = list->LogicalSize(i);
            // The pixmap is asked for at twice the logical size, so a 16x16 icon must come back as
            // 32x32 pixels rather than be scaled up from a smaller picture.
            QCOMPARE(list->Icon(i).pixmap(logical * 2).size(), logical * 2);
        }
        // Out-of-range indexes at either end, count and -1, give a null image or icon instead of
        // failing.
        QVERIFY(list->Image(count).isNull());
        QVERIFY(list->Icon(-1).isNull());
    }

    // An icon draws its picture when a size is first asked for and keeps it:
    // copies of the icon, the list's own icon asked again and a painter all
    // take the kept picture; a new size is drawn once.
    void iconsRenderOncePerSize()
    {
        const TnukImageList &list = FUtils->imlNavUpDown;
        const int index = TdmGuiUtils::NavEdit;
        const int before = list.RenderCount();
        // Creating the icon must not draw anything. Drawing happens lazily, on the first pixmap
        // request for a size.
        const QIcon icon = list.Icon(index);
        QCOMPARE(list.RenderCount(), before);
        const QSize small(37, 37);
        const QSize large(53, 53);
        QCOMPARE(icon.pixmap(small).size(), small);
        QCOMPARE(list.RenderCount(), before + 1);
        const QIcon copy = icon;
        QCOMPARE(copy.pixmap(small).size(), small);
        QCOMPARE(list.Icon(index).pixmap(small).size(), small);
        // The copy and the re-fetched icon hit the picture kept for 37x37, so the count stays at
        // one render.
        QCOMPARE(list.RenderCount(), before + 1);
        QCOMPARE(icon.pixmap(large).size(), large);
        QCOMPARE(icon.pixmap(large).size(), large);
        // Asking twice for 53x53 adds exactly one render, because the second request reuses the
        // first.
        QCOMPARE(list.RenderCount(), before + 2);
        // The disabled look is made from the drawn picture.
        QVERIFY(!icon.pixmap(small, QIcon::Disabled).isNull());
        // The disabled pixmap is derived from the kept 37x37 picture, so no new render is counted.
        QCOMPARE(list.RenderCount(), before + 2);

        // On a double-density target the icon draws twice the pixels, once.
        QImage target(small * 2, QImage::Format_ARGB32_Premultiplied);
        // The target is 74x74 pixels at ratio 2. Painting into a 37x37 logical rect therefore
        // needs a 74x74 picture, which is a new size. It is drawn on the first pass and reused on
        // the second, taking the count from before + 2 to before + 3.
        target.setDevicePixelRatio(2.0);
        for (int i = 0; i < 2; ++i) {
            target.fill(Qt::transparent);
            QPainter painter(&target);
            icon.paint(&painter, QRect(QPoint(0, 0), small));
        }
        QVERIFY(OpaquePixels(target) > 0);
        QCOMPARE(list.RenderCount(), before + 3);
    }

    // Pixmap's device-independent size is the logical size times the scale set on
    // ControlsSkinHelper. Under GUI scale 2.0 with a 2.0 device ratio, a 16x16 item becomes 64x64
    // pixels, which is logical * 4.
    void pixmapsFollowTheGuiScale()
    {
        QVERIFY(ControlsSkinHelper);
        const TnukImageList &zoom = FUtils->imgcolZoming;
        const QSize logical = zoom.LogicalSize(0);
        QCOMPARE(zoom.Pixmap(0, 1.0).deviceIndependentSize().toSize(), logical);
        ControlsSkinHelper->SetScale(2.0);
        QCOMPARE(zoom.Pixmap(0, 1.0).deviceIndependentSize().toSize(), logical * 2);
        QCOMPARE(zoom.Pixmap(0, 2.0).size(), logical * 4);
        // Restores scale 1.0 so that the slots after this one see unscaled sizes.
        ControlsSkinHelper->SetScale(1.0);
        QCOMPARE(zoom.Pixmap(0, 1.0).deviceIndependentSize().toSize(), logical);
    }

    // The expected sizes equal the design size scaled by 96 over the design DPI and rounded. For
    // example, 64x64 at 192 gives 32x32, 48x48 at 192 gives 24x24, and 64x95 at 288 gives
    // 21.3x31.7, which rounds to 21x32.
    void logicalSizesFollowTheDesignResolution()
    {
        QCOMPARE(FUtils->imlStateLarge2.LogicalSize(), QSize(32, 32));
        QCOMPARE(FUtils->imgStateMiddle2.LogicalSize(), QSize(24, 24));
        QCOMPARE(FUtils->imgSummaryOptions.LogicalSize(), QSize(21, 32));
        QCOMPARE(FUtils->imlMarkersSmall.LogicalSize(), QSize(16, 16));
    }

    // ItemName maps a position to an item's name, and IndexOfName maps a name back to its
    // position, in both directions across several collections.
    void collectionsNameTheirItems()
    {
        QCOMPARE(FUtils->imgcolDatabase.ItemName(0), QStringLiteral("imgDatabaseInitial"));
        QCOMPARE(FUtils->imgcolDatabase.ItemName(6), QStringLiteral("imgDatabaseQuestion"));
        QCOMPARE(FUtils->imgColDatabaseLarge.ItemName(5), QStringLiteral("imgDatabaseOKLarge"));
        QCOMPARE(FUtils->imgcolLiveData.ItemName(4), QStringLiteral("imgcolLiveDataDelete"));
        QCOMPARE(FUtils->imgColState.ItemName(6), QStringLiteral("imgColStateForbidden"));
        QCOMPARE(FUtils->imgcolZoming.IndexOfName(QStringLiteral("imgcolZomingIn")), 1);
        QCOMPARE(FUtils->colFields.IndexOfName(QStringLiteral("imgSoccerFieldVert")), 2);
        QCOMPARE(FUtils->imglstWebServer.ItemName(3), QStringLiteral("imglstWebServerItem4"));
        QCOMPARE(FUtils->imgcolUnknowAthlete.ItemName(0), QStringLiteral("imgUnknownAthlete"));
    }

    // Pictures whose index carries a meaning must differ from each other.
    void meaningfulIndexesShowDifferentPictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("count");
        QTest::newRow("wait frames, done, failed") << "imlWaitRequest" << 14;
        QTest::newRow("state kinds large") << "imlStateLarge2" << 9;
        QTest::newRow("state kinds middle") << "imgStateMiddle2" << 9;
        QTest::newRow("markers") << "imlMarkersLarge" << 33;
        QTest::newRow("nav up down") << "imlNavUpDown" << 8;
        QTest::newRow("summary values") << "imgSummaryOptions" << 21;
        QTest::newRow("recording") << "imgRecording2" << 2;
        QTest::newRow("checks") << "imgChecks" << 3;
        QTest::newRow("filter") << "imgFilter" << 2;
        QTest::newRow("modal result") << "imglstModalResult" << 5;
        QTest::newRow("navigate") << "imgNavigate" << 27;
    }

    // Renders the first count pictures at 2x and compares every pair. With 21 pictures that is 210
    // comparisons. Any two equal images fail the row, and the message names both indexes.
    void meaningfulIndexesShowDifferentPictures()
    {
        QFETCH(QString, name);
        QFETCH(int, count);
        const TnukImageList *list = List(name);
        QVERIFY(list);
        QList<QImage> images;
        for (int i = 0; i < count; ++i)
            images << list->Image(i, 2.0);
        for (int i = 0; i < count; ++i) {
            for (int j = i + 1; j < count; ++j)
                QVERIFY2(images[i] != images[j],
                         qPrintable(QStringLiteral("%1 == %2").arg(i).arg(j)));
        }
    }

    // The pictures whose index other forms rely on show what the index means.
    void indexesCarryTheirMeaning_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("picture");
        // The nine state-kind constants paired with the file each must show. The loop below adds
        // one row per kind for each of the two state lists, making 18 rows.
        const QList<QPair<int, QString>> kinds{
            {stkUnknown, "state/unknown"},     {stkOK, "state/ok"},
            {stkRecording, "state/recording"}, {stkInformation, "state/information"},
            {stkWarning, "state/warning"},     {stkError, "state/error"},
            {stkFailed, "state/failed"},       {stkTimeOut, "state/timeout"},
            {stkReplay, "state/replay"}};
        // Row names are built from the list and picture names with addRow, so each of the 18 rows
        // stays distinct.
        for (const QString list : {"imlStateLarge2", "imgStateMiddle2"}) {
            for (const auto &[kind, picture] : kinds)
                QTest::addRow("%s %s", qPrintable(list), qPrintable(picture))
                    << list << kind << picture;
        }
        QTest::newRow("wait frame 0") << "imlWaitRequest" << 0 << "wait/frame00";
        QTest::newRow("wait frame 11") << "imlWaitRequest" << 11 << "wait/frame11";
        QTest::newRow("wait done") << "imlWaitRequest" << TdmGuiUtils::WaitDone << "wait/done";
        QTest::newRow("wait failed")
            << "imlWaitRequest" << TdmGuiUtils::WaitFailed << "wait/failed";
        QTest::newRow("next") << "imlNavUpDown" << 0 << "nav/next";
        QTest::newRow("previous") << "imlNavUpDown" << 1 << "nav/previous";
        QTest::newRow("back") << "imlNavUpDown" << 2 << "nav/back";
        QTest::newRow("add") << "imlNavUpDown" << 3 << "nav/add";
        QTest::newRow("delete") << "imlNavUpDown" << 4 << "nav/delete";
        QTest::newRow("edit") << "imlNavUpDown" << 5 << "nav/edit";
        QTest::newRow("zoom in") << "imlNavUpDown" << 6 << "nav/zoomin";
        QTest::newRow("zoom out") << "imlNavUpDown" << 7 << "nav/zoomout";
        QTest::newRow("start recording") << "imgRecording2" << 0 << "recording/start";
        QTest::newRow("stop recording") << "imgRecording2" << 1 << "recording/stop";
        QTest::newRow("filter off") << "imgFilter" << 0 << "filter/off";
        QTest::newRow("filter on") << "imgFilter" << 1 << "filter/on";
        QTest::newRow("zoom item 0") << "imgcolZoming" << 0 << "nav/zoomout";
        QTest::newRow("zoom item 1") << "imgcolZoming" << 1 << "nav/zoomin";
        QTest::newRow("modal ok") << "imglstModalResult" << 0 << "modal/modal0";
        QTest::newRow("log close")
            << "imgNavigate" << TdmGuiUtils::NavigateClose << "navigate/navigate25";
        QTest::newRow("first marker") << "imlMarkersLarge" << 0 << "markers/marker00";
        QTest::newRow("last marker") << "imlMarkersLarge" << 32 << "markers/marker32";
        QTest::newRow("no summary value") << "imgSummaryOptions" << 0 << "summary/summary00";
    }

    void indexesCarryTheirMeaning()
    {
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, picture);
        // The expected path is the resource prefix, the picture's relative name and ".svg". This
        // ties each index to its exact file rather than just to some valid picture.
        QCOMPARE(List(name)->ResourcePath(index), ":/nukGUIUtils/icons/" + picture + ".svg");
    }

    void unknownAthleteIsAPng()
    {
        const QByteArray png = GetUnknownAthleteImage();
        // Checks the standard PNG signature bytes, then decodes the data. The decoded size must
        // match the logical size of item 0 of imgcolUnknowAthlete.
        QVERIFY(png.startsWith("\x89PNG"));
        QBuffer buffer;
        buffer.setData(png);
        QImageReader reader(&buffer, "PNG");
        const QImage image = reader.read();
        QVERIFY(!image.isNull());
        QCOMPARE(image.size(), FUtils->imgcolUnknowAthlete.LogicalSize(0));
        // A copy: changing it leaves the data module's picture alone.
        QByteArray copy = GetUnknownAthleteImage();
        // Writing a byte makes this QByteArray detach from any shared data. The next getter call
        // must therefore still return the unchanged PNG.
        copy[0] = 'x';
        QCOMPARE(GetUnknownAthleteImage(), png);
    }

    // Draws every list at 1x and 2x onto one sheet in the build folder, for a
    // person to look at: per list its name, then each picture at 1x above the
    // same picture at 2x, wrapped at the sheet's width.
    void renderSheet()
    {
        constexpr int sheetWidth = 1200;
        constexpr int left = 8;
        struct Placed
        {
            QPoint at;
            QImage image;
        };
        QList<Placed> placed;
        QList<QPair<QPoint, QString>> labels;
        int y = 4;
        for (const TnukImageList *l : FUtils->AllLists()) {
            labels.append(
                {QPoint(left, y + 12), l->Name() + QStringLiteral(" (%1)").arg(l->Count())});
            y += 18;
            int x = left;
            int rowHeight = 0;
            for (int i = 0; i < l->Count(); ++i) {
                const QImage one = l->Image(i, 1.0);
                QImage two = l->Image(i, 2.0);
                // With a ratio of 1.0, drawImage places the 2x image at its full pixel size
                // instead of shrinking it back to the 1x size.
                two.setDevicePixelRatio(1.0);
                // Wraps to a new row when the next column would pass the sheet's right edge. The
                // new row starts below the tallest pair placed so far.
                if (x + two.width() > sheetWidth) {
                    x = left;
                    y += rowHeight + 6;
                    rowHeight = 0;
                }
                placed.append({QPoint(x, y), one});
                placed.append({QPoint(x, y + one.height() + 2), two});
                // A row is as tall as its tallest 1x-over-2x pair plus the 2 pixel gap between
                // them. For 16x16 pictures that is 16 + 32 + 2 = 50.
                rowHeight = std::max(rowHeight, one.height() + two.height() + 2);
                x += two.width() + 6;
            }
            y += rowHeight + 10;
        }
        // The sheet's height is the final y, so the sheet is sized only after every placement has
        // been computed.
        QImage sheet(sheetWidth, y, QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter p(&sheet);
        p.setPen(Qt::black);
        for (const auto &label : labels)
            p.drawText(label.first, label.second);
        for (const Placed &item : placed)
            p.drawImage(item.at, item.image);
        p.end();
        const QString path = QCoreApplication::applicationDirPath() + "/icon-sheet.png";
        QVERIFY(sheet.save(path));
        qInfo("icon sheet written to %s", qPrintable(path));
    }

    // Destroying the helper must clear dmGuiUtils and empty the PNG getter again, mirroring the
    // checks in initTestCase.
    void cleanupTestCase()
    {
        FUtils.reset();
        QCOMPARE(dmGuiUtils, nullptr);
        QCOMPARE(GetUnknownAthleteImage(), QByteArray());
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
NUK_TEST_MAIN(TestGuiUtils)
#include "tst_nukGUIUtils.moc"
