/*
 * Keeps the application's look in step with a root skin name and a GUI scale: a touch-sized proxy
 * of Fusion, a palette and a generated style sheet are applied to the whole QApplication while a
 * known skin is active. The helper is created when the core application starts, chains itself onto
 * the root look-and-feel's change callback and filters window activation. When the skin or scale
 * changes it re-applies the application look and tags every window's widgets with the skin name,
 * re-polishing them. TDesignScale drops the scale to 1.0 for its lifetime so forms are built in
 * design pixels, and RecordDesignSizes stores each widget's design sizes as dynamic properties.
 */
#include "dxControlsSkinHelper.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPainter>
#include <QPolygonF>
#include <QProxyStyle>
#include <QRegularExpression>
#include <QStyleFactory>
#include <QStyleOptionSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QWidget>

#include <algorithm>
#include <cmath>

// Null before the startup function runs and after the post routine frees it; GuiScale then answers
// 1.0.
TdxControlsSkinHelper *ControlsSkinHelper = nullptr;

void TnukRootLookAndFeel::SetSkinName(const QString &aSkinName)
{
    // An unchanged name returns early, so the change callback fires only on a real change.
    if (aSkinName == FSkinName)
        return;
    FSkinName = aSkinName;
    if (FOnChanged)
        FOnChanged();
}

TnukRootLookAndFeel &RootLookAndFeel()
{
    // Built on first use and shared by every caller, so the skin name and callback live in one
    // place.
    static TnukRootLookAndFeel root;
    return root;
}

bool IsSkinPainterActive()
{
    // Only a name listed by SkinNames counts; any other name leaves the platform's own look in
    // place.
    return nukSkins::IsKnownSkin(RootLookAndFeel().SkinName());
}

double GuiScale()
{
    return ControlsSkinHelper ? ControlsSkinHelper->Scale() : 1.0;
}

int GuiScaled(int aDesignPixels)
{
    // Rounds half away from zero: 30 design pixels at a scale of 1.25 is 37.5, which becomes 38.
    return int(std::lround(aDesignPixels * GuiScale()));
}

namespace {

// The icon size a control shows its pictures in, for the controls that have
// one; an invalid size for the others.
QSize IconSizeOf(const QWidget *aWidget)
{
    // Each cast is tried in turn, and the first widget class that matches gives the size.
    if (const auto *b = qobject_cast<const QAbstractButton *>(aWidget))
        return b->iconSize();
    if (const auto *t = qobject_cast<const QTabWidget *>(aWidget))
        return t->iconSize();
    if (const auto *t = qobject_cast<const QTabBar *>(aWidget))
        return t->iconSize();
    if (const auto *c = qobject_cast<const QComboBox *>(aWidget))
        return c->iconSize();
    if (const auto *v = qobject_cast<const QAbstractItemView *>(aWidget))
        return v->iconSize();
    return {};
}

} // namespace

// Records each widget's design sizes once, so later scaling can always start again from the
// unscaled values.
void RecordDesignSizes(QWidget *aControl)
{
    // Default icon sizes come from the style's metrics, which follow the
    // scale.
    QList<QWidget *> widgets = aControl->findChildren<QWidget *>();
    // findChildren returns only descendants, so the control itself is added at the front.
    widgets.prepend(aControl);
    for (QWidget *w : widgets) {
        // A widget already marked is skipped, so a second call after scaling cannot overwrite the
        // design values with scaled ones.
        if (w->property("nukBaseKnown").toBool())
            continue;
        w->setProperty("nukBaseKnown", true);
        w->setProperty("nukBaseMin", w->minimumSize());
        w->setProperty("nukBaseMax", w->maximumSize());
        // Qt gives -1 here for a font whose size was set in pixels.
        w->setProperty("nukBaseFont", w->font().pointSizeF());
        // Records whether the font was set on the widget itself rather than inherited.
        w->setProperty("nukFontSet", w->testAttribute(Qt::WA_SetFont));
        w->setProperty("nukBaseIcon", IconSizeOf(w));
    }
}

namespace nukSkins {
namespace {

const QString Metropolis = QStringLiteral("Metropolis");
const QString Office2019Colorful = QStringLiteral("Office2019Colorful");

struct SkinColors
{
    QColor window, base, alternate, text, disabledText, button, accent, accentText, mid, header;
};

// Any name other than Office2019Colorful, including an unknown one, gets the Metropolis colours.
SkinColors ColorsOf(const QString &skin)
{
    if (skin == Office2019Colorful) {
        return {QColor(0xF3, 0xF3, 0xF3), Qt::white,
                QColor(0xF7, 0xF9, 0xFC), QColor(0x26, 0x26, 0x26),
                QColor(0xA0, 0xA0, 0xA0), QColor(0xFD, 0xFD, 0xFD),
                QColor(0x2B, 0x57, 0x9A), Qt::white,
                QColor(0xC6, 0xC6, 0xC6), QColor(0x2B, 0x57, 0x9A)};
    }
    // Metropolis: flat white surfaces, dark text and a clear blue accent.
    return {Qt::white,
            Qt::white,
            QColor(0xF4, 0xF4, 0xF4),
            QColor(0x1F, 0x1F, 0x1F),
            QColor(0x9E, 0x9E, 0x9E),
            QColor(0xF0, 0xF0, 0xF0),
            QColor(0x00, 0x72, 0xC6),
            Qt::white,
            QColor(0xC8, 0xC8, 0xC8),
            QColor(0xE6, 0xE6, 0xE6)};
}

// 20 design pixels at a scale of 1.5 gives 30; 3 at 0.2 gives 1.
int ScaledPixels(int aPixels, double aScale)
{
    return int(std::lround(aPixels * aScale));
}

// Fusion with touch-sized metrics, flat scroll bars and arrows that grow with their button. The
// scale can be changed on the live instance, so one style object serves every scale change.
class TouchStyle : public QProxyStyle
{
public:
    explicit TouchStyle(double aScale)
        : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion")))
        , FScale(aScale)
    {}

    void SetScale(double aScale) { FScale = aScale; }

    int pixelMetric(PixelMetric metric, const QStyleOption *option,
                    const QWidget *widget) const override
    {
        switch (metric) {
        // At a scale of 2.0 the scroll bar becomes 40 pixels thick.
        case PM_ScrollBarExtent: return ScaledPixels(20, FScale);
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight: return ScaledPixels(22, FScale);
        case PM_SliderThickness:
        case PM_SliderLength: return ScaledPixels(24, FScale);
        // Icons of controls that do not set their own size.
        case PM_SmallIconSize:
        case PM_ButtonIconSize:
        case PM_TabBarIconSize:
        case PM_ListViewIconSize:
        case PM_ToolBarIconSize:
        case PM_LargeIconSize:
        case PM_IconViewIconSize:
            // Scales the metric the base style would give: a base size of 16 at a scale of 2.0
            // becomes 32.
            return ScaledPixels(QProxyStyle::pixelMetric(metric, option, widget), FScale);
        default: return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // Arrows of tool buttons, drop-down buttons and the like grow with their
    // button (Fusion's stay at 8 pixels, however large the scale).
    void drawPrimitive(PrimitiveElement anElement, const QStyleOption *anOption, QPainter *aPainter,
                       const QWidget *aWidget) const override
    {
        Qt::ArrowType arrow = Qt::NoArrow;
        switch (anElement) {
        case PE_IndicatorArrowUp: arrow = Qt::UpArrow; break;
        case PE_IndicatorArrowDown: arrow = Qt::DownArrow; break;
        case PE_IndicatorArrowLeft: arrow = Qt::LeftArrow; break;
        case PE_IndicatorArrowRight: arrow = Qt::RightArrow; break;
        // Only the four arrow elements are drawn here; everything else goes to Fusion.
        default: QProxyStyle::drawPrimitive(anElement, anOption, aPainter, aWidget); return;
        }
        const QRect &area = anOption->rect;
        // A third of the shorter side, at least 2 and at most 8 times the scale: a 30 x 24 area
        // gives 8, and a 60 x 60 area at scale 2 gives 20, clamped to 16.
        const double half
            = std::clamp(std::min(area.width(), area.height()) / 3.0, 2.0, 8.0 * FScale);
        DrawArrow(aPainter, area, arrow, half,
                  anOption->palette.color(anOption->state.testFlag(State_Enabled)
                                              ? QPalette::Active
                                              : QPalette::Disabled,
                                          QPalette::ButtonText));
    }

    void drawComplexControl(ComplexControl aControl, const QStyleOptionComplex *anOption,
                            QPainter *aPainter, const QWidget *aWidget) const override
    {
        // Only a scroll bar that comes with a slider option is drawn by this code; any other
        // control or option falls through to Fusion.
        if (aControl == CC_ScrollBar) {
            if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(anOption)) {
                DrawScrollBar(*bar, aPainter, aWidget);
                return;
            }
        }
        QProxyStyle::drawComplexControl(aControl, anOption, aPainter, aWidget);
    }

private:
    // Flat, as the skins' surfaces are, and for the main thread's sake: Qt's
    // raster engine splits a blended fill or line of more than about a
    // hundred rows over its global thread pool and waits for the pieces, and
    // Fusion's bar (gradients and translucent outlines along the whole table)
    // paid that hand-off on every repaint, 8 to 13 ms on a busy machine.
    // Opaque fills of whole rectangles are written in place. The geometry and
    // so the hit areas stay Fusion's.
    void DrawScrollBar(const QStyleOptionSlider &aBar, QPainter *aPainter,
                       const QWidget *aWidget) const
    {
        const QPalette &palette = aBar.palette;
        const bool horizontal = aBar.orientation == Qt::Horizontal;
        const bool sunken = aBar.state.testFlag(State_Sunken);
        // The whole track is filled opaquely first, so the parts below only paint over it.
        aPainter->fillRect(aBar.rect, palette.color(QPalette::Button));

        // A sub-control not asked for in subControls yields an empty rectangle, which later steps
        // skip.
        const auto part = [&](SubControl aPart) {
            return aBar.subControls.testFlag(aPart)
                       ? proxy()->subControlRect(CC_ScrollBar, &aBar, aPart, aWidget)
                       : QRect();
        };
        // Only the active part is shaded: darker by 135 when pressed, by 112 when merely hovered.
        const auto pressedShade = [&](SubControl aPart, const QColor &aColor) {
            if (!aBar.activeSubControls.testFlag(aPart))
                return aColor;
            return sunken ? aColor.darker(135) : aColor.darker(112);
        };

        // An empty range (maximum equal to minimum) leaves a plain track with no thumb.
        if (const QRect slider = part(SC_ScrollBarSlider);
            !slider.isEmpty() && aBar.maximum > aBar.minimum) {
            // A margin along the bar, so the handle reads as a thumb in its track.
            const int margin = std::max(1, ScaledPixels(3, FScale));
            const QRect thumb = horizontal ? slider.adjusted(0, margin, 0, -margin)
                                           : slider.adjusted(margin, 0, -margin, 0);
            aPainter->fillRect(thumb,
                               pressedShade(SC_ScrollBarSlider, palette.color(QPalette::Mid)));
        }

        const bool rightToLeft = aBar.direction == Qt::RightToLeft;
        for (const SubControl button : {SC_ScrollBarSubLine, SC_ScrollBarAddLine}) {
            const QRect area = part(button);
            if (area.isEmpty())
                continue;
            // A line button gets a fill only while it is pressed; otherwise only its arrow is
            // drawn on the track.
            if (aBar.activeSubControls.testFlag(button) && sunken)
                aPainter->fillRect(area, pressedShade(button, palette.color(QPalette::Mid)));
            const bool back = button == SC_ScrollBarSubLine;
            Qt::ArrowType arrow;
            // Right-to-left flips the horizontal arrows: the sub-line button is back, and back
            // differs from rightToLeft only in left-to-right layouts, so it points right when the
            // layout is mirrored.
            if (horizontal)
                arrow = back != rightToLeft ? Qt::LeftArrow : Qt::RightArrow;
            else
                arrow = back ? Qt::UpArrow : Qt::DownArrow;
            // A sixth of the button's shorter side, at least 2: a 40-pixel button gives a half
            // width of about 6.7.
            DrawArrow(aPainter, area, arrow,
                      std::max(2.0, std::min(area.width(), area.height()) / 6.0),
                      palette.color(aBar.state.testFlag(State_Enabled) ? QPalette::Active
                                                                       : QPalette::Disabled,
                                    QPalette::ButtonText));
        }
    }

    // A solid triangle, 2 x half wide and half deep, in the middle of its
    // area; callers size it from the area, so that it grows with its button
    // in large mode (Fusion's arrow stays at 8 pixels).
    static void DrawArrow(QPainter *aPainter, const QRect &anArea, Qt::ArrowType anArrow,
                          double half, const QColor &aColor)
    {
        // Each triangle is centred on the area: its base lies half/2 from the centre on one side
        // and its tip half/2 on the other.
        const QPointF c = QRectF(anArea).center();
        QPolygonF triangle;
        switch (anArrow) {
        case Qt::UpArrow:
            triangle << QPointF(c.x() - half, c.y() + half / 2)
                     << QPointF(c.x() + half, c.y() + half / 2) << QPointF(c.x(), c.y() - half / 2);
            break;
        case Qt::DownArrow:
            triangle << QPointF(c.x() - half, c.y() - half / 2)
                     << QPointF(c.x() + half, c.y() - half / 2) << QPointF(c.x(), c.y() + half / 2);
            break;
        case Qt::LeftArrow:
            triangle << QPointF(c.x() + half / 2, c.y() - half)
                     << QPointF(c.x() + half / 2, c.y() + half) << QPointF(c.x() - half / 2, c.y());
            break;
        // RightArrow, and any other arrow type, draws pointing right.
        default:
            triangle << QPointF(c.x() - half / 2, c.y() - half)
                     << QPointF(c.x() - half / 2, c.y() + half) << QPointF(c.x() + half / 2, c.y());
            break;
        }
        // Save and restore keep the antialiasing, pen and brush from leaking into the caller's
        // later painting.
        aPainter->save();
        aPainter->setRenderHint(QPainter::Antialiasing);
        aPainter->setPen(Qt::NoPen);
        aPainter->setBrush(aColor);
        aPainter->drawPolygon(triangle);
        aPainter->restore();
    }

    double FScale;
};

} // namespace

QStringList SkinNames()
{
    // The first name in this list is the Metropolis skin.
    return {Metropolis, Office2019Colorful};
}

bool IsKnownSkin(const QString &aSkinName)
{
    return SkinNames().contains(aSkinName);
}

// Builds the palette from ColorsOf, so an unknown name yields the Metropolis palette.
QPalette Palette(const QString &aSkinName)
{
    const SkinColors c = ColorsOf(aSkinName);
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternate);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::Highlight, c.accent);
    p.setColor(QPalette::HighlightedText, c.accentText);
    p.setColor(QPalette::ToolTipBase, QColor(0xFF, 0xFF, 0xE1));
    p.setColor(QPalette::ToolTipText, c.text);
    p.setColor(QPalette::PlaceholderText, c.disabledText);
    p.setColor(QPalette::Link, c.accent);
    p.setColor(QPalette::Mid, c.mid);
    // The disabled text roles share one grey, so disabled controls read alike across the widget
    // kinds.
    for (const auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, c.disabledText);
    p.setColor(QPalette::Disabled, QPalette::Highlight, c.mid);
    return p;
}

QString StyleSheet(const QString &aSkinName, double aScale)
{
    // An unknown skin gives an empty sheet.
    if (!IsKnownSkin(aSkinName))
        return {};
    const SkinColors c = ColorsOf(aSkinName);
    // The Office header is filled with the blue accent, so its text is white; Metropolis's light
    // grey header keeps the dark text colour.
    const QString headerText
        = aSkinName == Office2019Colorful ? QStringLiteral("white") : c.text.name();
    // Touch targets of at least about 30 pixels and a font that reads at arm's
    // length; fixed sizes set by forms still win. Sizes are written as
    // placeholders in design pixels and filled in at the scale.
    QString sheet = QStringLiteral(R"(
QWidget { font-size: {font}pt; }
QPushButton, QToolButton { min-height: {30}px; padding: {2}px {10}px; }
QPushButton { border: 1px solid %1; border-radius: {2}px; background: %2; }
QPushButton:hover { border-color: %3; }
QPushButton:pressed, QPushButton:checked { background: %3; color: %4; }
QPushButton:default { border: 2px solid %3; }
QPushButton:disabled { color: %5; }
QPushButton:flat { border: none; background: transparent; }
QLineEdit, QAbstractSpinBox, QComboBox { min-height: {30}px; padding: 0 {6}px; }
QTabBar::tab { min-height: {32}px; padding: 0 {14}px; }
QHeaderView::section { min-height: {28}px; padding: 0 {6}px; background: %6; color: %7;
                       border: none; border-right: 1px solid %1; border-bottom: 1px solid %1; }
QTableView, QTreeView, QListView { gridline-color: %1; selection-background-color: %3;
                                   selection-color: %4; }
QToolTip { padding: {4}px; }
)")
                        .arg(c.mid.name(), c.button.name(), c.accent.name(), c.accentText.name(),
                             c.disabledText.name(), c.header.name(), headerText);
    // The font is not rounded: a scale of 1.25 gives 12.5pt.
    sheet.replace(QStringLiteral("{font}"), QString::number(10 * aScale));
    // Matches only braces holding digits, so the rule blocks of the sheet, whose braces hold
    // declarations, are left alone.
    static const QRegularExpression sizes(QStringLiteral("\\{(\\d+)\\}"));
    QString out;
    qsizetype last = 0;
    // Copies the text between matches and puts the scaled number in place of each placeholder:
    // {30} at 1.5 becomes 45, {2} at 1.25 becomes 3.
    for (auto it = sizes.globalMatch(sheet); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(sheet).mid(last, m.capturedStart() - last);
        out += QString::number(ScaledPixels(m.captured(1).toInt(), aScale));
        last = m.capturedEnd();
    }
    // The tail after the last placeholder, or the whole sheet when none matched.
    out += QStringView(sheet).mid(last);
    return out;
}

QStyle *CreateStyle(double aScale)
{
    // Returns a new object; whoever receives it is responsible for it, here
    // QApplication::setStyle.
    return new TouchStyle(aScale);
}

bool IsTouchStyle(const QStyle *aStyle)
{
    return dynamic_cast<const TouchStyle *>(aStyle) != nullptr;
}

} // namespace nukSkins

TdxControlsSkinHelper::TdxControlsSkinHelper() = default;

TdxControlsSkinHelper::~TdxControlsSkinHelper()
{
    // Hands the change callback back only if this helper ever took it over.
    if (FAssigned)
        ResetEventHandlers();
}

void TdxControlsSkinHelper::ProcessControl(QWidget *AControl)
{
    if (!AControl)
        return;
    const QString root = RootLookAndFeel().SkinName();
    // Writes the property and re-polishes only when the name differs, so an unchanged widget is
    // not re-polished on every activation.
    if (AControl->property(SkinNameProperty).toString() != root) {
        AControl->setProperty(SkinNameProperty, root);
        // Style sheets may select on the property; they see it only after a
        // fresh polish.
        if (AControl->style()) {
            AControl->style()->unpolish(AControl);
            AControl->style()->polish(AControl);
        }
    }
    const QObjectList children = AControl->children();
    for (QObject *child : children) {
        // Child windows such as dialogs are skipped here; they are processed as top-level widgets
        // or when they become active.
        if (auto *w = qobject_cast<QWidget *>(child); w && !w->isWindow())
            ProcessControl(w);
    }
}

void TdxControlsSkinHelper::AssignEventHandlers()
{
    TnukRootLookAndFeel &root = RootLookAndFeel();
    // Keeps the callback that was there before, so RootLookAndFeelChanged can call it after its
    // own work.
    FPrevRootLookAndFeelChanged = root.OnChanged();
    root.SetOnChanged([this] { RootLookAndFeelChanged(); });
    // The application-wide filter is installed once, and only when a core application exists.
    if (!FAssigned && QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
    FAssigned = true;
}

void TdxControlsSkinHelper::ResetEventHandlers()
{
    RootLookAndFeel().SetOnChanged(FPrevRootLookAndFeelChanged);
}

void TdxControlsSkinHelper::RootLookAndFeelChanged()
{
    // With an inactive skin the application keeps its look; the earlier callback is still called.
    if (IsSkinPainterActive()) {
        ApplyToApplication();
        ProcessAllForms();
    }
    if (FPrevRootLookAndFeelChanged)
        FPrevRootLookAndFeelChanged();
}

void TdxControlsSkinHelper::ActiveFormChanged()
{
    // The active window is processed, which may differ from the widget whose event started it.
    if (IsSkinPainterActive())
        ProcessForm(QApplication::activeWindow());
}

void TdxControlsSkinHelper::ProcessForm(QWidget *aForm)
{
    if (!aForm)
        return;
    ProcessControl(aForm);
}

void TdxControlsSkinHelper::ProcessAllForms()
{
    const QWidgetList forms = QApplication::topLevelWidgets();
    for (QWidget *form : forms)
        ProcessForm(form);
}

bool TdxControlsSkinHelper::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    // A WindowActivate reaching any window makes the current active window processed.
    if (aEvent->type() == QEvent::WindowActivate) {
        if (auto *w = qobject_cast<QWidget *>(aWatched); w && w->isWindow())
            ActiveFormChanged();
    }
    // The event is never swallowed; it goes on to its receiver.
    return QObject::eventFilter(aWatched, aEvent);
}

void TdxControlsSkinHelper::SetScale(double aScale)
{
    // A non-positive or unchanged scale is ignored.
    if (aScale <= 0 || aScale == FScale)
        return;
    FScale = aScale;
    if (auto *touch = dynamic_cast<nukSkins::TouchStyle *>(FStyle.data()))
        touch->SetScale(aScale);
    if (IsSkinPainterActive())
        ApplyToApplication();
    // Emitted even while no skin is active, so listeners follow the scale regardless.
    Q_EMIT ScaleChanged(aScale);
}

TdxControlsSkinHelper::TDesignScale::TDesignScale(QWidget *aRoot)
    : FRoot(aRoot)
{
    TdxControlsSkinHelper *helper = ControlsSkinHelper;
    // With no helper, or at a scale of 1.0 already, the object does nothing, and its destructor
    // does nothing either.
    if (!helper || helper->FScale == 1.0)
        return;
    FHelper = helper;
    FScale = helper->FScale;
    // Only the answers change, not what is applied: the application keeps
    // its sheet, and nothing is painted while this lives.
    helper->FScale = 1.0;
    if (auto *touch = dynamic_cast<nukSkins::TouchStyle *>(helper->FStyle.data()))
        touch->SetScale(1.0);
    // aRoot's own sheet wins over the application's: the controls made in it
    // are polished at the design sizes.
    if (IsSkinPainterActive() && FRoot && FRoot->styleSheet().isEmpty()) {
        FRoot->setStyleSheet(nukSkins::StyleSheet(RootLookAndFeel().SkinName(), 1.0));
        FSheet = true;
    }
}

TdxControlsSkinHelper::TDesignScale::~TDesignScale()
{
    // Does nothing if the helper was freed or replaced meanwhile, so a stale pointer is not
    // written through.
    if (!FHelper || FHelper != ControlsSkinHelper)
        return;
    FHelper->FScale = FScale;
    if (auto *touch = dynamic_cast<nukSkins::TouchStyle *>(FHelper->FStyle.data()))
        touch->SetScale(FScale);
    // Polishes aRoot's controls again, at the application's scaled sheet.
    if (FSheet && FRoot)
        FRoot->setStyleSheet(QString());
}

void TdxControlsSkinHelper::ApplyToApplication()
{
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    const QString skin = RootLookAndFeel().SkinName();
    // Returns when skin and scale both match what was last applied, so repeated calls do not
    // re-polish every widget.
    if (!app || (skin == FAppliedSkin && FScale == FAppliedScale))
        return;
    const bool sameSkin = skin == FAppliedSkin;
    FAppliedSkin = skin;
    FAppliedScale = FScale;
    // The style is created and set once; later scale changes reach it through SetScale.
    if (!FStyle) {
        FStyle = nukSkins::CreateStyle(FScale);
        QApplication::setStyle(FStyle);
    }
    // Colours depend only on the skin, so the palette is replaced only when the skin changed.
    if (!sameSkin)
        QApplication::setPalette(nukSkins::Palette(skin));
    // Re-polishes every widget: fonts, metrics and sizes follow at once.
    app->setStyleSheet(nukSkins::StyleSheet(skin, FScale));
}

namespace {

void FreeControlsSkinHelper()
{
    // Registered with qAddPostRoutine, so it runs as the core application is destroyed.
    delete ControlsSkinHelper;
    ControlsSkinHelper = nullptr;
}

void CreateControlsSkinHelper()
{
    // A second call keeps the existing helper.
    if (ControlsSkinHelper)
        return;
    ControlsSkinHelper = new TdxControlsSkinHelper;
    ControlsSkinHelper->AssignEventHandlers();
    qAddPostRoutine(FreeControlsSkinHelper);
}

} // namespace

// Qt calls this when the QCoreApplication is constructed, so the helper exists before any form is
// shown.
Q_COREAPP_STARTUP_FUNCTION(CreateControlsSkinHelper)
