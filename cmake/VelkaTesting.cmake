if(NOT TARGET GTest::gtest)
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

# Builds every unit test program and nothing else (the sanitizer run uses it).
add_custom_target(velka_unit_tests)

if(WIN32)
  # Cross-built tests run under Wine, in a prefix of this build folder copied from the template
  # that scripts/install-windows-deps.sh makes. They are listed when CTest runs them, not at build
  # time, so building needs no Wine.
  execute_process(COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/install-windows-deps.sh --print-wine-prefix
    OUTPUT_VARIABLE VELKA_WINE_TEMPLATE OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE velka_no_template)
  if(velka_no_template)
    message(FATAL_ERROR "VELKA: no template Wine prefix: run scripts/install-windows-deps.sh")
  endif()
  set(VELKA_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
  set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_SOURCE_DIR}/tests/windows/wine-run.sh ${VELKA_WINE_TEMPLATE} ${VELKA_WINE_PREFIX})

  # Tests that stay on the build machine, and why:
  #   tests that link the build step's generators (velka_asset_gen_core, velka_acl_gen_core: an
  #                                HTML parser, the Brotli encoder, the capability files), which
  #                                run on the build machine only: assets_test, access_test
  #   linux_instance_channel_test  the Linux backend's D-Bus hand-off (fork, a session bus)
  # and parts of others:
  #   durable_file_test.cpp        kills a child process (fork) in the middle of saves
  #   store_install_test.cpp       sets the Linux sandboxes' variables with setenv
  #   window_state_facility_test.cpp  makes a FIFO (mkfifo) to show that only regular files are read
  set(velka_build_machine_tests linux_instance_channel_test)
  set(velka_build_machine_sources durable_file_test.cpp store_install_test.cpp window_state_facility_test.cpp)
  set(velka_build_machine_libs velka_asset_gen_core velka_acl_gen_core)
  # and single cases:
  #   ZipArchive.ExtractsAGoodArchiveAndFindsItsInstaller  reads the extracted link back with
  #                                std::filesystem::read_symlink, which mingw's library lacks
  #   TemporaryFolder.NameIsProductVersionAndSixRandomLettersOrDigits  checks the POSIX mode 0700
  #   Install.DebianPackageBuiltByDpkgIsHandedOver  builds a Debian package with dpkg-deb
  set(velka_build_machine_cases
    ZipArchive.ExtractsAGoodArchiveAndFindsItsInstaller
    TemporaryFolder.NameIsProductVersionAndSixRandomLettersOrDigits
    Install.DebianPackageBuiltByDpkgIsHandedOver)
  list(JOIN velka_build_machine_cases ":" velka_case_filter)
  set(velka_discovery_options DISCOVERY_MODE PRE_TEST TEST_FILTER "-${velka_case_filter}")
else()
  set(velka_discovery_options)
  set(velka_build_machine_tests)
  set(velka_build_machine_sources)
  set(velka_build_machine_libs)
endif()

# velka_unit_test(NAME SOURCES ... LIBS ...): one GoogleTest program, registered with CTest
# under the label "unit" so that the sanitizer run can select the unit tests alone.
function(velka_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  list(REMOVE_ITEM ARG_SOURCES ${velka_build_machine_sources})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VELKA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  # A test that cannot run in this build stays a target (its folder may still set its properties),
  # outside the default build and with no tests registered.
  set(reason "")
  # Until the Windows backend exists, the tests that need it wait: those that name a target this
  # build lacks (the program's top links the backend), and those whose libraries take services
  # from it (the window state's durable writes).
  set(needs ${ARG_LIBS})
  if(name STREQUAL "window_state_test")
    list(APPEND needs velka_platform_backend)
  endif()
  foreach(lib IN LISTS needs)
    if(WIN32 AND lib MATCHES "^velka_" AND NOT TARGET ${lib})
      set(reason "this build has no ${lib}")
    endif()
  endforeach()
  if(name IN_LIST velka_build_machine_tests)
    set(reason "it runs on the build machine only")
  endif()
  foreach(lib IN LISTS velka_build_machine_libs)
    if(lib IN_LIST ARG_LIBS)
      set(reason "it links ${lib}, which runs on the build machine only")
    endif()
  endforeach()
  if(reason)
    message(STATUS "VELKA: ${name} does not run in this build: ${reason}")
    set_target_properties(${name} PROPERTIES EXCLUDE_FROM_ALL ON)
    return()
  endif()
  gtest_discover_tests(${name} ${velka_discovery_options} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  add_dependencies(velka_unit_tests ${name})
endfunction()

# velka_update_tools_test(NAME SOURCES ... LIBS ...): a unit test that uses the update tests'
# tools (tests/fixtures/update/tools.h): the real openssl and minisign and the HTTPS test server.
# Under Wine it runs through tool_broker.py, which runs those Linux programs for it.
function(velka_update_tools_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  set(tools ${CMAKE_SOURCE_DIR}/tests/fixtures/update)
  if(WIN32)
    # GoogleTest's discovery takes the emulator from this variable, in this function's scope only.
    set(CMAKE_CROSSCOMPILING_EMULATOR /usr/bin/python3 ${tools}/tool_broker.py ${CMAKE_CROSSCOMPILING_EMULATOR})
    velka_unit_test(${name} SOURCES ${ARG_SOURCES} ${tools}/tools.cpp ${tools}/tools_windows.cpp
      LIBS ${ARG_LIBS} velka_dep_sodium velka_dep_json ws2_32)
  else()
    velka_unit_test(${name} SOURCES ${ARG_SOURCES} ${tools}/tools.cpp ${tools}/tools_posix.cpp
      LIBS ${ARG_LIBS} velka_dep_sodium)
  endif()
endfunction()
