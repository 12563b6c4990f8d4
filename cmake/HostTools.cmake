# The build step's generators run on the build machine while the program is cross-compiled: a
# native build of this source tree (in <build>/host-tools, with the build machine's compiler and
# libraries) makes them, and they stand here as imported executables under their own names, so
# that the custom commands that name them run the native tools. The native build is asked again
# at every build (a no-op when nothing changed), so an edited generator is rebuilt and rerun.
include(ExternalProject)

set(velka_host_tools_dir ${CMAKE_BINARY_DIR}/host-tools)
set(velka_host_acl_gen ${velka_host_tools_dir}/access/generator/velka_acl_gen)
set(velka_host_asset_gen ${velka_host_tools_dir}/assets/generator/velka_asset_gen)

ExternalProject_Add(velka_host_tools
  SOURCE_DIR ${CMAKE_SOURCE_DIR}
  BINARY_DIR ${velka_host_tools_dir}
  CMAKE_ARGS -DCMAKE_BUILD_TYPE=Release -DVELKA_BUILD_TESTS=OFF
  BUILD_COMMAND ${CMAKE_COMMAND} --build <BINARY_DIR> --target velka_acl_gen velka_asset_gen
  INSTALL_COMMAND ""
  BUILD_ALWAYS ON
  BUILD_BYPRODUCTS ${velka_host_acl_gen} ${velka_host_asset_gen}
  USES_TERMINAL_BUILD ON)

add_executable(velka_acl_gen IMPORTED GLOBAL)
set_target_properties(velka_acl_gen PROPERTIES IMPORTED_LOCATION ${velka_host_acl_gen})
add_executable(velka_asset_gen IMPORTED GLOBAL)
set_target_properties(velka_asset_gen PROPERTIES IMPORTED_LOCATION ${velka_host_asset_gen})
add_dependencies(velka_acl_gen velka_host_tools)
add_dependencies(velka_asset_gen velka_host_tools)
