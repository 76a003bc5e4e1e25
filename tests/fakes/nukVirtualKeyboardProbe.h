#pragma once

// Qt's on-screen keyboard as a user meets it, for tests with real windows:
// its window, its keys where they are drawn, and taps on them that reach the
// keyboard the way a finger's do (through the window system's queue, so a
// window that a modal dialog blocks does not get them). Read from the
// keyboard's own items: a key is an item with a weight; the keyboard item
// and the loader of its layouts carry their object names.

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QInputMethod>
#include <QLibraryInfo>
#include <QList>
#include <QPixmap>
#include <QRect>
#include <QScreen>
#include <QStringList>
#include <QTest>
#include <QWindow>

namespace nukVirtualKeyboardProbe {

// The keyboard's plug-in is there (scripts/install-deps installs it).
inline bool Installed()
{
    return QDir(QLibraryInfo::path(QLibraryInfo::PluginsPath)
                + QStringLiteral("/platforminputcontexts"))
        .exists(QStringLiteral("libqtvirtualkeyboardplugin.so"));
}

// Chooses the virtual X server the tests run in, where there is one: the
// keyboard's window is a real window there, as on the tablet. Call before
// the application object exists.
inline bool UseRealWindows()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

inline QWindow *Window()
{
    const QList<QWindow *> windows = QGuiApplication::topLevelWindows();
    for (QWindow *w : windows) {
        if (w->inherits("QQuickWindow") && w->isVisible()
            && w->findChild<QObject *>(QStringLiteral("keyboard")))
            return w;
    }
    return nullptr;
}

inline bool Up()
{
    return QGuiApplication::inputMethod()->isVisible() && Window();
}

inline double Real(const QObject *anItem, const char *aProperty)
{
    return anItem->property(aProperty).toDouble();
}

// An item's rectangle on the screen.
inline QRect ScreenRect(const QObject *anItem)
{
    QPointF at;
    for (const QObject *i = anItem; i; i = i->property("parent").value<QObject *>())
        at += QPointF(Real(i, "x"), Real(i, "y"));
    const QWindow *w = Window();
    const QPoint origin = w ? w->geometry().topLeft() : QPoint();
    return QRectF(at + origin, QSizeF(Real(anItem, "width"), Real(anItem, "height")))
        .toAlignedRect();
}

// The keyboard's rectangle on the screen; empty while it is not up.
inline QRect KeyboardRect()
{
    const QWindow *w = Window();
    if (!w || !QGuiApplication::inputMethod()->isVisible())
        return {};
    const QObject *keyboard = w->findChild<QObject *>(QStringLiteral("keyboard"));
    return keyboard ? ScreenRect(keyboard) : QRect();
}

// The keyboard is what the screen shows where it lies (not hidden under a
// window of the program): its dark panel, not a light window.
inline bool Drawn()
{
    const QRect r = KeyboardRect();
    const QWindow *w = Window();
    if (r.isEmpty() || !w || !w->screen())
        return false;
    const QImage shot = w->screen()->grabWindow(0, r.x(), r.y(), r.width(), r.height()).toImage();
    if (shot.isNull())
        return false;
    qint64 sum = 0;
    int count = 0;
    for (int y = 0; y < shot.height(); y += 7) {
        for (int x = 0; x < shot.width(); x += 7) {
            sum += shot.pixelColor(x, y).lightness();
            ++count;
        }
    }
    return count > 0 && sum / count < 110;
}

// Every key of the layout shown now.
inline QList<QObject *> Keys()
{
    QList<QObject *> keys;
    const QWindow *w = Window();
    const QObject *loader
        = w ? w->findChild<QObject *>(QStringLiteral("keyboardLayoutLoader")) : nullptr;
    const QObject *layout = loader ? loader->property("item").value<QObject *>() : nullptr;
    if (!layout)
        return keys;
    const QList<QObject *> items = layout->findChildren<QObject *>();
    for (QObject *item : items) {
        if (item->property("weight").isValid() && item->property("visible").toBool())
            keys.append(item);
    }
    return keys;
}

// The first key of the layout shown now that does not lie whole on aScreen
// (its type, text and place), or an empty text when every key does.
inline QString KeyOffScreen(const QRect &aScreen)
{
    const QList<QObject *> keys = Keys();
    if (keys.isEmpty())
        return QStringLiteral("no keys");
    for (const QObject *key : keys) {
        const QRect r = ScreenRect(key);
        if (r.width() > 0 && r.height() > 0 && aScreen.contains(r))
            continue;
        return QString::fromLatin1(key->metaObject()->className()) + QLatin1Char(' ')
               + key->property("text").toString()
               + QStringLiteral(" at %1,%2 %3x%4")
                     .arg(r.x())
                     .arg(r.y())
                     .arg(r.width())
                     .arg(r.height());
    }
    return {};
}

// Up, with every key of its layout drawn on its screen: taps reach the keys
// they aim at.
inline bool Ready()
{
    const QWindow *w = Window();
    return Up() && w->screen() && KeyOffScreen(w->screen()->geometry()).isEmpty();
}

// The key that types aText (letters in lower case), or a function key by
// the name of its type ("ShiftKey", "SymbolModeKey", "EnterKey",
// "HideKeyboardKey", "BackspaceKey", "SpaceKey").
inline QObject *Key(const QString &aTextOrType)
{
    const QList<QObject *> keys = Keys();
    for (QObject *k : keys) {
        if (QString::fromLatin1(k->metaObject()->className()).startsWith(aTextOrType))
            return k;
    }
    for (QObject *k : keys) {
        if (k->property("text").toString() == aTextOrType)
            return k;
    }
    return nullptr;
}

// A tap at the middle of aKey; false when it has no room to be tapped.
inline bool Tap(const QObject *aKey)
{
    QWindow *w = Window();
    if (!w || !aKey)
        return false;
    const QRect r = ScreenRect(aKey);
    if (r.width() <= 0 || r.height() <= 0)
        return false;
    QTest::mouseClick(w, Qt::LeftButton, {}, r.center() - w->geometry().topLeft());
    QTest::qWait(60);
    return true;
}

// Types aText (lower-case letters, digits from the symbol page are not
// needed here) key by key; false at the first key that is missing.
inline bool Type(const QString &aText)
{
    for (const QChar c : aText) {
        const QString name = c == QLatin1Char(' ') ? QStringLiteral("SpaceKey") : QString(c);
        if (!Tap(Key(name))) {
            QStringList shown;
            for (const QObject *k : Keys())
                shown << k->property("text").toString();
            qWarning("no key %s among %s", qPrintable(name), qPrintable(shown.join(u' ')));
            return false;
        }
    }
    return true;
}

} // namespace nukVirtualKeyboardProbe
