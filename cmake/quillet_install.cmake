# Install rules (GNUInstallDirs) and the .deb (CPack). Components: `cli` (quillet), `desktop`
# (pelorinquillet with its menu entry, icons and metainfo) and `simulator` (quillet-sim, for
# developers: a plain install has it, the .deb leaves it out).
set(QUILLET_RELEASE_DATE 2027-01-01)
set(QUILLET_RELEASE_DATE_RFC2822 "Fri, 01 Jan 2027 00:00:00 +0000")
set(QUILLET_HOMEPAGE https://pelorinquillet.github.io)
set(QUILLET_MAINTAINER "PelorinQuillet developers <pelorinquillet@users.noreply.github.com>")
set(QUILLET_COPYRIGHT "2026-2027 PelorinQuillet developers")
set(QUILLET_LICENSE LicenseRef-proprietary)
set(QUILLET_LICENSE_TEXT "All rights reserved.")

set(quillet_linux ${PROJECT_SOURCE_DIR}/assets/linux)
set(quillet_made ${CMAKE_BINARY_DIR}/packaging)
# The program's icon: the one its window shows.
set(quillet_icon ${PROJECT_SOURCE_DIR}/assets/icons/shop.svg)

install(TARGETS quillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT cli)
install(TARGETS quillet-sim RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT simulator)

find_program(QUILLET_GZIP gzip REQUIRED)
# Man pages and the changelog go compressed, as the distribution's policy wants.
function(quillet_gzipped source output)
  add_custom_command(OUTPUT ${output}
    COMMAND ${QUILLET_GZIP} -9 -n -c ${source} > ${output}
    DEPENDS ${source} VERBATIM)
endfunction()

set(quillet_made_files)
foreach(page quillet pelorinquillet)
  configure_file(${quillet_linux}/${page}.1 ${quillet_made}/${page}.1 @ONLY)
  quillet_gzipped(${quillet_made}/${page}.1 ${quillet_made}/${page}.1.gz)
  list(APPEND quillet_made_files ${quillet_made}/${page}.1.gz)
endforeach()
install(FILES ${quillet_made}/quillet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT cli)

configure_file(${quillet_linux}/copyright ${quillet_made}/copyright @ONLY)
configure_file(${quillet_linux}/changelog.in ${quillet_made}/changelog @ONLY)
quillet_gzipped(${quillet_made}/changelog ${quillet_made}/changelog.gz)
list(APPEND quillet_made_files ${quillet_made}/changelog.gz)
install(FILES ${quillet_made}/copyright ${quillet_made}/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/pelorinquillet COMPONENT cli)

if(QUILLET_GUI)
  install(TARGETS pelorinquillet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT desktop)
  install(FILES ${quillet_made}/pelorinquillet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT desktop)
  configure_file(${quillet_linux}/app.desktop.in ${quillet_made}/${QUILLET_APP_ID}.desktop @ONLY)
  configure_file(${quillet_linux}/app.metainfo.xml.in ${quillet_made}/${QUILLET_APP_ID}.metainfo.xml @ONLY)
  install(FILES ${quillet_made}/${QUILLET_APP_ID}.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications COMPONENT desktop)
  install(FILES ${quillet_made}/${QUILLET_APP_ID}.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo COMPONENT desktop)
  install(FILES ${quillet_icon} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps
          RENAME ${QUILLET_APP_ID}.svg COMPONENT desktop)

  find_program(QUILLET_RSVG_CONVERT rsvg-convert REQUIRED)
  foreach(size 16 22 24 32 48 64 128 256)
    set(png ${quillet_made}/icons/${size}x${size}/${QUILLET_APP_ID}.png)
    add_custom_command(OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${quillet_made}/icons/${size}x${size}
      COMMAND ${QUILLET_RSVG_CONVERT} --width ${size} --height ${size} --output ${png} ${quillet_icon}
      DEPENDS ${quillet_icon} VERBATIM)
    list(APPEND quillet_made_files ${png})
    install(FILES ${png} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps
            COMPONENT desktop)
  endforeach()
endif()
add_custom_target(quillet_install_files ALL DEPENDS ${quillet_made_files})

# One .deb of the programs a seller uses; its library dependencies come from dpkg-shlibdeps.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pelorinquillet)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "PelorinQuillet developers")
set(CPACK_PACKAGE_CONTACT ${QUILLET_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "copy shop items into a CSV data package")
set(CPACK_PACKAGE_DESCRIPTION
    "PelorinQuillet harvests the items of an item page, a shop category or a
whole shop into a list, fetches each item's record and pictures, applies the
seller's price and stock settings and writes one CSV data package that a
listing tool imports. It holds the desktop program pelorinquillet and the
command-line program quillet.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_COMPONENTS_ALL cli)
if(QUILLET_GUI)
  list(APPEND CPACK_COMPONENTS_ALL desktop)
endif()
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${QUILLET_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
