/*
 * Drives the touch keyboard through Qt's input method. Each call first checks that one exists, and
 * start returns false when there is none.
 */
#include "nukTouchKeyboard.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QtGlobal>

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

void SelectTouchKeyboardInputMethod(bool aHasPhysicalKeyboard)
{
    // With a physical keyboard the variable is left alone, so the session's own QT_IM_MODULE
    // choice stays.
    if (!aHasPhysicalKeyboard)
        qputenv("QT_IM_MODULE", QByteArrayLiteral("qtvirtualkeyboard"));
}
