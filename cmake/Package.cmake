# `cpack -G DEB`: a Debian package of what cmake/Install.cmake installs, under /usr.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR Velmora)
set(CPACK_PACKAGE_CONTACT "Velmora <team@velmora.example.org>")
set(CPACK_PACKAGE_HOMEPAGE_URL https://velmora.example.org)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "Eysenck Personality Inventory (EPI) in Russian")
# Lines under 80 characters, as Debian's tools show them.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
    "Velmora administers the 57-item Eysenck Personality Inventory (EPI) in Russian"
    "to one testee at a time and scores it on the spot: extraversion, neuroticism"
    "and sincerity, each with its verbal band. The result can be saved as a"
    "Windows-1251 text file. Every finished test is kept in a results journal"
    "that can be exported as CSV.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT) # velmora_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Velmora <team@velmora.example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The shared libraries are found by dpkg-shlibdeps and added to this list. What the program
# loads at run time it cannot see: the Russian translation of Qt's own dialogs and message
# boxes, fonts with Arial's metrics, which the windows are laid out for, and Qt's SQLite driver,
# a plugin, which the results journal is written through, and its PostgreSQL driver, which
# copies results to a journal server.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-translations-l10n, fonts-liberation2, libqt6sql6-sqlite, libqt6sql6-psql, libpq5")
# Wayland desktops run it natively with Qt's Wayland plugin; without it, through XWayland.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")

include(CPack)
