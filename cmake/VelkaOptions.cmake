# Compiler settings shared by every target of the project.
# Designated initializers leave the fields they omit at their defaults on purpose.
add_compile_options(-Wall -Wextra -Werror -Wno-missing-field-initializers)
# GCC 12 reports -Wrestrict inside libstdc++'s string concatenation at -O2 and above, where
# nothing overlaps (a known false positive of that compiler); clang keeps the check.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options(-Wno-restrict)
endif()
include(${CMAKE_CURRENT_LIST_DIR}/VelkaLayers.cmake)

if(NOT WIN32)
  # The Linux program is a shared library that the launcher loads (main/): everything in it is
  # position-independent, and it exports its entry point alone, so that its calls bind inside it.
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  set(CMAKE_C_VISIBILITY_PRESET hidden)
  set(CMAKE_CXX_VISIBILITY_PRESET hidden)
  set(CMAKE_VISIBILITY_INLINES_HIDDEN ON)
endif()
# A section per function and object lets the linker drop what nothing calls.
add_compile_options(-ffunction-sections -fdata-sections)
add_link_options(-Wl,--gc-sections)
if(WIN32)
  # The Windows release is built for size: it is downloaded with every update, and the work that
  # wants speed (hashing, signatures, decompression) is done in the libraries, built on their own.
  # The option comes after the build type's -O3 and wins. The tests' own code stays at -O2
  # (tests/CMakeLists.txt): at -Os GCC 12 emits std::type_info::operator== where the test
  # framework compares typeid, and the link against the static libstdc++ fails.
  add_compile_options($<$<CONFIG:Release>:-Os>)
endif()

option(VELKA_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
if(VELKA_SANITIZE)
  # No vptr check: the web engine is built without RTTI and releases its shared pointers through
  # the program's own copy of the standard library's code (the executable's definition interposes
  # the library's), where the check takes every engine object for a wrong type and stops the run.
  add_compile_options(-fsanitize=address,undefined -fno-sanitize=vptr -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=address,undefined -fno-sanitize=vptr)
  add_library(velka_sanitizer_options OBJECT ${CMAKE_SOURCE_DIR}/cmake/sanitizer_options.cpp)
  link_libraries(velka_sanitizer_options)
endif()

# The fuzz build instruments every library that a fuzz target reaches.
if(VELKA_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
endif()

# velka_embed_scripts(<header> <namespace> <script.js>...) turns page scripts into C++ string
# constants, <namespace>::<file stem>_js, kept byte for byte as they are in the files.
function(velka_embed_scripts output namespace)
  get_filename_component(folder ${output} DIRECTORY)
  add_custom_command(
    OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} "-DOUTPUT=${output}" "-DNAMESPACE=${namespace}" "-DSCRIPTS=${ARGN}"
            -P ${CMAKE_SOURCE_DIR}/cmake/EmbedScripts.cmake
    DEPENDS ${ARGN} ${CMAKE_SOURCE_DIR}/cmake/EmbedScripts.cmake
    COMMENT "Embedding ${output}"
    VERBATIM)
endfunction()
