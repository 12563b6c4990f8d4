# velka_windows_installers(<name> NSIS_PROGRAM <target> MSI_PROGRAM <target> OUTPUT_DIR <folder>)
# Builds the setup program (makensis) and the MSI package (wixl) of the program that each target
# makes (an exe named velka.exe, WebView2Loader.dll beside it), as the target <name>, into
# <folder>/<product>-<version>-setup.exe and <folder>/<product>-<version>.msi.
include_guard(GLOBAL)

find_program(VELKA_MAKENSIS makensis REQUIRED)
find_program(VELKA_WIXL wixl REQUIRED)
find_program(VELKA_WIXL_HEAT wixl-heat REQUIRED)
find_program(VELKA_MSIBUILD msibuild REQUIRED)

function(velka_windows_installers name)
  cmake_parse_arguments(ARG "" "NSIS_PROGRAM;MSI_PROGRAM;OUTPUT_DIR" "" ${ARGN})
  set(velka_windows_packaging_dir ${CMAKE_SOURCE_DIR}/packaging/windows)
  # One upgrade code per application identifier (a name-based UUID in the URL namespace): the MSI
  # of every version of one program replaces the one before it; another identifier is another program.
  string(UUID upgrade_code NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8
    NAME "${VELKA_APP_ID}" TYPE SHA1 UPPER)
  # The class of the program's toast activator, computed by the program the same way
  # (platform/windows/toast_activator.h): the shortcut names it, and the program is its local server.
  string(UUID toast_activator NAMESPACE 6ba7b811-9dad-11d1-80b4-00c04fd430c8
    NAME "${VELKA_APP_ID}.toast-activator" TYPE SHA1 UPPER)
  set(base "${ARG_OUTPUT_DIR}/${VELKA_PRODUCT_NAME}-${VELKA_VERSION}")
  set(setup "${base}-setup.exe")
  set(package "${base}.msi")
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(licenses ${VELKA_WINDOWS_DEPS_LICENSES})
  set(icon ${CMAKE_SOURCE_DIR}/config/icons/icon.ico)
  file(GLOB_RECURSE license_files CONFIGURE_DEPENDS ${licenses}/*)

  add_custom_command(OUTPUT ${setup}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND ${VELKA_MAKENSIS} -V2 -NOCD
      "-DPRODUCT_NAME=${VELKA_PRODUCT_NAME}" "-DVERSION=${VELKA_VERSION}" "-DAPP_ID=${VELKA_APP_ID}"
      "-DMAKER=${VELKA_MAKER}" "-DCOPYRIGHT=${VELKA_COPYRIGHT}" "-DTOAST_ACTIVATOR={${toast_activator}}"
      "-DPROGRAM_DIR=$<TARGET_FILE_DIR:${ARG_NSIS_PROGRAM}>" "-DLICENSES_DIR=${licenses}"
      "-DICON=${icon}" "-DOUTFILE=${setup}" ${velka_windows_packaging_dir}/velka.nsi
    DEPENDS ${ARG_NSIS_PROGRAM} ${velka_windows_packaging_dir}/velka.nsi ${icon} ${license_files}
    COMMENT "Building the setup program ${setup}"
    VERBATIM)

  # wixl takes relative source paths only: the package's files are gathered in one folder, where
  # it runs. The licences' tree becomes a fragment of components, made from the folder as it is; the
  # test framework's licence stays out, since nothing of it is installed.
  set(stage ${work}/msi-files)
  file(MAKE_DIRECTORY ${stage})
  add_custom_command(OUTPUT ${package}
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}/licenses
    COMMAND ${CMAKE_COMMAND} -E make_directory ${ARG_OUTPUT_DIR}
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE_DIR:${ARG_MSI_PROGRAM}>/velka.exe
      $<TARGET_FILE_DIR:${ARG_MSI_PROGRAM}>/WebView2Loader.dll ${icon} ${stage}
    COMMAND ${CMAKE_COMMAND} -E copy_directory ${licenses} ${stage}/licenses
    COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}/licenses/googletest
    COMMAND sh -c "cd licenses && find . -type f | sort | \"$0\" --prefix ./ --directory-ref LicensesFolder --component-group Licenses --var var.LicensesDir --win64 > ../licenses.wxs"
      ${VELKA_WIXL_HEAT}
    COMMAND ${VELKA_WIXL} -a x64 -o ${package}
      -D "ProductName=${VELKA_PRODUCT_NAME}" -D "Version=${VELKA_VERSION}" -D "Maker=${VELKA_MAKER}"
      -D "AppId=${VELKA_APP_ID}" -D "UpgradeCode=${upgrade_code}" -D "ToastActivator={${toast_activator}}"
      -D ProgramDir=. -D LicensesDir=licenses -D IconName=icon.ico -D Win64=yes
      ${velka_windows_packaging_dir}/velka.wxs licenses.wxs
    # The shortcut's AppUserModelID (System.AppUserModel.ID) and toast activator
    # (System.AppUserModel.ToastActivatorCLSID), a table that wixl does not write.
    COMMAND ${VELKA_MSIBUILD} ${package}
      -q "CREATE TABLE `MsiShortcutProperty` (`MsiShortcutProperty` CHAR(72) NOT NULL, `Shortcut_` CHAR(72) NOT NULL, `PropertyKey` CHAR(0) NOT NULL, `PropVariantValue` CHAR(0) NOT NULL PRIMARY KEY `MsiShortcutProperty`)"
      -q "INSERT INTO `MsiShortcutProperty` (`MsiShortcutProperty`, `Shortcut_`, `PropertyKey`, `PropVariantValue`) VALUES ('AppUserModelId', 'ProgramShortcut', '{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 5', '${VELKA_APP_ID}')"
      -q "INSERT INTO `MsiShortcutProperty` (`MsiShortcutProperty`, `Shortcut_`, `PropertyKey`, `PropVariantValue`) VALUES ('ToastActivator', 'ProgramShortcut', '{9F4C2855-9F79-4B39-A8D0-E1D42DE1D5F3}, 26', '{${toast_activator}}')"
    DEPENDS ${ARG_MSI_PROGRAM} ${velka_windows_packaging_dir}/velka.wxs ${icon} ${license_files}
    WORKING_DIRECTORY ${stage}
    COMMENT "Building the MSI package ${package}"
    VERBATIM)

  add_custom_target(${name} ALL DEPENDS ${setup} ${package})
  set_target_properties(${name} PROPERTIES VELKA_SETUP ${setup} VELKA_MSI ${package} VELKA_MSI_FILES ${stage})
endfunction()

# velka_program_of_kind(<target> KIND <nsis|msi> [FROM <program>] SOURCES …): the program <program>
# once more, with another packaged installer kind recorded in it: SOURCES (those that read the build
# settings) are compiled again against a header of that kind, everything else comes from the
# libraries that <program> links. The exe is <build>/<this folder>/<target>/program/velka.exe.
function(velka_program_of_kind target)
  cmake_parse_arguments(ARG "" "KIND;FROM" "SOURCES" ${ARGN})
  set(header_dir ${CMAKE_CURRENT_BINARY_DIR}/${target}/include)
  set(VELKA_PACKAGE_KIND ${ARG_KIND})
  configure_file(${CMAKE_SOURCE_DIR}/config/build_settings.h.in ${header_dir}/config/build_settings.h @ONLY)
  add_executable(${target} WIN32 ${ARG_SOURCES})
  target_include_directories(${target} BEFORE PRIVATE ${header_dir})
  if(ARG_FROM)
    get_target_property(libs ${ARG_FROM} LINK_LIBRARIES)
    if(libs)
      target_link_libraries(${target} PRIVATE ${libs})
    endif()
    get_target_property(definitions ${ARG_FROM} COMPILE_DEFINITIONS)
    if(definitions)
      target_compile_definitions(${target} PRIVATE ${definitions})
    endif()
  endif()
  set_target_properties(${target} PROPERTIES OUTPUT_NAME velka
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/${target}/program)
  velka_copy_webview2_loader(${target})
endfunction()
