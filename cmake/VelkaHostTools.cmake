# A cross build runs the build step's generators on the build machine: they are built natively in
# a folder of their own (cmake/host_tools) before anything that needs their output, and imported
# here under the names that assets/ and access/ use, which then do not build their own.
include(ExternalProject)
set(velka_host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(velka_host_tools velka_asset_gen velka_acl_gen)
set(velka_host_tool_files)
foreach(tool IN LISTS velka_host_tools)
  list(APPEND velka_host_tool_files ${velka_host_tools_dir}/${tool})
endforeach()
ExternalProject_Add(velka_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}/cmake/host_tools
  BINARY_DIR ${velka_host_tools_dir}
  # The native compilers, whatever the cross build uses.
  CMAKE_ARGS -DVELKA_SOURCE_DIR=${CMAKE_SOURCE_DIR} -DCMAKE_BUILD_TYPE=Release
  BUILD_COMMAND ${CMAKE_COMMAND} --build ${velka_host_tools_dir} --target ${velka_host_tools}
  INSTALL_COMMAND ""
  # The generators' sources are the project's own: the native build decides what is out of date.
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${velka_host_tool_files})
foreach(tool IN LISTS velka_host_tools)
  add_executable(${tool} IMPORTED GLOBAL)
  set_target_properties(${tool} PROPERTIES IMPORTED_LOCATION ${velka_host_tools_dir}/${tool})
  add_dependencies(${tool} velka_host_tools)
endforeach()
