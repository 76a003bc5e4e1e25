# Installed as a Linux desktop program: the client in bin/, its desktop entry
# and its icon where desktops look for them; `cpack` in the build folder makes
# a Debian package of the same. An installed client has no ini beside it, so
# its settings live in the user's config folder.
include(GNUInstallDirs)
install(TARGETS qtx3DTablet RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}")
install(FILES "${PROJECT_SOURCE_DIR}/packaging/qtx3DTablet.desktop"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/applications")
install(FILES "${PROJECT_SOURCE_DIR}/src/resources/toolbar/logo.svg"
        DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
        RENAME qtx3DTablet.svg)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME qtx3d-tablet)
set(CPACK_PACKAGE_VENDOR "${NUK_COMPANY_NAME}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Touch client of a player-tracking installation")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${NUK_COMPANY_NAME} <support@invalid>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# Made from the build of scripts/run (optimised, with debugging symbols): the
# package carries the program without them.
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
# The libraries it links, as dpkg-shlibdeps reads them from the executable;
# what it loads at run time (the on-screen keyboard and its QML modules, the
# SVG pictures, the video plug-ins, the font) is named here, as
# scripts/install-deps installs it for a build.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
string(JOIN ", " CPACK_DEBIAN_PACKAGE_DEPENDS
  libqt6svg6 qt6-virtualkeyboard-plugin qml6-module-qtquick-virtualkeyboard qml6-module-qtqml
  qml6-module-qtqml-workerscript qml6-module-qtquick qml6-module-qtquick-layouts
  qml6-module-qtquick-window qml6-module-qtquick-templates qml6-module-qtquick-controls
  qml6-module-qt-labs-folderlistmodel hunspell-en-gb gstreamer1.0-plugins-base
  gstreamer1.0-plugins-good gstreamer1.0-plugins-bad gstreamer1.0-libav fonts-dejavu-core)
include(CPack)
