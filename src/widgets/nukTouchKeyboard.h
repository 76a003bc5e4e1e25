#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>

#include <memory>

class QScreen;
class QWindow;
class TnukKeyboardWindow;

// What the main window needs of the system's touch keyboard. The default
// implementation drives the Qt input method (a real on-screen keyboard with
// the virtual-keyboard plug-in); tests put a recording one in its place.
class ITouchKeyboard
{
public:
    virtual ~ITouchKeyboard() = default;

    virtual bool windowExists() const = 0;
    virtual bool windowVisible() const = 0;
    virtual bool trayButtonFound() const = 0;
    virtual void clickTrayButton() = 0;
    virtual void close() = 0;
    virtual bool start() = 0;
    // Where the keyboard is on aScreen, in screen coordinates, while it is
    // up; where it comes up when it is not (its bottom on the screen's
    // bottom). An empty rectangle when that is not known.
    virtual QRect rectangle(const QScreen *aScreen) const = 0;
};

class TnukInputMethodKeyboard final : public ITouchKeyboard
{
public:
    TnukInputMethodKeyboard();
    ~TnukInputMethodKeyboard() override;

    // Qt shows no hidden keyboard window, so only a keyboard that is up exists.
    bool windowExists() const override;
    bool windowVisible() const override;
    bool trayButtonFound() const override { return false; }
    void clickTrayButton() override {}
    void close() override;
    bool start() override;
    QRect rectangle(const QScreen *aScreen) const override;

private:
    std::unique_ptr<TnukKeyboardWindow> FWindow;
};

// Keeps the window of Qt's on-screen keyboard usable for the whole program,
// whoever brings it up (a page's field through the main window, or Qt itself
// when a field of a dialog is tapped):
// - a modal dialog does not block it: it becomes a transient window of the
//   modal one, as the dialog's own windows are;
// - it stays over the program's windows, also those made after it;
// - every key has its room: a first layout that squeezed keys to nothing is
//   laid out anew;
// - keys type at once: no word prediction holds them back as a proposal
//   (server names, addresses, user names and passwords are no words);
// - every dialog stays clear of it: a dialog it would cover moves into the
//   part of the screen above it, and where a dialog is too tall for that
//   part, the keyboard keeps its proportions but becomes narrower (and so
//   lower) until the dialog fits above it.
// Without the virtual keyboard (a physical keyboard is attached) there is no
// such window and it does nothing.
class TnukKeyboardWindow : public QObject
{
    Q_OBJECT
public:
    explicit TnukKeyboardWindow(QObject *aParent = nullptr);
    ~TnukKeyboardWindow() override;

    // The keyboard's window, while Qt has made one.
    static QWindow *FindKeyboardWindow();

    // The keyboard's rectangle on the screen while it is up, else empty.
    QRect KeyboardRect() const;
    // Where the keyboard comes up on aScreen: with the size it had when it
    // was last up there, else with the size it takes at the screen's full
    // width; its bottom on the bottom of the screen's available area.
    QRect ExpectedRect(const QScreen *aScreen) const;

    // The keyboard's height for its width (of Qt's default style), used
    // until the keyboard has been up once.
    static constexpr double DefaultAspect = 5.0 / 16.0;
    // The keyboard is not made narrower than this part of the screen.
    static constexpr double MinimumWidthShare = 0.5;

Q_SIGNALS:
    // The keyboard came up, moved, changed its size or went.
    void KeyboardRectChanged(const QRect &aRect);

protected:
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void ScheduleUpdate();
    void Update();
    void Attach(QWindow *aView);
    void Unblock();
    void TypeAtOnce();
    bool RepairLayout();
    void FitBesideDialogs();
    void KeepDialogsClear();

    QPointer<QWindow> FView;
    QPointer<QObject> FKeyboardItem;
    QRect FRect;
    QSize FLastSize;
    int FLastScreenWidth = 0;
    bool FUpdatePending = false;
    bool FTypingSet = false;
    bool FCheckLayout = false;
    bool FLayoutRepaired = false;
};

// Chooses Qt's on-screen keyboard (the qtvirtualkeyboard input method) for
// the program when it has no physical keyboard; with one, the input method
// of the session stays. Runs before the application object exists, since
// Qt reads the choice when it starts.
void SelectTouchKeyboardInputMethod(bool aHasPhysicalKeyboard);
