# SPDX-License-Identifier: GPL-3.0-or-later
# Install step (install(SCRIPT) from cmake/install.cmake, which sets the SHIJUAN_MAN_* variables, the version
# and the release date): writes each manual page from data/packaging/<page>.1 with the paths under the
# prefix being installed to, gzips it at maximum compression without a time stamp, and installs it.
set(SAMPLE_DIR "${CMAKE_INSTALL_PREFIX}/${SHIJUAN_MAN_SAMPLE}")
file(MAKE_DIRECTORY "${SHIJUAN_MAN_WORK}")
foreach(page IN LISTS SHIJUAN_MAN_PAGES)
  set(written "${SHIJUAN_MAN_WORK}/${page}.1")
  configure_file("${SHIJUAN_MAN_SOURCE}/${page}.1" "${written}" @ONLY)
  execute_process(COMMAND gzip -9nf "${written}" RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip of the manual page ${written} failed: ${failed}")
  endif()
  file(INSTALL "${written}.gz" DESTINATION "${CMAKE_INSTALL_PREFIX}/${SHIJUAN_MAN_DIR}")
endforeach()
