/*
 * Maps the supported shell folder identifiers onto Qt's writable standard locations and returns
 * the path with a trailing slash. An unknown identifier or an empty location gives an empty text.
 */
#include "nukFileUtils.h"

#include <QStandardPaths>

QString GetSpecialFolder(int aFolder)
{
    QStandardPaths::StandardLocation location;
    switch (aFolder) {
    case CSIDL_PERSONAL: location = QStandardPaths::DocumentsLocation; break;
    case CSIDL_DESKTOPDIRECTORY: location = QStandardPaths::DesktopLocation; break;
    case CSIDL_APPDATA:
    // Both application-data identifiers give the same per-user configuration folder.
    case CSIDL_COMMON_APPDATA: location = QStandardPaths::GenericConfigLocation; break;
    case CSIDL_LOCAL_APPDATA: location = QStandardPaths::GenericDataLocation; break;
    default: return {};
    }
    QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty())
        return {};
    if (!path.endsWith(u'/'))
        path += u'/';
    return path;
}

QString GetCommonAppDataFolder()
{
    return GetSpecialFolder(CSIDL_COMMON_APPDATA);
}
