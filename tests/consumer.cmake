# Builds and runs a tiny consumer program against depman, one way in per MODE.
# Run with cmake -P. Inputs (-D...):
#   MODE               package          find_package on the installed DEPMAN_BINARY_DIR
#                      package_shared   the same on a shared depman built here; also
#                                       checks what the library exports
#                      subdirectory     add_subdirectory of the source tree; checks that
#                                       installing the parent installs nothing of depman
#                      pkgconfig        compiles with pkg-config --cflags --libs depman
#                                       against the installed DEPMAN_BINARY_DIR
#                      deb              packs a depman build with cpack -G DEB and checks
#                                       the package's files
#   SOURCE_DIR         the consumer project (tests/package or tests/subdir)
#   WORK_DIR           scratch directory for this run (wiped first)
#   DEPMAN_SOURCE_DIR  the depman source tree
#   DEPMAN_BINARY_DIR  the built depman tree to install (package, pkgconfig)
#   GENERATOR, CXX_COMPILER, CXX_FLAGS, EXE_LINKER_FLAGS, SHARED_LINKER_FLAGS, CONFIG,
#   WERROR             from the outer build
#   NM, PKG_CONFIG, CPACK, DPKG_DEB   the tools the package_shared, pkgconfig and deb
#                      modes use

cmake_minimum_required(VERSION 3.25)

foreach(var MODE SOURCE_DIR WORK_DIR DEPMAN_SOURCE_DIR GENERATOR CXX_COMPILER)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "consumer.cmake: ${var} is not set")
  endif()
endforeach()

if("${CONFIG}" STREQUAL "")
  set(CONFIG Release)
endif()

function(require var)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "consumer.cmake: ${var} is not set (needed in mode ${MODE})")
  endif()
endfunction()

function(run_step what)
  message(STATUS "consumer (${MODE}): ${what}")
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "consumer (${MODE}): ${what} failed (${rc})")
  endif()
endfunction()

function(fail what)
  message(FATAL_ERROR "consumer (${MODE}): ${what}")
endfunction()

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(build_dir "${WORK_DIR}/build")
set(prefix "${WORK_DIR}/prefix")

set(compiler_args
  -G "${GENERATOR}"
  "-DCMAKE_BUILD_TYPE=${CONFIG}"
  "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}"
  "-DCMAKE_SHARED_LINKER_FLAGS=${SHARED_LINKER_FLAGS}"
)

# Configures and builds the depman library alone in `dir`, with `ARGN` added.
function(build_depman dir)
  run_step("configure depman (${ARGN})" "${CMAKE_COMMAND}" -S "${DEPMAN_SOURCE_DIR}" -B "${dir}"
    ${compiler_args} "-DDEPMAN_WERROR=${WERROR}"
    -DDEPMAN_BUILD_TESTS=OFF -DDEPMAN_BUILD_EXAMPLES=OFF -DDEPMAN_BUILD_BENCH=OFF
    -DDEPMAN_BUILD_PYTHON=OFF ${ARGN})
  run_step("build depman" "${CMAKE_COMMAND}" --build "${dir}" --config "${CONFIG}" -j 2)
endfunction()

function(install_depman from)
  run_step("install depman into ${prefix}"
    "${CMAKE_COMMAND}" --install "${from}" --prefix "${prefix}" --config "${CONFIG}")
endfunction()

# Configures, builds and runs the consumer project with `ARGN` added.
function(build_and_run_consumer)
  run_step("configure" "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${build_dir}" ${compiler_args} ${ARGN})
  run_step("build" "${CMAKE_COMMAND}" --build "${build_dir}" --config "${CONFIG}" -j 2)
  # Single-config generators put the program in the build dir, multi-config
  # ones in a per-configuration subdirectory.
  foreach(candidate "${build_dir}/depman_consumer" "${build_dir}/${CONFIG}/depman_consumer"
                    "${build_dir}/depman_consumer.exe" "${build_dir}/${CONFIG}/depman_consumer.exe")
    if(EXISTS "${candidate}")
      run_step("run" "${candidate}")
      return()
    endif()
  endforeach()
  fail("depman_consumer was not built")
endfunction()

# Only the installed package may be found: no package registry, no source tree.
set(find_installed_args
  "-DCMAKE_PREFIX_PATH=${prefix}"
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF
  -DCMAKE_FIND_USE_SYSTEM_PACKAGE_REGISTRY=OFF
)

# The names of the public API (classes, functions, and the types their
# signatures use), the only depman names a shared library may export; each
# class in `required` must export its typeinfo, which dynamic_cast and catch
# across the library compare.
set(public_names Object String Dictionary List Box Action ActionFactory Environment Notify
  Engine ConstAction IDepman Depman Batch DictionaryKey ToStrng ToString BoxText
  Status ResolveMode ChangeTest Stats Precedent Dependent detail::DeclaredNames)
set(required Object String Dictionary List "Box<int>" "Box<depman::Status>" Action Environment
  Notify ConstAction IDepman Depman)

function(check_exports library)
  execute_process(COMMAND "${NM}" -D -C --defined-only "${library}"
    OUTPUT_VARIABLE symbols RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("${NM} could not read ${library}")
  endif()
  string(REGEX MATCHALL "depman::(detail::)?[A-Za-z_0-9]*" names "${symbols}")
  list(REMOVE_DUPLICATES names)
  foreach(name IN LISTS names)
    string(REPLACE "depman::" "" name "${name}")
    if(NOT name IN_LIST public_names)
      fail("the shared library exports depman::${name}, which is not public API")
    endif()
  endforeach()
  foreach(class IN LISTS required)
    string(FIND "${symbols}" "typeinfo for depman::${class}\n" at)
    if(at EQUAL -1)
      fail("the shared library does not export the typeinfo of depman::${class}")
    endif()
  endforeach()
endfunction()

if(MODE STREQUAL "package")
  require(DEPMAN_BINARY_DIR)
  install_depman("${DEPMAN_BINARY_DIR}")
  build_and_run_consumer(${find_installed_args})

elseif(MODE STREQUAL "package_shared")
  require(NM)
  build_depman("${WORK_DIR}/depman" -DBUILD_SHARED_LIBS=ON)
  install_depman("${WORK_DIR}/depman")
  file(GLOB_RECURSE libraries LIST_DIRECTORIES false "${prefix}/libdepman.so*")
  list(TRANSFORM libraries REPLACE ".*/" "")
  foreach(name libdepman.so libdepman.so.0)
    if(NOT name IN_LIST libraries)
      fail("${name} was not installed (found: ${libraries})")
    endif()
  endforeach()
  file(GLOB_RECURSE library "${prefix}/libdepman.so.0")
  check_exports("${library}")
  build_and_run_consumer(${find_installed_args})

elseif(MODE STREQUAL "subdirectory")
  build_and_run_consumer("-DDEPMAN_ROOT=${DEPMAN_SOURCE_DIR}")
  run_step("install the parent into ${prefix}"
    "${CMAKE_COMMAND}" --install "${build_dir}" --prefix "${prefix}" --config "${CONFIG}")
  file(GLOB_RECURSE installed "${prefix}/*")
  if(installed)
    fail("installing the parent installed depman's files: ${installed}")
  endif()

elseif(MODE STREQUAL "pkgconfig")
  require(DEPMAN_BINARY_DIR)
  require(PKG_CONFIG)
  install_depman("${DEPMAN_BINARY_DIR}")
  file(GLOB_RECURSE pc_file "${prefix}/depman.pc")
  get_filename_component(pc_dir "${pc_file}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
  execute_process(COMMAND "${PKG_CONFIG}" --cflags --libs depman
    OUTPUT_VARIABLE pc_flags OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("pkg-config does not find depman in ${pc_dir}")
  endif()
  separate_arguments(pc_flags UNIX_COMMAND "${pc_flags}")
  separate_arguments(flags UNIX_COMMAND "${CXX_FLAGS} ${EXE_LINKER_FLAGS}")
  set(exe "${WORK_DIR}/depman_consumer")
  run_step("compile with pkg-config's flags"
    "${CXX_COMPILER}" -std=c++20 ${flags} "${SOURCE_DIR}/main.cpp" ${pc_flags} -o "${exe}")
  run_step("run" "${exe}")

elseif(MODE STREQUAL "deb")
  require(CPACK)
  require(DPKG_DEB)
  build_depman("${WORK_DIR}/depman")
  execute_process(COMMAND "${CPACK}" -G DEB -C "${CONFIG}" WORKING_DIRECTORY "${WORK_DIR}/depman"
    RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("cpack -G DEB failed (${rc})")
  endif()
  file(GLOB deb "${WORK_DIR}/depman/*.deb")
  execute_process(COMMAND "${DPKG_DEB}" -c "${deb}" OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("dpkg-deb cannot list '${deb}'")
  endif()
  message(STATUS "consumer (${MODE}): ${deb}\n${listing}")
  foreach(file "include/depman/depman.hpp" "include/depman/export.hpp" "/libdepman.a"
               "/cmake/depman/depmanConfig.cmake" "/cmake/depman/depmanTargets.cmake"
               "/pkgconfig/depman.pc")
    string(FIND "${listing}" "${file}" at)
    if(at EQUAL -1)
      fail("the package has no ${file}")
    endif()
  endforeach()

else()
  fail("unknown MODE '${MODE}'")
endif()
