#pragma once

#include <QObject>
#include <QPalette>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QStyle>

#include <functional>

class QWidget;

// The application-wide skin: one skin name that every form and control
// follows. Setting a new name runs the change handler (the skin helper's,
// which passes it on to the one installed before it).
class TnukRootLookAndFeel
{
public:
    using TChangedHandler = std::function<void()>;

    const QString &SkinName() const { return FSkinName; }
    void SetSkinName(const QString &aSkinName);

    const TChangedHandler &OnChanged() const { return FOnChanged; }
    void SetOnChanged(TChangedHandler aHandler) { FOnChanged = std::move(aHandler); }

private:
    QString FSkinName;
    TChangedHandler FOnChanged;
};

TnukRootLookAndFeel &RootLookAndFeel();

// What a skin looks like: Qt's Fusion style with larger touch targets, a
// palette and a style sheet per skin name.
namespace nukSkins {
// The skins this program knows; other names paint nothing of their own.
QStringList SkinNames();
bool IsKnownSkin(const QString &aSkinName);
QPalette Palette(const QString &aSkinName);
// Sizes in the sheet (fonts, touch targets, paddings) are the design sizes
// times aScale.
QString StyleSheet(const QString &aSkinName, double aScale = 1.0);
// A Fusion style with touch-sized indicators, scroll bars and buttons, and
// default icon sizes, all times aScale; owned by the caller
// (QApplication::setStyle takes it over).
QStyle *CreateStyle(double aScale = 1.0);
} // namespace nukSkins

// Keeps every form and control on the application-wide skin: when the skin
// changes, and whenever a form becomes active. Module frames are passed
// through ProcessControl when they are created. The skin a widget carries is
// its dynamic property "skinName".
//
// The skin is drawn at the GUI scale: 1 normally, 2 in large mode. A style
// sheet wins over fonts that forms set, so the skin's own sizes follow the
// scale; changing it re-applies the sheet and then signals ScaleChanged.
class TdxControlsSkinHelper : public QObject
{
    Q_OBJECT
public:
    static constexpr const char *SkinNameProperty = "skinName";

    TdxControlsSkinHelper();
    ~TdxControlsSkinHelper() override;

    // One control and, recursively, its children.
    virtual void ProcessControl(QWidget *AControl);

    void AssignEventHandlers();
    void ResetEventHandlers();

    // The GUI scale; 1.0 until the main window sets another.
    double Scale() const { return FScale; }
    void SetScale(double aScale);

    // While it lives, what is made and skinned inside aRoot is made as at
    // the design scale (1.0): GuiScale() answers 1, and the style's metrics
    // and the sheet aRoot carries are the unscaled ones. At its end the
    // scale is back and aRoot's controls take the application's sheet
    // again. A page built while large mode is on is built in one, so that
    // its design sizes can be recorded and scaled like those of a page
    // built before the switch. Nothing when the scale is 1.
    class TDesignScale
    {
    public:
        explicit TDesignScale(QWidget *aRoot);
        ~TDesignScale();
        TDesignScale(const TDesignScale &) = delete;
        TDesignScale &operator=(const TDesignScale &) = delete;
        bool Active() const { return FHelper != nullptr; }

    private:
        TdxControlsSkinHelper *FHelper = nullptr;
        QPointer<QWidget> FRoot;
        double FScale = 1.0;
        bool FSheet = false;
    };

    void RootLookAndFeelChanged();
    void ActiveFormChanged();
    void ProcessForm(QWidget *aForm);
    void ProcessAllForms();

Q_SIGNALS:
    // The scale changed; fonts, metrics and the sheet already follow it.
    void ScaleChanged(double aScale);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void ApplyToApplication();

    double FScale = 1.0;
    double FAppliedScale = 0;

    TnukRootLookAndFeel::TChangedHandler FPrevRootLookAndFeelChanged;
    bool FAssigned = false;
    QString FAppliedSkin;
    // The style this helper installed; QApplication owns it.
    QPointer<QStyle> FStyle;
};

// Created when the application object is, with its handlers assigned; reset
// and freed when the application ends.
extern TdxControlsSkinHelper *ControlsSkinHelper;

// The application-wide skin is one this program paints.
bool IsSkinPainterActive();

// The GUI scale every page draws at: 1.0 normally, 2.0 in large mode (1.0
// without a skin helper). Pages size what the skin does not (own fonts,
// painted pictures, row heights) from it, and re-size when their module gets
// signalAfterScaling or ControlsSkinHelper emits ScaleChanged.
double GuiScale();
// A design size in pixels at the GUI scale.
int GuiScaled(int aDesignPixels);

// Keeps, on aControl and every control in it not yet recorded, the sizes
// large mode scales (minimum and maximum size, font, icon size) as they are
// now: taken at the design scale, before the skin changes scale, so that
// switching back and forth always returns to exactly the same geometry.
void RecordDesignSizes(QWidget *aControl);
