# Third-party libraries of the Windows cross build, from the prefix that
# scripts/install-windows-deps.sh makes (static libraries built for x86_64-w64-mingw32, the
# WebView2 SDK headers and loader, json headers). Defines the same velka_dep_* targets as
# VelkaDependencies.cmake does for Linux, for the libraries the Windows program links:
#   velka_dep_sodium velka_dep_brotlidec velka_dep_archive velka_dep_json
#   velka_dep_webview2 (headers only: WebView2Loader.dll is loaded at run time)
#   velka_dep_gtest (gtest, gmock and gtest_main; also as GTest::gtest, GTest::gmock,
#   GTest::gtest_main, GTest::gmock_main, the names that find_package(GTest) gives)
# and VELKA_WEBVIEW2_LOADER_DLL, VELKA_WINDOWS_DEPS_LICENSES, velka_copy_webview2_loader(target).
# The build-step generators run on the build machine and take their libraries from there.
if(NOT CMAKE_SYSTEM_NAME STREQUAL "Windows")
  message(FATAL_ERROR "WindowsDependencies.cmake is for the Windows cross build only")
endif()

set(VELKA_WINDOWS_DEPS "$ENV{VELKA_WINDOWS_DEPS}" CACHE PATH
  "Prefix made by scripts/install-windows-deps.sh (its last line of output)")
if(NOT VELKA_WINDOWS_DEPS OR NOT EXISTS "${VELKA_WINDOWS_DEPS}/VERSIONS")
  message(FATAL_ERROR
    "VELKA_WINDOWS_DEPS ('${VELKA_WINDOWS_DEPS}') is not a prefix made by scripts/install-windows-deps.sh.\n"
    "Run it as root, then configure with -DVELKA_WINDOWS_DEPS=\"$(scripts/install-windows-deps.sh --print-prefix)\".")
endif()
# A new prefix (a library update, another key) must make CMake look again.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${VELKA_WINDOWS_DEPS}/VERSIONS")

set(_velka_win_inc "${VELKA_WINDOWS_DEPS}/include")
set(_velka_win_lib "${VELKA_WINDOWS_DEPS}/lib")

# _velka_win_static(TARGET FILE [DEFINES ...] [LINKS ...]): one imported static library.
function(_velka_win_static target file)
  cmake_parse_arguments(ARG "" "" "DEFINES;LINKS" ${ARGN})
  if(NOT EXISTS "${_velka_win_lib}/${file}")
    message(FATAL_ERROR "${_velka_win_lib}/${file} is missing: rerun scripts/install-windows-deps.sh")
  endif()
  add_library(${target} STATIC IMPORTED GLOBAL)
  set_target_properties(${target} PROPERTIES
    IMPORTED_LOCATION "${_velka_win_lib}/${file}"
    INTERFACE_INCLUDE_DIRECTORIES "${_velka_win_inc}"
    INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${_velka_win_inc}")
  if(ARG_DEFINES)
    set_property(TARGET ${target} PROPERTY INTERFACE_COMPILE_DEFINITIONS ${ARG_DEFINES})
  endif()
  if(ARG_LINKS)
    set_property(TARGET ${target} PROPERTY INTERFACE_LINK_LIBRARIES ${ARG_LINKS})
  endif()
endfunction()

# Without these the headers declare the functions as DLL imports.
_velka_win_static(velka_win_sodium libsodium.a DEFINES SODIUM_STATIC)
_velka_win_static(velka_win_brotlicommon libbrotlicommon.a)
_velka_win_static(velka_win_brotlidec libbrotlidec.a LINKS velka_win_brotlicommon)
_velka_win_static(velka_win_zlib libz.a)
_velka_win_static(velka_win_archive libarchive.a DEFINES LIBARCHIVE_STATIC LINKS velka_win_zlib)

find_package(Threads REQUIRED)

foreach(lib sodium brotlidec archive)
  add_library(velka_dep_${lib} INTERFACE)
  target_link_libraries(velka_dep_${lib} INTERFACE velka_win_${lib})
endforeach()

add_library(velka_dep_json INTERFACE)
target_include_directories(velka_dep_json SYSTEM INTERFACE "${_velka_win_inc}")

add_library(velka_dep_webview2 INTERFACE)
target_include_directories(velka_dep_webview2 SYSTEM INTERFACE "${_velka_win_inc}/webview2")

# GoogleTest under the names its own package uses, so test helpers written for find_package(GTest)
# work unchanged once they skip that call when the targets exist.
_velka_win_static(GTest::gtest libgtest.a)
_velka_win_static(GTest::gtest_main libgtest_main.a LINKS GTest::gtest)
_velka_win_static(GTest::gmock libgmock.a LINKS GTest::gtest)
_velka_win_static(GTest::gmock_main libgmock_main.a LINKS GTest::gmock)
add_library(velka_dep_gtest INTERFACE)
target_link_libraries(velka_dep_gtest INTERFACE GTest::gmock GTest::gtest_main)

set(VELKA_WEBVIEW2_LOADER_DLL "${VELKA_WINDOWS_DEPS}/bin/WebView2Loader.dll")
set(VELKA_WINDOWS_DEPS_LICENSES "${VELKA_WINDOWS_DEPS}/share/licenses")

# Puts WebView2Loader.dll beside the target's exe, where LoadLibrary looks first.
function(velka_copy_webview2_loader target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -E copy_if_different "${VELKA_WEBVIEW2_LOADER_DLL}" "$<TARGET_FILE_DIR:${target}>"
    VERBATIM)
endfunction()
