# cmake --install of a native build puts vorcli and its manual page in
# place under a scratch prefix, and the installed vorcli runs.
# Usage: cmake -DBIN=<build dir> -P InstallCheck.cmake
set(prefix "${BIN}/install-check")
file(REMOVE_RECURSE "${prefix}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BIN}" --prefix "${prefix}"
                RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
include(GNUInstallDirs)
foreach(f "${CMAKE_INSTALL_BINDIR}/vorcli" "${CMAKE_INSTALL_MANDIR}/man1/vorcli.1")
  if(NOT EXISTS "${prefix}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
execute_process(COMMAND "${prefix}/${CMAKE_INSTALL_BINDIR}/vorcli" --version
                RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT out MATCHES "^vorcli ")
  message(FATAL_ERROR "the installed vorcli does not run: ${rc} ${out}")
endif()
file(REMOVE_RECURSE "${prefix}")
