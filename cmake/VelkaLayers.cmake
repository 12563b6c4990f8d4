# The rooms of the code, lowest first. This list is the one place where their order is written:
# the build adds the folders in this order, velka_check_layers() refuses a link from a room to one
# after it, and tests/layering/check.sh reads the list from here for its include checks.
#   lib       small general libraries, knowing nothing of VELKA (one folder each)
#   platform  the desktop web-view shell: its public API, the portable core, the backends
#   the rest  the program itself, each folder using only the folders before it
set(VELKA_LAYERS lib platform config access assets shell instance window_state facilities update main)

# The source tree: this project's, or the one whose generators a cross build builds natively.
if(VELKA_SOURCE_DIR)
  set(velka_source_root ${VELKA_SOURCE_DIR})
else()
  set(velka_source_root ${CMAKE_SOURCE_DIR})
endif()

# velka_library(NAME [SOURCES ...] [DEPS ...] [WHOLE_ROOM]) declares one library of a room:
# static, or header-only without sources. It sees its own folder (with WHOLE_ROOM, its room's:
# a build-step generator reads the records of the room it generates for) and what it links.
function(velka_library name)
  cmake_parse_arguments(ARG "WHOLE_ROOM" "" "SOURCES;DEPS" ${ARGN})
  if(ARG_SOURCES)
    add_library(${name} STATIC ${ARG_SOURCES})
    set(scope PUBLIC)
  else()
    add_library(${name} INTERFACE)
    set(scope INTERFACE)
  endif()
  if(ARG_WHOLE_ROOM)
    velka_current_room(folder)
  else()
    file(RELATIVE_PATH folder ${velka_source_root} ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  velka_include_root(${name} ${scope} ${folder})
  velka_record_room(${name})
  if(ARG_DEPS)
    target_link_libraries(${name} ${scope} ${ARG_DEPS})
  endif()
endfunction()

# A library sees the headers of its own folder and of the libraries it links, and no others:
# its include root holds one link, <folder> -> the source folder, so that "room/header.h"
# resolves only where the room is linked. Program folders that hold no library (tests, bench,
# fuzz) get their own root the same way.
function(velka_include_root target scope folder)
  set(root ${CMAKE_BINARY_DIR}/include-roots/${target})
  velka_link_folder(${root} ${folder})
  target_include_directories(${target} ${scope} ${root})
endfunction()

# Puts the link <root>/<folder> -> the source folder <folder>.
function(velka_link_folder root folder)
  get_filename_component(parent ${root}/${folder} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  if(IS_SYMLINK ${root}/${folder})
    file(READ_SYMLINK ${root}/${folder} current)
    if(current STREQUAL "${velka_source_root}/${folder}")
      return()
    endif()
  endif()
  # What an earlier configuration left there; a link is removed, never what it points to.
  file(REMOVE_RECURSE ${root}/${folder})
  file(CREATE_LINK ${velka_source_root}/${folder} ${root}/${folder} SYMBOLIC)
endfunction()

# The room of the current source folder: its first component.
function(velka_current_room out)
  file(RELATIVE_PATH folder ${velka_source_root} ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" room "${folder}")
  set(${out} ${room} PARENT_SCOPE)
endfunction()

# Records the library's room for velka_check_layers().
function(velka_record_room target)
  velka_current_room(room)
  list(FIND VELKA_LAYERS ${room} index)
  if(index EQUAL -1)
    message(FATAL_ERROR "VELKA: ${target} sits in ${room}/, which is not a room of cmake/VelkaLayers.cmake")
  endif()
  set_target_properties(${target} PROPERTIES VELKA_ROOM ${room} VELKA_ROOM_INDEX ${index})
  set_property(GLOBAL APPEND PROPERTY VELKA_ROOM_TARGETS ${target})
endfunction()

# Run once every folder is added: each library links only libraries of its own room or of the
# rooms before it.
function(velka_check_layers)
  get_property(targets GLOBAL PROPERTY VELKA_ROOM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(index ${target} VELKA_ROOM_INDEX)
    get_target_property(room ${target} VELKA_ROOM)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(links ${target} INTERFACE_LINK_LIBRARIES)
    else()
      get_target_property(links ${target} LINK_LIBRARIES)
    endif()
    foreach(link IN LISTS links)
      if(NOT TARGET ${link})
        continue()
      endif()
      get_target_property(aliased ${link} ALIASED_TARGET)
      if(aliased)
        set(link ${aliased})
      endif()
      get_target_property(link_index ${link} VELKA_ROOM_INDEX)
      if(NOT link_index STREQUAL "link_index-NOTFOUND" AND link_index GREATER index)
        get_target_property(link_room ${link} VELKA_ROOM)
        message(FATAL_ERROR "VELKA: ${target} (${room}/) links ${link} (${link_room}/), a room above it in cmake/VelkaLayers.cmake")
      endif()
    endforeach()
  endforeach()
endfunction()
