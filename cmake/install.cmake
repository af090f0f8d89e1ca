# Install rules for depman: the library, its headers, the CMake package
# (find_package(depman)) and the pkg-config file (depman.pc).
# Included by the top-level CMakeLists.txt when DEPMAN_INSTALL is ON.

include(CMakePackageConfigHelpers)

set(DEPMAN_INSTALL_CMAKEDIR ${CMAKE_INSTALL_LIBDIR}/cmake/depman)
set(DEPMAN_INSTALL_PKGCONFIGDIR ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

install(TARGETS depman
  EXPORT depmanTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/depman
  DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  FILES_MATCHING PATTERN "*.hpp"
)
install(EXPORT depmanTargets
  FILE depmanTargets.cmake
  NAMESPACE depman::
  DESTINATION ${DEPMAN_INSTALL_CMAKEDIR}
)

configure_package_config_file(
  ${PROJECT_SOURCE_DIR}/cmake/depmanConfig.cmake.in
  ${PROJECT_BINARY_DIR}/depmanConfig.cmake
  INSTALL_DESTINATION ${DEPMAN_INSTALL_CMAKEDIR}
)
write_basic_package_version_file(
  ${PROJECT_BINARY_DIR}/depmanConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMinorVersion
)
install(FILES
  ${PROJECT_BINARY_DIR}/depmanConfig.cmake
  ${PROJECT_BINARY_DIR}/depmanConfigVersion.cmake
  DESTINATION ${DEPMAN_INSTALL_CMAKEDIR}
)

# depman.pc finds the prefix from its own place (${pcfiledir}), so an
# installed tree can be moved, or installed with --prefix, and still work.
# A directory given as an absolute path stays absolute.
function(depman_pc_dir dir out)
  if(IS_ABSOLUTE "${dir}")
    set(${out} "${dir}" PARENT_SCOPE)
  else()
    set(${out} "\${prefix}/${dir}" PARENT_SCOPE)
  endif()
endfunction()

if(IS_ABSOLUTE "${DEPMAN_INSTALL_PKGCONFIGDIR}")
  set(DEPMAN_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  string(REGEX REPLACE "[^/]+" ".." DEPMAN_PC_UP "${DEPMAN_INSTALL_PKGCONFIGDIR}")
  set(DEPMAN_PC_PREFIX "\${pcfiledir}/${DEPMAN_PC_UP}")
endif()
depman_pc_dir("${CMAKE_INSTALL_LIBDIR}" DEPMAN_PC_LIBDIR)
depman_pc_dir("${CMAKE_INSTALL_INCLUDEDIR}" DEPMAN_PC_INCLUDEDIR)
# A shared library's consumers compile with its export marks (see export.hpp).
set(DEPMAN_PC_CFLAGS "")
if(DEPMAN_LIBRARY_TYPE STREQUAL "SHARED_LIBRARY")
  set(DEPMAN_PC_CFLAGS " -DDEPMAN_SHARED")
endif()

configure_file(${PROJECT_SOURCE_DIR}/cmake/depman.pc.in ${PROJECT_BINARY_DIR}/depman.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/depman.pc DESTINATION ${DEPMAN_INSTALL_PKGCONFIGDIR})
