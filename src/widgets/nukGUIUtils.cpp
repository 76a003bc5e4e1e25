/*
 * Builds the shared image lists of the data module from SVG resources and draws their pictures on
 * demand, as plain images, as cached pixmaps, or as icons drawn lazily. The helper functions in
 * the anonymous namespace only compose lists of resource paths, so constructing every list in
 * TdmGuiUtils renders nothing. TnukImageList turns an index into a path and draws it through
 * RenderSvg. It counts each render in a counter that it shares with the TListIconEngine of every
 * icon it hands out. TdmGuiUtils registers the resources, becomes dmGuiUtils if none is set yet,
 * and only then renders the placeholder athlete picture into PNG bytes, since that render reads
 * from the resources.
 */
#include "nukGUIUtils.h"

#include "dxControlsSkinHelper.h"

#include <QApplication>
#include <QBuffer>
#include <QIconEngine>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QSvgRenderer>

#include <cmath>
#include <memory>

// Points at the first TdmGuiUtils constructed, and is cleared only when that same instance is
// destroyed.
TdmGuiUtils *dmGuiUtils = nullptr;

// Kept at global scope, outside the anonymous namespace, because Q_INIT_RESOURCE declares a
// function and cannot be used inside a namespace.
static void InitGuiUtilsResources()
{
    Q_INIT_RESOURCE(nukGUIUtils);
}

namespace {

using Kind = TnukImageList::Kind;

// For example, "state/ok" becomes ":/nukGUIUtils/icons/state/ok.svg".
QString Res(const QString &relative)
{
    return QStringLiteral(":/nukGUIUtils/icons/") + relative + QStringLiteral(".svg");
}

// Zero-pads each number to the given width, so ("modules/module", 14, 2) yields module00 up to
// module13.
QStringList Numbered(const QString &folderAndStem, int count, int width)
{
    QStringList out;
    for (int i = 0; i < count; ++i)
        out << Res(folderAndStem + QStringLiteral("%1").arg(i, width, 10, QLatin1Char('0')));
    return out;
}

QStringList Named(const QString &folder, const QStringList &stems)
{
    QStringList out;
    for (const QString &s : stems)
        out << Res(folder + QLatin1Char('/') + s);
    return out;
}

// The order is the index order of the state lists, and StateImages(count) takes the first count of
// these names. StateImages(8) therefore leaves out "replay".
const QStringList &StateKinds()
{
    static const QStringList kinds{
        QStringLiteral("unknown"),     QStringLiteral("ok"),      QStringLiteral("recording"),
        QStringLiteral("information"), QStringLiteral("warning"), QStringLiteral("error"),
        QStringLiteral("failed"),      QStringLiteral("timeout"), QStringLiteral("replay")};
    return kinds;
}

QStringList StateImages(int count)
{
    return Named(QStringLiteral("state"), StateKinds().mid(0, count));
}

// Indexes 0 to 5 match StateImages, but index 6 is "forbidden" here instead of "failed".
QStringList SevenStates()
{
    QStringList stems = StateKinds().mid(0, 6);
    stems << QStringLiteral("forbidden");
    return Named(QStringLiteral("state"), stems);
}

// Parallel to the names in BadgeNames: item k of one is named by entry k of the other.
const QStringList &BadgeItems()
{
    static const QStringList items{QStringLiteral("initial"), QStringLiteral("disabled"),
                                   QStringLiteral("warning"), QStringLiteral("error"),
                                   QStringLiteral("delete"),  QStringLiteral("ok"),
                                   QStringLiteral("question")};
    return items;
}

// For example, the prefix "imgDatabase" with the suffix "Large" gives "imgDatabaseOKLarge" for
// item 5.
QStringList BadgeNames(const QString &prefix, const QString &suffix = {})
{
    static const QStringList items{QStringLiteral("Initial"), QStringLiteral("Disabled"),
                                   QStringLiteral("Warning"), QStringLiteral("Error"),
                                   QStringLiteral("Delete"),  QStringLiteral("OK"),
                                   QStringLiteral("Question")};
    QStringList out;
    for (const QString &item : items)
        out << prefix + item + suffix;
    return out;
}

// This order gives the indexes TdmGuiUtils::NavNext (0) through NavZoomOut (7).
QStringList NavUpDown()
{
    return Named(QStringLiteral("nav"),
                 {QStringLiteral("next"), QStringLiteral("previous"), QStringLiteral("back"),
                  QStringLiteral("add"), QStringLiteral("delete"), QStringLiteral("edit"),
                  QStringLiteral("zoomin"), QStringLiteral("zoomout")});
}

// Unlike Numbered, it uses no padding: the names run from direction0 to direction9.
QStringList Direction()
{
    QStringList out;
    for (int i = 0; i < 10; ++i)
        out << Res(QStringLiteral("direction/direction%1").arg(i));
    return out;
}

QStringList WaitRequest()
{
    // Frames 00 to 11 take indexes 0 to 11, so "done" lands at 12 and "failed" at 13, matching
    // WaitDone and WaitFailed; "idle" is 14 and "pending" is 15.
    QStringList out = Numbered(QStringLiteral("wait/frame"), TdmGuiUtils::WaitFrameCount, 2);
    out << Named(QStringLiteral("wait"), {QStringLiteral("done"), QStringLiteral("failed"),
                                          QStringLiteral("idle"), QStringLiteral("pending")});
    return out;
}

QStringList Checks()
{
    return Named(QStringLiteral("checks"), {QStringLiteral("unchecked"), QStringLiteral("checked"),
                                            QStringLiteral("partial")});
}

QStringList Filter()
{
    return Named(QStringLiteral("filter"), {QStringLiteral("off"), QStringLiteral("on")});
}

// The tree-view list has no user of its own; it gathers the module, navigator,
// state, direction and check pictures.
QStringList Treeview()
{
    // The resulting indexes are: modules 0–13, navigate 14–40, states 41–49, nav 50–57, direction
    // 58–67, checks 68–70 and filter 71–72, for 73 pictures in all.
    QStringList out = Numbered(QStringLiteral("modules/module"), 14, 2);
    out << Numbered(QStringLiteral("navigate/navigate"), 27, 2) << StateImages(9) << NavUpDown()
        << Direction() << Checks() << Filter();
    return out;
}

QStringList Recording()
{
    return Named(QStringLiteral("recording"), {QStringLiteral("start"), QStringLiteral("stop")});
}

// Always returns an image of aPixels, transparent where the SVG does not draw. An unreadable
// resource yields a fully transparent image, and an empty size yields a null image.
QImage RenderSvg(const QString &aResource, QSize aPixels)
{
    QImage image(aPixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(aResource);
    if (renderer.isValid()) {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(aPixels)));
    }
    return image;
}

// An unreadable resource yields an empty size, which the callers treat as a picture they cannot
// draw.
QSize SvgSize(const QString &resource)
{
    QSvgRenderer renderer(resource);
    return renderer.isValid() ? renderer.defaultSize() : QSize();
}

// An icon of one list picture that draws it from its SVG at the size it is
// asked for, once per size and mode. Copies of the icon share the engine and
// so the pictures drawn.
class TListIconEngine : public QIconEngine
{
public:
    // The engine keeps what it draws from, not the list: an icon may outlive
    // the data module in a widget that is freed later.
    TListIconEngine(QString aResource, QSize aLogical, std::shared_ptr<int> aRenderCount)
        : FResource(std::move(aResource))
        , FLogical(aLogical)
        , FRenderCount(std::move(aRenderCount))
    {}

    // The copy takes the cached pixmaps and shares the same render counter.
    QIconEngine *clone() const override { return new TListIconEngine(*this); }
    QString key() const override { return QStringLiteral("TListIconEngine"); }

    // Fits the logical size inside the requested size: a 16x16 picture asked for at 32x24 answers
    // 24x24.
    QSize actualSize(const QSize &aSize, QIcon::Mode, QIcon::State) override
    {
        if (FLogical.isEmpty() || aSize.isEmpty())
            return {};
        return FLogical.scaled(aSize, Qt::KeepAspectRatio);
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override { return {FLogical}; }

    QPixmap pixmap(const QSize &aSize, QIcon::Mode aMode, QIcon::State aState) override
    {
        const QSize size = actualSize(aSize, aMode, aState);
        if (size.isEmpty())
            return {};
        // The mode sits above bit 48, the width in bits 24 to 47 and the height in the low 24
        // bits. The state is not part of the key.
        const quint64 key
            = quint64(aMode) << 48 | quint64(size.width()) << 24 | quint64(size.height());
        if (const auto kept = FPixmaps.constFind(key); kept != FPixmaps.constEnd())
            return *kept;
        QPixmap pixmap;
        // Only the Normal and Active modes are rendered from the SVG, and each such render raises
        // the shared count.
        if (aMode == QIcon::Normal || aMode == QIcon::Active) {
            ++*FRenderCount;
            pixmap = QPixmap::fromImage(RenderSvg(FResource, size));
        } else {
            // Disabled and selected looks come from the style, as for any icon.
            const QPixmap normal = this->pixmap(size, QIcon::Normal, aState);
            QStyleOption option;
            option.palette = QGuiApplication::palette();
            QStyle *style = QApplication::style();
            pixmap = style ? style->generatedIconPixmap(aMode, normal, &option) : normal;
        }
        FPixmaps.insert(key, pixmap);
        return pixmap;
    }

    void paint(QPainter *aPainter, const QRect &aRect, QIcon::Mode aMode,
               QIcon::State aState) override
    {
        // Without a device the ratio is 1.0. A 16x16 rectangle at ratio 1.5 asks for 24x24 device
        // pixels.
        const qreal ratio = aPainter->device() ? aPainter->device()->devicePixelRatio() : 1.0;
        const QSize pixels(int(std::lround(aRect.width() * ratio)),
                           int(std::lround(aRect.height() * ratio)));
        QPixmap pm = pixmap(pixels, aMode, aState);
        if (pm.isNull())
            return;
        // With the ratio set, the pixmap occupies the rectangle's logical size. A smaller
        // aspect-fitted result is centred in the rectangle.
        pm.setDevicePixelRatio(ratio);
        const QSizeF shown = pm.deviceIndependentSize();
        const QPointF at(aRect.x() + (aRect.width() - shown.width()) / 2,
                         aRect.y() + (aRect.height() - shown.height()) / 2);
        aPainter->drawPixmap(at, pm);
    }

private:
    QString FResource;
    QSize FLogical;
    std::shared_ptr<int> FRenderCount;
    // Keyed as in pixmap(), so each size and mode is drawn only once per engine.
    QHash<quint64, QPixmap> FPixmaps;
};

} // namespace

TnukImageList::TnukImageList(QString aName, Kind aKind, QSize aDesignSize, int aDesignDPI,
                             QStringList aResources, QStringList aItemNames)
    : FName(std::move(aName))
    , FKind(aKind)
    , FDesignSize(aDesignSize)
    , FDesignDPI(aDesignDPI)
    , FResources(std::move(aResources))
    , FItemNames(std::move(aItemNames))
{}

QSize TnukImageList::LogicalSize(int aIndex) const
{
    // A collection reads the size from its own picture; an index outside the list gives an empty
    // size.
    if (FKind == Kind::Collection) {
        if (aIndex < 0 || aIndex >= Count())
            return {};
        // Kept: reading the size parses the whole picture.
        auto kept = FSvgSizes.constFind(aIndex);
        if (kept == FSvgSizes.constEnd())
            kept = FSvgSizes.insert(aIndex, SvgSize(FResources.at(aIndex)));
        return *kept;
    }
    // A list scales its design size to 96 DPI and ignores aIndex. For example, 64x95 at 288 DPI
    // gives 21x32, and 48x48 at 192 DPI gives 24x24.
    return QSize(int(std::lround(FDesignSize.width() * 96.0 / FDesignDPI)),
                 int(std::lround(FDesignSize.height() * 96.0 / FDesignDPI)));
}

QString TnukImageList::ItemName(int aIndex) const
{
    // Lists built without names, and indexes outside the range, answer an empty string.
    return (aIndex >= 0 && aIndex < FItemNames.size()) ? FItemNames.at(aIndex) : QString();
}

int TnukImageList::IndexOfName(const QString &aName) const
{
    // Answers -1 when no item has that name.
    return int(FItemNames.indexOf(aName));
}

QImage TnukImageList::Image(int aIndex, qreal aDevicePixelRatio, QSize aPixelSize) const
{
    if (aIndex < 0 || aIndex >= Count())
        return {};
    // For example, a 16x16 list at ratio 1.25 renders at 20x20 pixels.
    QSize pixels = aPixelSize;
    if (pixels.isEmpty()) {
        const QSize logical = LogicalSize(aIndex);
        pixels = QSize(int(std::lround(logical.width() * aDevicePixelRatio)),
                       int(std::lround(logical.height() * aDevicePixelRatio)));
    }
    // No cache is used here: every call renders afresh and is counted.
    ++*FRenderCount;
    QImage image = RenderSvg(FResources.at(aIndex), pixels);
    image.setDevicePixelRatio(aDevicePixelRatio);
    return image;
}

QPixmap TnukImageList::Pixmap(int aIndex, qreal aDevicePixelRatio) const
{
    // Rendered for the GUI scale and marked with the screen's ratio only, so
    // the picture lays out at its logical size times the scale.
    const qreal scale = GuiScale();
    // GuiScale is read before the range check, but it only matters for indexes that are inside the
    // list.
    if (aIndex < 0 || aIndex >= Count())
        return {};
    // The picture, then the ratio and the scale in thousandths.
    const auto thousandths
        = [](qreal aValue) { return quint64(std::lround(aValue * 1000)) & 0xFFFFF; };
    const quint64 key
        = quint64(aIndex) << 40 | thousandths(aDevicePixelRatio) << 20 | thousandths(scale);
    if (const auto kept = FPixmapCache.constFind(key); kept != FPixmapCache.constEnd())
        return *kept;
    // The picture is rendered at ratio times scale but marked with the ratio alone, so a 16x16
    // list at ratio 1 and scale 2 gives a 32x32 pixmap that lays out at 32x32.
    QImage image = Image(aIndex, aDevicePixelRatio * scale);
    image.setDevicePixelRatio(aDevicePixelRatio);
    const QPixmap pixmap = QPixmap::fromImage(std::move(image));
    FPixmapCache.insert(key, pixmap);
    return pixmap;
}

QIcon TnukImageList::Icon(int aIndex) const
{
    if (aIndex < 0 || aIndex >= Count())
        return {};
    const auto cached = FIconCache.constFind(aIndex);
    if (cached != FIconCache.constEnd())
        return *cached;
    // Icons take the size their control asks for, with no GUI scale: large
    // mode asks for twice the size, and gets it drawn that large.
    const QIcon icon(new TListIconEngine(FResources.at(aIndex), LogicalSize(aIndex), FRenderCount));
    FIconCache.insert(aIndex, icon);
    return icon;
}

// Each initializer only builds path strings and names, so construction renders nothing.
TdmGuiUtils::TdmGuiUtils(QObject *aOwner)
    : QObject(aOwner)
    , imglstDirection(QStringLiteral("imglstDirection"), Kind::List, {16, 16}, 96, Direction())
    , imglstUpDownButton(
          QStringLiteral("imglstUpDownButton"), Kind::List, {16, 16}, 96,
          Named(QStringLiteral("updown"), {QStringLiteral("up"), QStringLiteral("down")}))
    , colFields(
          QStringLiteral("colFields"), Kind::Collection, {}, 96,
          Named(QStringLiteral("fields"), {QStringLiteral("soccer"), QStringLiteral("icehockey"),
                                           QStringLiteral("soccervert")}),
          {QStringLiteral("imgSoccerField"), QStringLiteral("imgIceHockeyField"),
           QStringLiteral("imgSoccerFieldVert")})
    , imgNavigate(QStringLiteral("imgNavigate"), Kind::List, {16, 16}, 96,
                  Numbered(QStringLiteral("navigate/navigate"), 27, 2))
    , imglsModuleSelector(QStringLiteral("imglsModuleSelector"), Kind::List, {64, 64}, 96,
                          Numbered(QStringLiteral("modules/module"), 14, 2))
    , imglstModalResult(QStringLiteral("imglstModalResult"), Kind::List, {16, 16}, 96,
                        Numbered(QStringLiteral("modal/modal"), 5, 1))
    , imglsDatabaseConnection(QStringLiteral("imglsDatabaseConnection"), Kind::List, {16, 16}, 96,
                              Numbered(QStringLiteral("dbconnection/connection"), 6, 1))
    , imgcolDatabase(QStringLiteral("imgcolDatabase"), Kind::Collection, {}, 96,
                     Named(QStringLiteral("database"), BadgeItems()),
                     BadgeNames(QStringLiteral("imgDatabase")))
    , imlMarkersLarge(QStringLiteral("imlMarkersLarge"), Kind::List, {32, 32}, 96,
                      Numbered(QStringLiteral("markers/marker"), 33, 2))
    , imlMarkersSmall(QStringLiteral("imlMarkersSmall"), Kind::List, {16, 16}, 96,
                      Numbered(QStringLiteral("markers/marker"), 33, 2))
    , imlTreeview(QStringLiteral("imlTreeview"), Kind::List, {16, 16}, 96, Treeview())
    , imgcolLiveData(QStringLiteral("imgcolLiveData"), Kind::Collection, {}, 96,
                     Named(QStringLiteral("livedata"), BadgeItems()),
                     BadgeNames(QStringLiteral("imgcolLiveData")))
    , imgcolZoming(
          QStringLiteral("imgcolZoming"), Kind::Collection, {}, 96,
          Named(QStringLiteral("nav"), {QStringLiteral("zoomout"), QStringLiteral("zoomin")}),
          {QStringLiteral("imgcolZomingOut"), QStringLiteral("imgcolZomingIn")})
    , imgColDatabaseLarge(QStringLiteral("imgColDatabaseLarge"), Kind::Collection, {}, 96,
                          Named(QStringLiteral("database"), BadgeItems()),
                          BadgeNames(QStringLiteral("imgDatabase"), QStringLiteral("Large")))
    , imgcolLiveDataLarge(QStringLiteral("imgcolLiveDataLarge"), Kind::Collection, {}, 96,
                          Named(QStringLiteral("livedata"), BadgeItems()),
                          BadgeNames(QStringLiteral("imgcolLiveData"), QStringLiteral("Large")))
    , imlStateSmall(QStringLiteral("imlStateSmall"), Kind::List, {16, 16}, 96, SevenStates())
    , imgColState(QStringLiteral("imgColState"), Kind::Collection, {}, 96, SevenStates(),
                  {QStringLiteral("imgColStateUnknown"), QStringLiteral("imgColStateOK"),
                   QStringLiteral("imgColStateRecord"), QStringLiteral("imgColStateInfo"),
                   QStringLiteral("imgColStateWarning"), QStringLiteral("imgColStateError"),
                   QStringLiteral("imgColStateForbidden")})
    , imlStateLarge1(QStringLiteral("imlStateLarge1"), Kind::List, {32, 32}, 96, StateImages(8))
    , imgStateMiddle1(QStringLiteral("imgStateMiddle1"), Kind::List, {24, 24}, 96, StateImages(8))
    , imlWaitRequest(QStringLiteral("imlWaitRequest"), Kind::List, {32, 32}, 96, WaitRequest())
    , imgRecording(QStringLiteral("imgRecording"), Kind::List, {32, 32}, 96, Recording())
    , imgcolUnknowAthlete(QStringLiteral("imgcolUnknowAthlete"), Kind::Collection, {}, 96,
                          {Res(QStringLiteral("athlete/unknown"))},
                          {QStringLiteral("imgUnknownAthlete")})
    , imgSummaryOptions(QStringLiteral("imgSummaryOptions"), Kind::List, {64, 95}, 288,
                        Numbered(QStringLiteral("summary/summary"), 21, 2))
    , imgStateMiddle2(QStringLiteral("imgStateMiddle2"), Kind::List, {48, 48}, 192, StateImages(9))
    , imgRecording2(QStringLiteral("imgRecording2"), Kind::List, {64, 64}, 192, Recording())
    , imlStateLarge2(QStringLiteral("imlStateLarge2"), Kind::List, {64, 64}, 192, StateImages(9))
    , imlNavUpDown(QStringLiteral("imlNavUpDown"), Kind::List, {64, 64}, 192, NavUpDown())
    , imgChecks(QStringLiteral("imgChecks"), Kind::List, {32, 32}, 192, Checks())
    , imgFilter(QStringLiteral("imgFilter"), Kind::List, {32, 32}, 192, Filter())
    , imglstWebServer(
          QStringLiteral("imglstWebServer"), Kind::Collection, {}, 96,
          Numbered(QStringLiteral("webserver/server"), 5, 1).mid(1),
          {QStringLiteral("imglstWebServerItem1"), QStringLiteral("imglstWebServerItem2"),
           QStringLiteral("imglstWebServerItem3"), QStringLiteral("imglstWebServerItem4")})
{
    // This must run before DataModuleCreate, which renders from these resources.
    InitGuiUtilsResources();
    // A second instance leaves the first one registered.
    if (!dmGuiUtils)
        dmGuiUtils = this;
    DataModuleCreate();
}

TdmGuiUtils::~TdmGuiUtils()
{
    // Another instance being destroyed leaves the registered pointer untouched.
    if (dmGuiUtils == this)
        dmGuiUtils = nullptr;
}

QList<const TnukImageList *> TdmGuiUtils::AllLists() const
{
    // The pointers refer to members of this object and stay valid only as long as it lives.
    return {&imglstDirection,
            &imglstUpDownButton,
            &colFields,
            &imgNavigate,
            &imglsModuleSelector,
            &imglstModalResult,
            &imglsDatabaseConnection,
            &imgcolDatabase,
            &imlMarkersLarge,
            &imlMarkersSmall,
            &imlTreeview,
            &imgcolLiveData,
            &imgcolZoming,
            &imgColDatabaseLarge,
            &imgcolLiveDataLarge,
            &imlStateSmall,
            &imgColState,
            &imlStateLarge1,
            &imgStateMiddle1,
            &imlWaitRequest,
            &imgRecording,
            &imgcolUnknowAthlete,
            &imgSummaryOptions,
            &imgStateMiddle2,
            &imgRecording2,
            &imlStateLarge2,
            &imlNavUpDown,
            &imgChecks,
            &imgFilter,
            &imglstWebServer};
}

void TdmGuiUtils::DataModuleCreate()
{
    // Rendered at its logical size and ratio 1. An unreadable resource has an empty size and so
    // gives a null image, which leaves the bytes empty.
    const QImage picture = imgcolUnknowAthlete.Image(0);
    FUnknownAthleteImage.clear();
    if (picture.isNull())
        return;
    QBuffer buffer(&FUnknownAthleteImage);
    buffer.open(QIODevice::WriteOnly);
    // If the PNG encoding fails, the bytes are emptied rather than left half written.
    if (!picture.save(&buffer, "PNG"))
        FUnknownAthleteImage.clear();
}

QByteArray GetUnknownAthleteImage()
{
    // Answers empty bytes while dmGuiUtils is null, for example before the module is created or
    // after it is destroyed.
    return dmGuiUtils ? dmGuiUtils->UnknownAthleteImage() : QByteArray();
}
