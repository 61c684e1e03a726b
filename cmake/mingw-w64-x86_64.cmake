# Cross build for 64-bit Windows with Debian's mingw-w64 compilers (the
# "posix" flavour, whose C++ library has std::thread). The libraries that
# Debian has no mingw package of are looked for in the prefix that
# scripts/setup --windows builds them into (TARNXML_WINDOWS_PREFIX), and
# nowhere on the build machine itself.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TARNXML_MINGW_TRIPLET x86_64-w64-mingw32)
find_program(CMAKE_C_COMPILER ${TARNXML_MINGW_TRIPLET}-gcc-posix REQUIRED)
find_program(CMAKE_CXX_COMPILER ${TARNXML_MINGW_TRIPLET}-g++-posix REQUIRED)
find_program(CMAKE_RC_COMPILER ${TARNXML_MINGW_TRIPLET}-windres REQUIRED)

if(NOT TARNXML_WINDOWS_PREFIX AND DEFINED ENV{TARNXML_WINDOWS_PREFIX})
  set(TARNXML_WINDOWS_PREFIX "$ENV{TARNXML_WINDOWS_PREFIX}")
endif()
# Passed on to the test compilations that try_compile makes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARNXML_WINDOWS_PREFIX)

set(CMAKE_FIND_ROOT_PATH /usr/${TARNXML_MINGW_TRIPLET})
if(TARNXML_WINDOWS_PREFIX)
  list(PREPEND CMAKE_FIND_ROOT_PATH "${TARNXML_WINDOWS_PREFIX}")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's .pc files only, never the build machine's.
if(TARNXML_WINDOWS_PREFIX)
  set(ENV{PKG_CONFIG_LIBDIR} "${TARNXML_WINDOWS_PREFIX}/lib/pkgconfig:${TARNXML_WINDOWS_PREFIX}/share/pkgconfig")
  set(ENV{PKG_CONFIG_SYSROOT_DIR} "")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# The programs run under Wine where the build needs to run one (the tests'
# discovery, ctest), in the project's own Wine prefix (scripts/wine-run).
set(CMAKE_CROSSCOMPILING_EMULATOR bash ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run)
