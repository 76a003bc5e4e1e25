#include "nukTouchKeyboard.h"

#include <QApplication>
#include <QDialog>
#include <QEvent>
#include <QGuiApplication>
#include <QInputMethod>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Names and properties of the keyboard's own items that it is steered by;
// each is looked up and left alone when it is missing.
const char *const KeyboardItemName = "keyboard";
const char *const LayoutLoaderName = "keyboardLayoutLoader";
const char *const PredictionOffProperty = "defaultInputMethodDisabled";

double Real(const QObject *anItem, const char *aProperty)
{
    return anItem ? anItem->property(aProperty).toDouble() : 0.0;
}

// Where an item of the keyboard's scene lies in its window: its own place
// plus that of every item it sits in.
QRectF SceneRect(const QObject *anItem)
{
    QPointF at;
    for (const QObject *i = anItem; i; i = i->property("parent").value<QObject *>())
        at += QPointF(Real(i, "x"), Real(i, "y"));
    return QRectF(at, QSizeF(Real(anItem, "width"), Real(anItem, "height")));
}

// The client's dialogs on the screen (message boxes included): every
// visible window of its own other than the main window.
QList<QWidget *> VisibleDialogs(const QScreen *aScreen)
{
    QList<QWidget *> result;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->isVisible() && w->isWindow() && qobject_cast<QDialog *>(w)
            && (!aScreen || w->screen() == aScreen))
            result.append(w);
    }
    return result;
}

} // namespace

// --- the input method --------------------------------------------------------

TnukInputMethodKeyboard::TnukInputMethodKeyboard()
    : FWindow(std::make_unique<TnukKeyboardWindow>())
{}

TnukInputMethodKeyboard::~TnukInputMethodKeyboard() = default;

bool TnukInputMethodKeyboard::windowExists() const
{
    return windowVisible();
}

bool TnukInputMethodKeyboard::windowVisible() const
{
    return QGuiApplication::inputMethod() && QGuiApplication::inputMethod()->isVisible();
}

void TnukInputMethodKeyboard::close()
{
    if (QGuiApplication::inputMethod())
        QGuiApplication::inputMethod()->hide();
}

bool TnukInputMethodKeyboard::start()
{
    if (!QGuiApplication::inputMethod())
        return false;
    QGuiApplication::inputMethod()->show();
    return true;
}

QRect TnukInputMethodKeyboard::rectangle(const QScreen *aScreen) const
{
    const QRect up = FWindow->KeyboardRect();
    return up.isEmpty() ? FWindow->ExpectedRect(aScreen) : up;
}

// --- the keyboard's window -------------------------------------------------

TnukKeyboardWindow::TnukKeyboardWindow(QObject *aParent)
    : QObject(aParent)
{
    if (QInputMethod *im = QGuiApplication::inputMethod()) {
        connect(im, &QInputMethod::visibleChanged, this, [this] {
            ScheduleUpdate();
            if (!QGuiApplication::inputMethod()->isVisible()) {
                FLayoutRepaired = false;
                return;
            }
            // The layout it came up with is laid out once the window is on
            // the screen; look at it then.
            QTimer::singleShot(250, this, [this] {
                FCheckLayout = true;
                Update();
            });
        });
        connect(im, &QInputMethod::keyboardRectangleChanged, this,
                &TnukKeyboardWindow::ScheduleUpdate);
    }
    if (qApp) {
        connect(qApp, &QGuiApplication::focusWindowChanged, this,
                &TnukKeyboardWindow::ScheduleUpdate);
        // The keyboard's window is made when a field first takes the focus,
        // before it comes up.
        connect(qApp, &QGuiApplication::focusObjectChanged, this,
                &TnukKeyboardWindow::ScheduleUpdate);
        // Dialogs that come and go while the keyboard is up.
        qApp->installEventFilter(this);
    }
}

TnukKeyboardWindow::~TnukKeyboardWindow()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

QWindow *TnukKeyboardWindow::FindKeyboardWindow()
{
    // A window drawn by Qt Quick that never takes the focus and holds the
    // keyboard (its text-selection handles are windows of their own).
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows) {
        if (w->inherits("QQuickWindow") && w->flags().testFlag(Qt::WindowDoesNotAcceptFocus)
            && w->findChild<QObject *>(QLatin1String(KeyboardItemName)))
            return w;
    }
    return nullptr;
}

QRect TnukKeyboardWindow::KeyboardRect() const
{
    const QInputMethod *im = QGuiApplication::inputMethod();
    if (!FView || !FView->isVisible() || !FKeyboardItem || !im || !im->isVisible())
        return {};
    const QRect inView = SceneRect(FKeyboardItem).toAlignedRect();
    if (inView.width() <= 0 || inView.height() <= 0)
        return {};
    return inView.translated(FView->geometry().topLeft());
}

QRect TnukKeyboardWindow::ExpectedRect(const QScreen *aScreen) const
{
    if (!aScreen)
        aScreen = QGuiApplication::primaryScreen();
    if (!aScreen)
        return {};
    const QRect avail = aScreen->availableGeometry();
    const double aspect = FLastSize.isValid() && FLastSize.width() > 0
                              ? double(FLastSize.height()) / FLastSize.width()
                              : DefaultAspect;
    const int height = int(std::lround(avail.width() * aspect));
    return QRect(avail.left(), avail.bottom() + 1 - height, avail.width(), height);
}

bool TnukKeyboardWindow::eventFilter(QObject *aWatched, QEvent *aEvent)
{
    switch (aEvent->type()) {
    case QEvent::WindowBlocked:
        if (aWatched == FView)
            ScheduleUpdate();
        break;
    case QEvent::Show:
    case QEvent::Hide:
        // A dialog of the client came or went while the keyboard is up.
        if (FView && FView->isVisible() && aWatched->isWidgetType()
            && static_cast<QWidget *>(aWatched)->isWindow())
            ScheduleUpdate();
        break;
    default: break;
    }
    return QObject::eventFilter(aWatched, aEvent);
}

void TnukKeyboardWindow::ScheduleUpdate()
{
    if (FUpdatePending)
        return;
    FUpdatePending = true;
    QTimer::singleShot(0, this, [this] { Update(); });
}

void TnukKeyboardWindow::Update()
{
    FUpdatePending = false;
    Attach(FindKeyboardWindow());
    if (FView) {
        Unblock();
        TypeAtOnce();
    }
    const QInputMethod *im = QGuiApplication::inputMethod();
    const bool up = FView && FView->isVisible() && im && im->isVisible();
    if (up) {
        // Only the layout it came up with: while keys change their case or
        // page they may have no width for a moment.
        const bool check = std::exchange(FCheckLayout, false);
        if (check && RepairLayout()) {
            ScheduleUpdate();
            return;
        }
        FitBesideDialogs();
        // Over every window of the program, also one made after it (large
        // mode makes the main window anew); without a window manager nothing
        // else raises it.
        FView->raise();
    }
    const QRect rect = KeyboardRect();
    if (!rect.isEmpty()) {
        FLastSize = rect.size();
        KeepDialogsClear();
    }
    if (rect != FRect) {
        FRect = rect;
        Q_EMIT KeyboardRectChanged(rect);
    }
}

void TnukKeyboardWindow::Attach(QWindow *aView)
{
    if (aView == FView)
        return;
    if (FView)
        FView->removeEventFilter(this);
    FView = aView;
    FKeyboardItem = nullptr;
    FTypingSet = false;
    FLayoutRepaired = false;
    if (FView) {
        FView->installEventFilter(this);
        FKeyboardItem = FView->findChild<QObject *>(QLatin1String(KeyboardItemName));
    }
}

void TnukKeyboardWindow::Unblock()
{
    // A modal dialog blocks every window of the program but its own and
    // those transient for it; the keyboard has to be one of them.
    QWindow *modal = QGuiApplication::modalWindow();
    if (modal == FView)
        modal = nullptr;
    if (FView->transientParent() == modal)
        return;
    FView->setTransientParent(modal);
    // The blocked state is taken anew when a window is shown.
    if (FView->isVisible()) {
        FView->hide();
        FView->show();
    }
}

void TnukKeyboardWindow::TypeAtOnce()
{
    if (FTypingSet)
        return;
    // The keyboard's settings object is the target of its own bindings to it.
    const QList<QObject *> objects = FView->findChildren<QObject *>();
    for (const QObject *o : objects) {
        QObject *target = o->property("target").value<QObject *>();
        if (!target || !target->property(PredictionOffProperty).isValid())
            continue;
        FTypingSet = true;
        if (!target->property(PredictionOffProperty).toBool())
            target->setProperty(PredictionOffProperty, true);
        return;
    }
}

bool TnukKeyboardWindow::RepairLayout()
{
    QObject *loader = FView->findChild<QObject *>(QLatin1String(LayoutLoaderName));
    if (!loader || Real(loader, "width") <= 0)
        return false;
    const QObject *layout = loader->property("item").value<QObject *>();
    if (!layout)
        return false;
    // Keys are the items with a weight; a shown key without any width is
    // one the layout squeezed out.
    bool squeezed = false;
    const QList<QObject *> items = layout->findChildren<QObject *>();
    for (const QObject *item : items) {
        if (item->property("weight").isValid() && item->property("visible").toBool()
            && Real(item, "width") <= 0) {
            squeezed = true;
            break;
        }
    }
    if (!squeezed || FLayoutRepaired)
        return false;
    // Loaded again while the keyboard is up, every key gets its room.
    FLayoutRepaired = true;
    loader->setProperty("active", false);
    loader->setProperty("active", true);
    return true;
}

void TnukKeyboardWindow::FitBesideDialogs()
{
    const QScreen *screen = FView->screen();
    if (!screen || !FKeyboardItem)
        return;
    const QRect avail = screen->availableGeometry();
    const double width = Real(FKeyboardItem, "width");
    const double aspect = width > 0 ? Real(FKeyboardItem, "height") / width : DefaultAspect;
    int tallest = 0;
    const QList<QWidget *> dialogs = VisibleDialogs(screen);
    for (const QWidget *d : dialogs)
        tallest = std::max(tallest, d->frameGeometry().height());
    int fitted = avail.width();
    const double fullHeight = avail.width() * aspect;
    const int left = avail.height() - tallest;
    if (tallest > 0 && aspect > 0 && fullHeight > left)
        fitted = std::max(int(avail.width() * MinimumWidthShare), int(left / aspect));
    fitted = std::min(fitted, avail.width());
    const QRect target(avail.left() + (avail.width() - fitted) / 2, avail.top(), fitted,
                       avail.height());
    if (FView->geometry() != target)
        FView->setGeometry(target);
    // The panel in the window follows the window's size only when the
    // window system reports it back, which a window beside the window
    // manager may never get: it is given the width at once.
    QObject *panel = FKeyboardItem->property("parent").value<QObject *>();
    if (panel && Real(panel, "width") != fitted)
        panel->setProperty("width", double(fitted));
}

void TnukKeyboardWindow::KeepDialogsClear()
{
    const QRect keyboard = KeyboardRect();
    const QScreen *screen = FView ? FView->screen() : nullptr;
    if (keyboard.isEmpty() || !screen)
        return;
    const QRect avail = screen->availableGeometry();
    const QList<QWidget *> dialogs = VisibleDialogs(screen);
    for (QWidget *d : dialogs) {
        const QRect frame = d->frameGeometry();
        if (!frame.intersects(keyboard))
            continue;
        // Centred in the part above the keyboard, as far as it goes.
        const int free = keyboard.top() - avail.top();
        const int top = avail.top() + std::max(0, (free - frame.height()) / 2);
        const int leftEdge = std::clamp(frame.left(), avail.left(),
                                        std::max(avail.left(), avail.right() + 1 - frame.width()));
        d->move(leftEdge, top);
    }
}

void SelectTouchKeyboardInputMethod(bool aHasPhysicalKeyboard)
{
    if (!aHasPhysicalKeyboard)
        qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
}
