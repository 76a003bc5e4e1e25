#include "nukTouchKeyboard.h"

#include <QGuiApplication>
#include <QInputMethod>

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
