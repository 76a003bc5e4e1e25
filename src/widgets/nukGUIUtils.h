#pragma once

#include <QByteArray>
#include <QHash>
#include <QIcon>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPixmap>
#include <QSize>
#include <QStringList>

#include <memory>

// One image list or image collection of the shared data module: the pictures
// are SVG resources, addressed by index as the forms expect. A list has one
// design size at a design resolution; a collection's items keep the size of
// their own picture.
class TnukImageList
{
public:
    enum class Kind { List, Collection };

    TnukImageList(QString aName, Kind aKind, QSize aDesignSize, int aDesignDPI,
                  QStringList aResources, QStringList aItemNames = {});

    const QString &Name() const { return FName; }
    Kind ListKind() const { return FKind; }
    int Count() const { return int(FResources.size()); }
    // Width x height in pixels at DesignDPI; empty for a collection.
    QSize DesignSize() const { return FDesignSize; }
    int DesignDPI() const { return FDesignDPI; }
    // The size in device-independent pixels (96 per inch) in which the
    // pictures are shown; for a collection item, its picture's own size.
    QSize LogicalSize(int aIndex = 0) const;

    const QString &ResourcePath(int aIndex) const { return FResources.at(aIndex); }
    // Collections name their items; lists answer an empty text.
    QString ItemName(int aIndex) const;
    int IndexOfName(const QString &aName) const;

    // The picture at aPixelSize device pixels (LogicalSize x aDevicePixelRatio
    // when empty); a null image outside the list.
    QImage Image(int aIndex, qreal aDevicePixelRatio = 1.0, QSize aPixelSize = {}) const;
    // The picture at the current GUI scale (GuiScale): its device-independent
    // size is LogicalSize x the scale, so it doubles in large mode. Rendered
    // once per picture, ratio and scale: headers ask for theirs on every paint.
    QPixmap Pixmap(int aIndex, qreal aDevicePixelRatio = 1.0) const;
    // The picture as an icon, drawn from its SVG at each size a control
    // asks for, once per size and mode, and kept: a page made with many
    // buttons renders nothing until they are painted. A null icon outside
    // the list.
    QIcon Icon(int aIndex) const;

    // How many pictures this list has drawn from SVG so far.
    int RenderCount() const { return *FRenderCount; }

private:
    QString FName;
    Kind FKind;
    QSize FDesignSize;
    int FDesignDPI;
    QStringList FResources;
    QStringList FItemNames;
    mutable QHash<int, QIcon> FIconCache;
    mutable QHash<quint64, QPixmap> FPixmapCache;
    mutable QHash<int, QSize> FSvgSizes;
    // Shared with the icons, which draw on their own.
    std::shared_ptr<int> FRenderCount = std::make_shared<int>(0);
};

// The shared image lists and collections that the main window, the dialogs
// and the module frames take their pictures from, and the placeholder
// picture of athletes without a photo. One instance, dmGuiUtils, lives from
// before the main window to the end of the program.
class TdmGuiUtils : public QObject
{
    Q_OBJECT
public:
    explicit TdmGuiUtils(QObject *aOwner = nullptr);
    ~TdmGuiUtils() override;

    // Indexes other forms rely on.
    static constexpr int WaitFrameCount = 12;
    static constexpr int WaitDone = 12;
    static constexpr int WaitFailed = 13;
    static constexpr int NavNext = 0, NavPrevious = 1, NavBack = 2, NavAdd = 3, NavDelete = 4,
                         NavEdit = 5, NavZoomIn = 6, NavZoomOut = 7;
    static constexpr int NavigateClose = 25;
    static constexpr int ModalResultOK = 0, ModalResultCancel = 1;
    static constexpr int RecordingStart = 0, RecordingStop = 1;
    static constexpr int FilterOff = 0, FilterOn = 1;
    static constexpr int ZoomingOut = 0, ZoomingIn = 1;

    const TnukImageList imglstDirection;
    const TnukImageList imglstUpDownButton;
    const TnukImageList colFields;
    const TnukImageList imgNavigate;
    const TnukImageList imglsModuleSelector;
    const TnukImageList imglstModalResult;
    const TnukImageList imglsDatabaseConnection;
    const TnukImageList imgcolDatabase;
    const TnukImageList imlMarkersLarge;
    const TnukImageList imlMarkersSmall;
    const TnukImageList imlTreeview;
    const TnukImageList imgcolLiveData;
    const TnukImageList imgcolZoming;
    const TnukImageList imgColDatabaseLarge;
    const TnukImageList imgcolLiveDataLarge;
    const TnukImageList imlStateSmall;
    const TnukImageList imgColState;
    const TnukImageList imlStateLarge1;
    const TnukImageList imgStateMiddle1;
    const TnukImageList imlWaitRequest;
    const TnukImageList imgRecording;
    const TnukImageList imgcolUnknowAthlete;
    const TnukImageList imgSummaryOptions;
    const TnukImageList imgStateMiddle2;
    const TnukImageList imgRecording2;
    const TnukImageList imlStateLarge2;
    const TnukImageList imlNavUpDown;
    const TnukImageList imgChecks;
    const TnukImageList imgFilter;
    const TnukImageList imglstWebServer;

    // Every list and collection, in declaration order.
    QList<const TnukImageList *> AllLists() const;

    // The placeholder athlete picture as PNG bytes, made once at creation.
    QByteArray UnknownAthleteImage() const { return FUnknownAthleteImage; }

private:
    void DataModuleCreate();

    QByteArray FUnknownAthleteImage;
};

// The one instance; set while a TdmGuiUtils exists.
extern TdmGuiUtils *dmGuiUtils;

// A copy of the placeholder athlete picture (PNG), or empty bytes while no
// data module exists.
QByteArray GetUnknownAthleteImage();
