# Build-time settings. Defaults come from the configuration file config/velka.json; each value that
# the maker sets can be overridden with a cache variable of the same meaning. Every value is
# checked here, so that a malformed setting fails the build and never the program at run time.
set(VELKA_CONFIG_FILE ${CMAKE_SOURCE_DIR}/config/velka.json)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${VELKA_CONFIG_FILE})
file(READ ${VELKA_CONFIG_FILE} velka_config_json)

macro(velka_config_value out)
  string(JSON ${out} GET "${velka_config_json}" ${ARGN})
endmacro()

velka_config_value(velka_default_app_id identifier)
velka_config_value(velka_default_origin serviceOrigin)
velka_config_value(velka_default_email supportEmail)
velka_config_value(velka_default_pubkey plugins updater pubkey)
velka_config_value(velka_default_maker maker)
velka_config_value(velka_default_copyright copyright)
velka_config_value(VELKA_PRODUCT_NAME productName)
velka_config_value(VELKA_VERSION version)
velka_config_value(VELKA_APP_SCHEME appScheme)

set(VELKA_APP_ID "${velka_default_app_id}" CACHE STRING "Application identifier (reverse domain)")
set(VELKA_SERVICE_ORIGIN "${velka_default_origin}" CACHE STRING "Service origin (https, no path)")
set(VELKA_SUPPORT_EMAIL "${velka_default_email}" CACHE STRING "Support e-mail address")
set(VELKA_UPDATE_PUBKEY "${velka_default_pubkey}" CACHE STRING "Update public key: base64 of a minisign public key file")
set(VELKA_MAKER "${velka_default_maker}" CACHE STRING "Maker's name")
set(VELKA_COPYRIGHT "${velka_default_copyright}" CACHE STRING "Maker's copyright line")
set(VELKA_TRUST_CERT "" CACHE FILEPATH "Extra trusted PEM certificate for the service host (test services)")
set(VELKA_PACKAGE_KIND "" CACHE STRING "Packaged installer kind recorded in the program (deb, nsis, msi or empty)")
option(VELKA_OPEN_LINKS "Let the service's pages open links meant for a new window (http, https, mailto, tel) in the default program" OFF)
if(VELKA_OPEN_LINKS)
  set(VELKA_OPEN_LINKS_VALUE true)
else()
  set(VELKA_OPEN_LINKS_VALUE false)
endif()
option(VELKA_TEST_HOOKS "Build the hooks that the end-to-end tests use to make start-up fail" OFF)

function(velka_require_match value regex what)
  if(NOT "${value}" MATCHES "${regex}")
    message(FATAL_ERROR "VELKA: ${what}: '${value}'")
  endif()
endfunction()

velka_require_match("${VELKA_APP_ID}" "^[A-Za-z_][A-Za-z0-9_]*(\\.[A-Za-z_][A-Za-z0-9_]*)+$"
  "VELKA_APP_ID must be a reverse-domain identifier (letters, digits, '_', at least two '.'-separated parts)")
velka_require_match("${VELKA_SERVICE_ORIGIN}" "^https://[a-z0-9]([a-z0-9.-]*[a-z0-9])?(:[0-9]+)?$"
  "VELKA_SERVICE_ORIGIN must be an https origin: scheme and lower-case host, an optional port, no path or trailing slash")
velka_require_match("${VELKA_SUPPORT_EMAIL}" "^[^@ <>\"]+@[^@ <>\"]+$"
  "VELKA_SUPPORT_EMAIL must be an e-mail address")
velka_require_match("${VELKA_VERSION}"
  "^(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)\\.(0|[1-9][0-9]*)(-[0-9A-Za-z-]+(\\.[0-9A-Za-z-]+)*)?(\\+[0-9A-Za-z-]+(\\.[0-9A-Za-z-]+)*)?$"
  "the version in config/velka.json must be a semantic version")
velka_require_match("${VELKA_APP_SCHEME}" "^[a-z]+$" "appScheme in config/velka.json must be one lower-case word")
if(NOT VELKA_UPDATE_PUBKEY STREQUAL "")
  string(LENGTH "${VELKA_UPDATE_PUBKEY}" velka_pubkey_length)
  if(NOT velka_pubkey_length EQUAL 152 OR NOT "${VELKA_UPDATE_PUBKEY}" MATCHES "^[A-Za-z0-9+/]+=*$")
    message(FATAL_ERROR "VELKA: VELKA_UPDATE_PUBKEY must be 152 characters of base64 (a minisign public key file), or empty")
  endif()
endif()
if(NOT VELKA_PACKAGE_KIND MATCHES "^(deb|nsis|msi)?$")
  message(FATAL_ERROR "VELKA: VELKA_PACKAGE_KIND must be deb, nsis, msi or empty")
endif()
if(NOT VELKA_TRUST_CERT STREQUAL "" AND NOT EXISTS "${VELKA_TRUST_CERT}")
  message(FATAL_ERROR "VELKA: VELKA_TRUST_CERT names no file: ${VELKA_TRUST_CERT}")
endif()

# A cross-built Windows program reads the build machine's files through Wine's drive Z:, which is
# where the tests run it.
set(VELKA_TRUST_CERT_IN_PROGRAM "${VELKA_TRUST_CERT}")
if(CMAKE_SYSTEM_NAME STREQUAL "Windows" AND VELKA_TRUST_CERT MATCHES "^/")
  set(VELKA_TRUST_CERT_IN_PROGRAM "Z:${VELKA_TRUST_CERT}")
endif()

# The capabilities that the build enables: resolved into the access rules (access/) and recorded
# in the configuration record from this one list.
string(JSON velka_capability_count LENGTH "${velka_config_json}" capabilities)
set(VELKA_CAPABILITIES)
set(VELKA_CAPABILITY_TEXTS)
if(velka_capability_count GREATER 0)
  math(EXPR velka_capability_last "${velka_capability_count} - 1")
  foreach(index RANGE ${velka_capability_last})
    string(JSON capability GET "${velka_config_json}" capabilities ${index})
    velka_require_match("${capability}" "^[a-z0-9-]+$" "capabilities in config/velka.json are lower-case identifiers")
    list(APPEND VELKA_CAPABILITIES ${capability})
    list(APPEND VELKA_CAPABILITY_TEXTS "\"${capability}\"")
  endforeach()
endif()
list(JOIN VELKA_CAPABILITY_TEXTS ", " VELKA_CAPABILITY_TEXTS)

# The processor the program is built for, named as update platform keys name it.
string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" velka_processor)
if(velka_processor MATCHES "^(x86_64|amd64|x64)$")
  set(VELKA_TARGET_ARCH x86_64)
elseif(velka_processor MATCHES "^(aarch64|arm64)$")
  set(VELKA_TARGET_ARCH aarch64)
elseif(velka_processor MATCHES "^(i[3-6]86|x86)$")
  set(VELKA_TARGET_ARCH i686)
elseif(velka_processor MATCHES "^armv7")
  set(VELKA_TARGET_ARCH armv7)
else()
  set(VELKA_TARGET_ARCH ${velka_processor})
endif()

set(VELKA_GENERATED_DIR ${CMAKE_BINARY_DIR}/generated)
configure_file(${CMAKE_SOURCE_DIR}/config/build_settings.h.in ${VELKA_GENERATED_DIR}/config/build_settings.h @ONLY)
include_directories(${VELKA_GENERATED_DIR})
