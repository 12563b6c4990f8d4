# Cross-compiles for 64-bit Windows with Debian's mingw-w64 (posix threads: the win32 variant has
# no std::thread). With the prefix of scripts/install-windows-deps.sh (-DVELKA_WINDOWS_DEPS=… or the
# environment variable of that name) the build links velka.exe, its installers and the unit tests
# that run under Wine; without one it only compiles the portable code.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# Every program links statically, so that it needs only system DLLs. GCC 12 cannot link C++23 at -O0
# against the static libstdc++ ("multiple definition of std::type_info::operator=="): -O1 is the
# floor of every configuration, a build type's own level comes after it and wins.
set(CMAKE_C_FLAGS_INIT "-O1")
set(CMAKE_CXX_FLAGS_INIT "-O1")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
# What the installers ship carries no symbols.
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

if(NOT VELKA_WINDOWS_DEPS AND "$ENV{VELKA_WINDOWS_DEPS}" STREQUAL "")
  set(VELKA_PORTABLE_ONLY ON CACHE BOOL "" FORCE)
else()
  set(VELKA_PORTABLE_ONLY OFF CACHE BOOL "" FORCE)
endif()
