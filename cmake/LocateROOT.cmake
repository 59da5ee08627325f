# Finds the ROOT installation the library is built against and describes it in a few variables:
#
#   ROOT_INCLUDE_DIR     folder of ROOT's headers
#   ROOT_LIBRARY_DIR     folder of ROOT's libraries (libCore, libRIO, ...)
#   ROOT_ROOTCLING       the dictionary generator
#   ROOT_ROOT_EXE        ROOT's interactive executable (root.exe)
#   ROOT_PYTHON          a Python interpreter that can `import ROOT`, when there is one
#   ROOT_VERSION         ROOT's version, e.g. 6.40.00
#   ROOT_CXX_STANDARD    the C++ standard ROOT was built with (17, 20, ...)
#   ROOT_ORIGIN          where it came from: config, root-config, venv or wheel
#   ROOT_WHEEL_LIBS_DIR  the folder of the outside libraries that PyPI's root package bundles, if it has one
#
# and imported targets ROOT::Core, ROOT::RIO and the other libraries listed below that this ROOT has,
# whatever the source.
#
# The search order: ROOT's own CMake package, then `root-config` on PATH, then PyPI's `root` package in
# a project-local virtual environment, which is created when it is missing. The last route does not use
# the package's CMake files or its root-config: in the wheels published so far both point at a build
# folder (`mock_site_packages`) that does not exist, so the folders are read off the installed package.
#
# A build of the project's own wheel (MDEVENT_WHEEL, set by pyproject.toml) takes no other route than
# the root package of the Python that builds the wheel (pip's build environment, into which pip installs
# the pinned root wheel), since the wheel runs against the root wheel that it depends on.

set(_mdevent_pinned_root_wheel "0.1a12")
set(MDEVENT_ROOT_WHEEL_VERSION "${_mdevent_pinned_root_wheel}" CACHE STRING
    "Version of PyPI's root package installed when no ROOT is found")
set(MDEVENT_ROOT_VENV "${PROJECT_SOURCE_DIR}/.venv" CACHE PATH "Virtual environment that holds PyPI's root package")
option(MDEVENT_INSTALL_ROOT "Install PyPI's root package into MDEVENT_ROOT_VENV when no ROOT is found" ON)
option(MDEVENT_WHEEL "Build the Python wheel: against the root package of Python_EXECUTABLE, installed into the package folder" OFF)

function(_mdevent_root_from_config)
  find_package(ROOT CONFIG QUIET COMPONENTS Core RIO)
  if(NOT ROOT_FOUND OR NOT TARGET ROOT::Core OR NOT TARGET ROOT::RIO)
    return()
  endif()
  get_target_property(_core ROOT::Core LOCATION)
  if(NOT EXISTS "${_core}" OR NOT EXISTS "${ROOT_INCLUDE_DIRS}")
    return()
  endif()
  get_filename_component(_libdir "${_core}" DIRECTORY)
  find_program(_rootcling NAMES rootcling HINTS "${ROOT_BINDIR}" "${ROOT_BINARY_DIR}" NO_DEFAULT_PATH)
  find_program(_rootexe NAMES root.exe HINTS "${ROOT_BINDIR}" "${ROOT_BINARY_DIR}" NO_DEFAULT_PATH)
  set(ROOT_ORIGIN config PARENT_SCOPE)
  list(GET ROOT_INCLUDE_DIRS 0 _inc)
  set(ROOT_INCLUDE_DIR "${_inc}" PARENT_SCOPE)
  set(ROOT_LIBRARY_DIR "${_libdir}" PARENT_SCOPE)
  set(ROOT_ROOTCLING "${_rootcling}" PARENT_SCOPE)
  set(ROOT_ROOT_EXE "${_rootexe}" PARENT_SCOPE)
  set(ROOT_VERSION "${ROOT_VERSION}" PARENT_SCOPE)
  set(ROOT_CXX_STANDARD "${ROOT_CXX_STANDARD}" PARENT_SCOPE)
endfunction()

function(_mdevent_root_from_root_config)
  find_program(_root_config root-config NO_CACHE)
  if(NOT _root_config)
    return()
  endif()
  foreach(_what incdir libdir bindir version cflags)
    execute_process(COMMAND "${_root_config}" --${_what} OUTPUT_VARIABLE _${_what}
                    OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
    if(NOT _rc EQUAL 0)
      return()
    endif()
  endforeach()
  if(NOT EXISTS "${_incdir}/TObject.h")
    return()
  endif()
  set(_std 17)
  if(_cflags MATCHES "-std=[a-z+]+([0-9][0-9a-z])")
    set(_std "${CMAKE_MATCH_1}")
  endif()
  set(ROOT_ORIGIN root-config PARENT_SCOPE)
  set(ROOT_INCLUDE_DIR "${_incdir}" PARENT_SCOPE)
  set(ROOT_LIBRARY_DIR "${_libdir}" PARENT_SCOPE)
  set(ROOT_ROOTCLING "${_bindir}/rootcling" PARENT_SCOPE)
  set(ROOT_ROOT_EXE "${_bindir}/root.exe" PARENT_SCOPE)
  set(ROOT_VERSION "${_version}" PARENT_SCOPE)
  set(ROOT_CXX_STANDARD "${_std}" PARENT_SCOPE)
endfunction()

# The folders of PyPI's root package, installed as the folder `package` (site-packages/ROOT) for the
# interpreter `python`, read off the package itself.
function(_mdevent_root_from_package package python origin)
  set(_sys "${package}")
  if(NOT EXISTS "${_sys}/include/TObject.h")
    return()
  endif()
  file(STRINGS "${_sys}/cmake/ROOTConfig-version.cmake" _vline REGEX "PACKAGE_VERSION \"[0-9.]+\"")
  string(REGEX MATCH "[0-9]+\\.[0-9]+\\.[0-9]+" _version "${_vline}")
  file(STRINGS "${_sys}/cmake/ROOTConfig.cmake" _sline REGEX "set\\(ROOT_CXX_STANDARD [0-9]+\\)")
  string(REGEX MATCH "[0-9]+" _std "${_sline}")
  set(ROOT_ORIGIN ${origin} PARENT_SCOPE)
  set(ROOT_INCLUDE_DIR "${_sys}/include" PARENT_SCOPE)
  set(ROOT_LIBRARY_DIR "${_sys}/lib" PARENT_SCOPE)
  set(ROOT_ROOTCLING "${_sys}/bin/rootcling" PARENT_SCOPE)
  set(ROOT_ROOT_EXE "${_sys}/bin/root.exe" PARENT_SCOPE)
  set(ROOT_PYTHON "${python}" PARENT_SCOPE)
  set(ROOT_VERSION "${_version}" PARENT_SCOPE)
  set(ROOT_CXX_STANDARD "${_std}" PARENT_SCOPE)
endfunction()

function(_mdevent_root_from_venv)
  set(_python "${MDEVENT_ROOT_VENV}/bin/python")
  set(_stamp "${MDEVENT_ROOT_VENV}/.root-${MDEVENT_ROOT_WHEEL_VERSION}")
  if(NOT EXISTS "${_stamp}")
    if(NOT MDEVENT_INSTALL_ROOT)
      return()
    endif()
    find_package(Python3 3.10 REQUIRED COMPONENTS Interpreter)
    message(STATUS "Installing ROOT (PyPI root==${MDEVENT_ROOT_WHEEL_VERSION}) into ${MDEVENT_ROOT_VENV}")
    execute_process(COMMAND "${Python3_EXECUTABLE}" -m venv "${MDEVENT_ROOT_VENV}" RESULT_VARIABLE _rc)
    if(_rc EQUAL 0)
      execute_process(COMMAND "${_python}" -m pip install --quiet --disable-pip-version-check
                              "root==${MDEVENT_ROOT_WHEEL_VERSION}" RESULT_VARIABLE _rc)
    endif()
    if(NOT _rc EQUAL 0)
      # The next configuration tries again; ./dev starts it afresh by itself.
      message(FATAL_ERROR "Could not install ROOT from PyPI (root==${MDEVENT_ROOT_WHEEL_VERSION}) into "
        "${MDEVENT_ROOT_VENV}: see the message above (no network? no such version?). Instead:\n"
        " - use a ROOT of your own: put its root-config on PATH (source its bin/thisroot.sh) or pass "
        "-DROOT_DIR=<its cmake folder>; -DMDEVENT_INSTALL_ROOT=OFF then makes sure that nothing is "
        "downloaded, e.g. CMAKE_ARGS=-DMDEVENT_INSTALL_ROOT=OFF ./dev build\n"
        " - or install another version of PyPI's root package with -DMDEVENT_ROOT_WHEEL_VERSION=<version> "
        "(the project pins ${_mdevent_pinned_root_wheel})")
    endif()
    file(TOUCH "${_stamp}")
  endif()
  execute_process(COMMAND "${_python}" -c "import os, sysconfig; print(os.path.join(sysconfig.get_paths()['platlib'], 'ROOT'))"
                  OUTPUT_VARIABLE _package OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(_rc EQUAL 0)
    _mdevent_root_from_package("${_package}" "${_python}" venv)
  endif()
  if(NOT ROOT_ORIGIN)
    message(FATAL_ERROR "${MDEVENT_ROOT_VENV} holds no usable ROOT; remove the folder to have it installed again")
  endif()
  foreach(_var ROOT_ORIGIN ROOT_INCLUDE_DIR ROOT_LIBRARY_DIR ROOT_ROOTCLING ROOT_ROOT_EXE ROOT_PYTHON ROOT_VERSION
          ROOT_CXX_STANDARD)
    set(${_var} "${${_var}}" PARENT_SCOPE)
  endforeach()
endfunction()

if(MDEVENT_WHEEL)
  if(NOT Python_EXECUTABLE)
    message(FATAL_ERROR "MDEVENT_WHEEL needs Python_EXECUTABLE, the Python that has the root package (pip sets it)")
  endif()
  execute_process(COMMAND "${Python_EXECUTABLE}" -c "import importlib.util; print(importlib.util.find_spec('ROOT').submodule_search_locations[0])"
                  OUTPUT_VARIABLE _package OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE _rc)
  if(_rc EQUAL 0)
    _mdevent_root_from_package("${_package}" "${Python_EXECUTABLE}" wheel)
  endif()
  if(NOT ROOT_ORIGIN)
    message(FATAL_ERROR "${Python_EXECUTABLE} has no root package: the wheel is built against root==${MDEVENT_ROOT_WHEEL_VERSION}, "
      "which pip installs into the build environment (pip wheel without --no-build-isolation)")
  endif()
endif()
if(NOT ROOT_ORIGIN)
  _mdevent_root_from_config()
endif()
if(NOT ROOT_ORIGIN)
  _mdevent_root_from_root_config()
endif()
if(NOT ROOT_ORIGIN)
  _mdevent_root_from_venv()
endif()
if(NOT ROOT_ORIGIN)
  message(FATAL_ERROR "No ROOT found: put ROOT's root-config on PATH (source its bin/thisroot.sh), pass "
    "-DROOT_DIR=<ROOT's cmake folder>, or turn MDEVENT_INSTALL_ROOT on to install PyPI's "
    "root==${MDEVENT_ROOT_WHEEL_VERSION} into ${MDEVENT_ROOT_VENV}")
endif()
foreach(_exe ROOTCLING ROOT_EXE)
  if(NOT EXISTS "${ROOT_${_exe}}")
    message(FATAL_ERROR "ROOT (${ROOT_ORIGIN}) has no ${ROOT_${_exe}}")
  endif()
endforeach()

# A ROOT not from the project's venv brings its own Python bindings, if it was built with them.
if(NOT ROOT_PYTHON)
  find_package(Python3 COMPONENTS Interpreter QUIET)
  if(Python3_FOUND)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "PYTHONPATH=${ROOT_LIBRARY_DIR}"
                            "${Python3_EXECUTABLE}" -c "import ROOT"
                    RESULT_VARIABLE _rc OUTPUT_QUIET ERROR_QUIET)
    if(_rc EQUAL 0)
      set(ROOT_PYTHON "${Python3_EXECUTABLE}")
    endif()
  endif()
endif()

# The library needs Core and RIO; the tools, examples and tests use more of ROOT. Each library that
# this ROOT has gets its target when the route above did not make one (ROOT's own package does).
set(_mdevent_root_libraries Core RIO Thread Imt Net MathCore Hist Tree TreePlayer ROOTVecOps ROOTNTuple
    ROOTDataFrame Graf Gpad Postscript ASImage)
foreach(_lib IN LISTS _mdevent_root_libraries)
  if(NOT TARGET ROOT::${_lib} AND EXISTS "${ROOT_LIBRARY_DIR}/lib${_lib}.so")
    add_library(ROOT::${_lib} SHARED IMPORTED)
    set_target_properties(ROOT::${_lib} PROPERTIES
      IMPORTED_LOCATION "${ROOT_LIBRARY_DIR}/lib${_lib}.so"
      INTERFACE_INCLUDE_DIRECTORIES "${ROOT_INCLUDE_DIR}")
  endif()
endforeach()
# PyPI's wheels keep the outside libraries that ROOT's graphics need (freetype, png, ...) in a folder of
# their own, found by ROOT's libraries through their RPATH; the linker resolving a program's indirect
# dependencies must be told about it.
get_filename_component(ROOT_WHEEL_LIBS_DIR "${ROOT_LIBRARY_DIR}/../../root.libs" ABSOLUTE)
if(IS_DIRECTORY "${ROOT_WHEEL_LIBS_DIR}")
  foreach(_lib IN LISTS _mdevent_root_libraries)
    if(TARGET ROOT::${_lib})
      set_property(TARGET ROOT::${_lib} APPEND PROPERTY INTERFACE_LINK_OPTIONS "LINKER:-rpath-link,${ROOT_WHEEL_LIBS_DIR}")
    endif()
  endforeach()
else()
  set(ROOT_WHEEL_LIBS_DIR "")
endif()
foreach(_lib Core RIO)
  if(NOT TARGET ROOT::${_lib})
    message(FATAL_ERROR "ROOT (${ROOT_ORIGIN}) has no lib${_lib}.so in ${ROOT_LIBRARY_DIR}")
  endif()
endforeach()

message(STATUS "ROOT ${ROOT_VERSION} (${ROOT_ORIGIN}): ${ROOT_LIBRARY_DIR}, C++${ROOT_CXX_STANDARD}")
