# Read by CPack before it builds a package. Without dpkg-shlibdeps CPack would only warn and make
# a Debian package that declares none of the libraries the program needs, which installs on a
# machine where the program then cannot start: refuse instead.
if(CPACK_GENERATOR STREQUAL "DEB")
  find_program(VELKA_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(NOT VELKA_DPKG_SHLIBDEPS)
    message(FATAL_ERROR "VELKA: the Debian package needs dpkg-shlibdeps (Debian package dpkg-dev) to find its runtime dependencies")
  endif()
endif()
