/*
 * Gives every new server entry a fresh upper-case GUID text in braces.
 */
#include "nukAvailableServer.h"

#include <QUuid>

QString NewGUIDText()
{
    return QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
}

TnukAvailableServer::TnukAvailableServer()
    : FGUID(NewGUIDText())
{}
