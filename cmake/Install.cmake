# `cmake --install`: the program, and what a Linux desktop needs to offer it: the launcher, the
# icon in the sizes menus and docks ask for, and the AppStream entry software centres read.
# The desktop file, the icon and the AppStream entry all go by the application's id.
include(GNUInstallDirs)

set(VELMORA_APP_ID org.velmora.Velmora)
# The journal window's own launcher and icon, beside the test's.
set(VELMORA_JOURNAL_ID org.velmora.Velmora.Journal)
set(velmora_packaging ${PROJECT_SOURCE_DIR}/packaging)
set(velmora_hicolor ${CMAKE_INSTALL_DATADIR}/icons/hicolor)

install(TARGETS velmora RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

install(FILES ${velmora_packaging}/${VELMORA_APP_ID}.desktop
              ${velmora_packaging}/${VELMORA_JOURNAL_ID}.desktop
        DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${velmora_packaging}/${VELMORA_APP_ID}.metainfo.xml
        DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

# The PNGs are rendered from resources/velmora.svg once and kept in the tree, so that building
# needs no SVG renderer: rsvg-convert -w N -h N resources/velmora.svg -o resources/icons/velmora-N.png
# The journal's icon is the same picture with a list badge: resources/velmora-journal.svg, rendered
# the same way to resources/icons/velmora-journal-N.png.
foreach(size IN ITEMS 16 22 24 32 48 64 128 256)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/velmora-${size}.png
            DESTINATION ${velmora_hicolor}/${size}x${size}/apps
            RENAME ${VELMORA_APP_ID}.png)
    install(FILES ${PROJECT_SOURCE_DIR}/resources/icons/velmora-journal-${size}.png
            DESTINATION ${velmora_hicolor}/${size}x${size}/apps
            RENAME ${VELMORA_JOURNAL_ID}.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora.svg
        DESTINATION ${velmora_hicolor}/scalable/apps
        RENAME ${VELMORA_APP_ID}.svg)
install(FILES ${PROJECT_SOURCE_DIR}/resources/velmora-journal.svg
        DESTINATION ${velmora_hicolor}/scalable/apps
        RENAME ${VELMORA_JOURNAL_ID}.svg)
