# Cross-compiling to 64-bit Windows with Debian's mingw-w64 (posix threads), against the
# libraries scripts/windows/deps builds into PHYLOMET_MINGW_PREFIX (default /opt/phylomet-mingw).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${_mingw}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw}-g++-posix)
set(CMAKE_RC_COMPILER ${_mingw}-windres)
set(CMAKE_AR ${_mingw}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${_mingw}-ranlib CACHE FILEPATH "")

if(NOT PHYLOMET_MINGW_PREFIX)
  if(DEFINED ENV{PHYLOMET_MINGW_PREFIX} AND NOT "$ENV{PHYLOMET_MINGW_PREFIX}" STREQUAL "")
    set(PHYLOMET_MINGW_PREFIX "$ENV{PHYLOMET_MINGW_PREFIX}")
  else()
    set(PHYLOMET_MINGW_PREFIX /opt/phylomet-mingw)
  endif()
endif()
# try_compile projects read the toolchain again: hand them the same prefix.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES PHYLOMET_MINGW_PREFIX)

# Libraries and headers come from the prefix and the mingw runtime only; programs run on the host.
set(CMAKE_FIND_ROOT_PATH ${PHYLOMET_MINGW_PREFIX} /usr/${_mingw})
list(APPEND CMAKE_PREFIX_PATH ${PHYLOMET_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The cross-built Qt runs moc, rcc, uic and lrelease from the host's Qt of the same version.
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr)
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake)
endif()

# pkg-config sees the prefix's .pc files only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${PHYLOMET_MINGW_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
