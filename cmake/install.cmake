# Install rules and the Debian package (cpack -G DEB in the build folder; scripts/package.sh).
include(GNUInstallDirs)

install(TARGETS shijuan shijuan-bank shijuan-class RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# The sample bank, built; the reader finds it at ../share/shijuan/sample from its executable.
install(DIRECTORY ${SAMPLE_BANK_DIR}/ DESTINATION ${CMAKE_INSTALL_DATADIR}/shijuan/sample)

set(PACKAGING_DIR ${CMAKE_SOURCE_DIR}/data/packaging)
set(SAMPLE_DIR ${CMAKE_INSTALL_FULL_DATADIR}/shijuan/sample)
install(FILES ${PACKAGING_DIR}/io.shijuan.Reader.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
configure_file(${PACKAGING_DIR}/io.shijuan.Reader.metainfo.xml ${CMAKE_BINARY_DIR}/io.shijuan.Reader.metainfo.xml
               @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/io.shijuan.Reader.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${PACKAGING_DIR}/icons/shijuan.svg DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
foreach(size 16 24 32 48 64 128 256)
  install(FILES ${PACKAGING_DIR}/icons/${size}x${size}/shijuan.png
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
foreach(page shijuan shijuan-bank shijuan-class)
  configure_file(${PACKAGING_DIR}/${page}.1 ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME shijuan)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "shijuan developers <dev@shijuan.invalid>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "exam paper reader for question banks")
set(CPACK_PACKAGE_DESCRIPTION
    "Opens question banks delivered as folders, assembles practice papers by conditions, grades them and\n\
keeps answers, favourites, scores and statistics per bank. Includes shijuan-bank, the authoring tool,\n\
and a sample bank.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SECTION education)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# Run-time pieces that no library link names: the web engine's helper process, the window-system plugins,
# Chinese glyphs and the toolkit's Chinese texts.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6webenginecore6-bin, qt6-qpa-plugins, fonts-noto-cjk")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-translations-l10n, xdg-utils")
include(CPack)
