# libjpeg for the preview's decoder (app/win32/JpegImage.cpp, target
# vor_jpeg). Windows: the static libjpeg-turbo that scripts/setup builds
# for each target from Debian's source package, linked into vor.exe.
# Native: the distribution's libjpeg-turbo when installed, only for the
# decoder's tests and fuzz target (nothing native ships it).
if(WIN32)
  set(VOR_JPEG_PREFIX "/opt/vorendo-deps/libjpeg-turbo/${CMAKE_SYSTEM_PROCESSOR}"
      CACHE PATH "libjpeg-turbo built for this target by scripts/setup")
  # The toolchain files search the mingw sysroot only; this prefix is apart.
  find_path(VOR_JPEG_INCLUDE jpeglib.h PATHS "${VOR_JPEG_PREFIX}/include"
            NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  find_library(VOR_JPEG_LIBRARY NAMES libjpeg.a PATHS "${VOR_JPEG_PREFIX}/lib"
               NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
  if(NOT VOR_JPEG_INCLUDE OR NOT VOR_JPEG_LIBRARY)
    message(FATAL_ERROR "libjpeg-turbo not found under ${VOR_JPEG_PREFIX}: run scripts/setup")
  endif()
  add_library(vor_libjpeg STATIC IMPORTED)
  set_target_properties(vor_libjpeg PROPERTIES IMPORTED_LOCATION "${VOR_JPEG_LIBRARY}"
                        INTERFACE_INCLUDE_DIRECTORIES "${VOR_JPEG_INCLUDE}")
else()
  find_package(JPEG QUIET)
  if(JPEG_FOUND)
    add_library(vor_libjpeg ALIAS JPEG::JPEG)
  endif()
endif()

if(TARGET vor_libjpeg)
  add_library(vor_jpeg STATIC "${CMAKE_SOURCE_DIR}/app/win32/JpegImage.cpp")
  target_include_directories(vor_jpeg PUBLIC "${CMAKE_SOURCE_DIR}")
  target_compile_options(vor_jpeg PRIVATE ${VOR_WARNINGS})
  target_link_libraries(vor_jpeg PUBLIC vor_libjpeg)
  if(WIN32)
    target_link_libraries(vor_jpeg PUBLIC gdi32)
  endif()
endif()
