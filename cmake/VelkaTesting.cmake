find_package(GTest REQUIRED)
include(GoogleTest)

# Builds every unit test program and nothing else (the sanitizer run uses it).
add_custom_target(velka_unit_tests)

# velka_unit_test(NAME SOURCES ... LIBS ...): one GoogleTest program, registered with CTest
# under the label "unit" so that the sanitizer run can select the unit tests alone.
function(velka_unit_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${name} PRIVATE VELKA_SOURCE_DIR="${CMAKE_SOURCE_DIR}")
  gtest_discover_tests(${name} PROPERTIES LABELS unit DISCOVERY_TIMEOUT 60)
  add_dependencies(velka_unit_tests ${name})
endfunction()
