#pragma once

#include <QString>

// Shell folder identifiers (CSIDL values) that GetSpecialFolder knows.
inline constexpr int CSIDL_PERSONAL = 5;
inline constexpr int CSIDL_DESKTOPDIRECTORY = 16;
inline constexpr int CSIDL_APPDATA = 26;
inline constexpr int CSIDL_LOCAL_APPDATA = 28;
inline constexpr int CSIDL_COMMON_APPDATA = 35;

// The folder's path with a trailing "/"; empty for an identifier it does not
// know or a folder the system cannot name. The folders are the user's own:
// the common application-data folder is the per-user configuration folder
// (~/.config), since a folder every user can read would expose the stored
// secrets of the ini file.
QString GetSpecialFolder(int aFolder);

// GetSpecialFolder(CSIDL_COMMON_APPDATA): where the "Velotra" folder of the
// ini file lives when there is none beside the executable.
QString GetCommonAppDataFolder();
