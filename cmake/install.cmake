# SPDX-License-Identifier: GPL-3.0-or-later
# Install rules and the Debian package (cpack -G DEB in the build folder; scripts/package.sh).
include(GNUInstallDirs)

# The programs of the package. Each has its manual page data/packaging/<program>.1 and is named in the
# AppStream metadata (<provides>); a new program is added to this list and gets both.
set(SHIJUAN_PROGRAMS shijuan shijuan-bank shijuan-class)
# The maintainer of the package and the signature of its changelog. The project has no public address yet;
# the reserved domain says so rather than naming someone else's.
set(SHIJUAN_MAINTAINER "shijuan developers <dev@shijuan.invalid>")
# The address where the project's files are published (a homepage; the screenshot is found below it as
# data/packaging/screenshots/main-window.png). AppStream takes web addresses only, so without one the
# metadata has neither a homepage nor a screenshot.
set(SHIJUAN_WEB_ADDRESS "" CACHE STRING "Web address of the project's published files, without a final /")

include(${CMAKE_SOURCE_DIR}/cmake/changelog.cmake)

install(TARGETS ${SHIJUAN_PROGRAMS} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# A stripped install (the package) also loses the compilers' comments and notes, as the distribution's own
# packages do.
foreach(program ${SHIJUAN_PROGRAMS})
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
  execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
                          \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/${program}\"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()")
endforeach()

# The sample bank, built; the reader finds it at ../share/shijuan/sample from its executable.
set(SAMPLE_INSTALL_DIR ${CMAKE_INSTALL_DATADIR}/shijuan/sample)
install(DIRECTORY ${SAMPLE_BANK_DIR}/ DESTINATION ${SAMPLE_INSTALL_DIR})

set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/data/packaging)
install(FILES ${PACKAGING_DIR}/io.shijuan.Reader.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)

# AppStream metadata: the licences, the releases of the changelog, the programs.
set(SHIJUAN_METAINFO_PROVIDES "")
foreach(program ${SHIJUAN_PROGRAMS})
  string(APPEND SHIJUAN_METAINFO_PROVIDES "    <binary>${program}</binary>\n")
endforeach()
set(SHIJUAN_METAINFO_WEB "")
if(SHIJUAN_WEB_ADDRESS)
  string(APPEND SHIJUAN_METAINFO_WEB
         "  <url type=\"homepage\">${SHIJUAN_WEB_ADDRESS}</url>\n"
         "  <screenshots>\n    <screenshot type=\"default\">\n"
         "      <caption>The main window with a graded paper</caption>\n"
         "      <image>${SHIJUAN_WEB_ADDRESS}/data/packaging/screenshots/main-window.png</image>\n"
         "    </screenshot>\n  </screenshots>\n")
endif()
configure_file(${PACKAGING_DIR}/io.shijuan.Reader.metainfo.xml ${CMAKE_BINARY_DIR}/io.shijuan.Reader.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/io.shijuan.Reader.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)

install(FILES ${PACKAGING_DIR}/icons/shijuan.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PACKAGING_DIR}/icons/${size}x${size}/shijuan.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()

# Documents of the package: the copyright file, the changelog (gzipped at maximum compression, without a
# time stamp, as the distribution wants it).
configure_file(${PACKAGING_DIR}/copyright ${CMAKE_BINARY_DIR}/packaging/copyright @ONLY)
add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/packaging/changelog.gz
  COMMAND gzip -9nf -k ${CMAKE_BINARY_DIR}/packaging/changelog
  DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog
  COMMENT "Compressing the package's changelog")
add_custom_target(package_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/packaging/changelog.gz)
install(FILES ${CMAKE_BINARY_DIR}/packaging/copyright ${CMAKE_BINARY_DIR}/packaging/changelog.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Manual pages: written at install time from data/packaging/<program>.1, with the paths of the prefix
# being installed to (the package's /usr, not the prefix of the configuration), the version and the release
# date, and gzipped.
install(CODE "set(SHIJUAN_MAN_PAGES \"${SHIJUAN_PROGRAMS}\")
set(SHIJUAN_MAN_SOURCE \"${PACKAGING_DIR}\")
set(SHIJUAN_MAN_WORK \"${CMAKE_BINARY_DIR}/man\")
set(SHIJUAN_MAN_DIR \"${CMAKE_INSTALL_MANDIR}/man1\")
set(SHIJUAN_MAN_SAMPLE \"${SAMPLE_INSTALL_DIR}\")
set(PROJECT_VERSION \"${PROJECT_VERSION}\")
set(RELEASE_DATE \"${SHIJUAN_RELEASE_DATE}\")")
install(SCRIPT ${CMAKE_SOURCE_DIR}/cmake/manpages.cmake)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shijuan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${SHIJUAN_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exam paper reader for question banks")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens question banks delivered as folders, assembles practice papers by\n\
conditions, grades them and keeps answers, favourites, scores and statistics\n\
per bank. Includes shijuan-bank, the authoring tool, and a sample bank.")
# The package is installed as the prefix /usr itself (DESTDIR), so that what is written at install time
# (the manual pages) names the installed paths.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
if(SHIJUAN_WEB_ADDRESS)
  set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SHIJUAN_WEB_ADDRESS})
endif()
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run-time pieces that no library link names: the web engine's helper process, the window-system plugins,
# Chinese glyphs, the toolkit's Chinese texts, and the PostgreSQL client library (loaded when a class is
# joined).
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-qpa-plugins, fonts-noto-cjk, libpq5")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
include(CPack)
