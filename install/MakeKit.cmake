# cmake -DSOURCE=... -DWIN32_DIR=... -DVOR64=... -DCLI64=... -DVORC64=...
#       -DSTAGE=... -DZIP=... -P MakeKit.cmake
# Stages the kit in STAGE/Vorendo and zips that folder into ZIP:
#   SETUP.EXE (the 32-bit vor.exe, which starts on either Windows), Vor.INF,
#   Vor.html, README.txt, x86\ and x64\ with vor.exe, vorcli.exe, VorC.dll.
set(win32_files "${WIN32_DIR}/bin/vor.exe" "${WIN32_DIR}/bin/vorcli.exe"
                "${WIN32_DIR}/bin/VorC.dll")
foreach(f ${win32_files})
  if(NOT EXISTS "${f}")
    message(FATAL_ERROR "The kit needs the 32-bit programs: ${f} is missing (build the win32 preset first)")
  endif()
endforeach()
set(kit "${STAGE}/Vorendo")
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${kit}/x86" "${kit}/x64")
file(COPY ${win32_files} DESTINATION "${kit}/x86")
file(COPY "${VOR64}" "${CLI64}" "${VORC64}" DESTINATION "${kit}/x64")
file(COPY "${SOURCE}/Vor.INF" "${SOURCE}/Vor.html" "${SOURCE}/README.txt" DESTINATION "${kit}")
file(COPY_FILE "${WIN32_DIR}/bin/vor.exe" "${kit}/SETUP.EXE")
file(REMOVE "${ZIP}")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar cf "${ZIP}" --format=zip Vorendo
                WORKING_DIRECTORY "${STAGE}" RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "zipping ${ZIP} failed: ${rc}")
endif()
