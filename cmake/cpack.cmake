# The Debian package of an installed depman: `cpack -G DEB` in a build
# directory packs what `cmake --install` installs (headers, library, CMake
# package, pkg-config file). Included by the top-level build when
# DEPMAN_INSTALL is ON.

set(CPACK_PACKAGE_NAME libdepman-dev)
set(CPACK_PACKAGE_VENDOR depman)
# The maintainer field of the package; a placeholder until there is a release address.
set(CPACK_PACKAGE_CONTACT "depman maintainers <depman@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
  "in-process dependency manager for calculation documents (C++20 library)")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
# A shared library brings its run-time dependencies (libc, libstdc++) along;
# a static one has none of its own.
if(DEPMAN_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
endif()

include(CPack)
