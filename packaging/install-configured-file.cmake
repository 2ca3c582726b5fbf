# Runs at install time (install(CODE) in this folder's CMakeLists.txt): fills a file's
# @CHATD_PATH@, @UNIT_PATH@ and @EXAMPLES_PATH@ with the paths under the install prefix in force
# now, which is the one of "cmake --install --prefix", or /usr inside a Debian package, gzips it
# when asked (as manual pages are installed), and installs it.
#
# Expects: SOURCE, the template; NAME, the installed file's name (without .gz); DESTINATION,
# relative to the prefix; WORK_DIR, a folder of the build tree; BINDIR and DATAROOTDIR, the
# programs' and the shared data's folders relative to the prefix; GZIP, true for a manual page.

set(CHATD_PATH "${CMAKE_INSTALL_PREFIX}/${BINDIR}/chatd")
set(UNIT_PATH "${CMAKE_INSTALL_PREFIX}/lib/systemd/system/chatd.service")
set(EXAMPLES_PATH "${CMAKE_INSTALL_PREFIX}/${DATAROOTDIR}/doc/chatd/examples")

set(made "${WORK_DIR}/${NAME}")
configure_file("${SOURCE}" "${made}" @ONLY)
if(GZIP)
  execute_process(COMMAND gzip -9nf "${made}" RESULT_VARIABLE gzip_status)
  if(NOT gzip_status EQUAL 0)
    message(FATAL_ERROR "gzip ${made} failed: ${gzip_status}")
  endif()
  set(made "${made}.gz")
endif()
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${DESTINATION}" TYPE FILE FILES "${made}")
