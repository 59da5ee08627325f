# Writes env.sh into the build folder: the shell variables that put this build's programs and Python
# package, and the ROOT it was built against, into a shell. `./dev env` prints it for `eval`, and
# `./dev shell` starts a shell with it. ROOT's own variables are set as its thisroot.sh sets them, so
# that ROOT's tools (root, rootls, rootprint, hadd) work there too.

# A word for the shell: in single quotes, a single quote inside spelled '\''.
function(_mdevent_sh_word out value)
  string(REPLACE "'" "'\\''" value "${value}")
  set(${out} "'${value}'" PARENT_SCOPE)
endfunction()

# export NAME=FOLDERS, in front of what the variable held before, if anything.
function(_mdevent_env_prepend out name)
  list(JOIN ARGN ":" _folders)
  _mdevent_sh_word(_word "${_folders}")
  set(${out} "${${out}}export ${name}=${_word}\${${name}:+:\$${name}}\n" PARENT_SCOPE)
endfunction()

get_filename_component(_rootsys "${ROOT_ROOT_EXE}" DIRECTORY)
get_filename_component(_rootsys "${_rootsys}" DIRECTORY)

# ROOT's folder before the virtual environment's: both have a `root`, and ROOT's own starts faster.
set(_path "${CMAKE_RUNTIME_OUTPUT_DIRECTORY}" "${_rootsys}/bin")
set(_pythonpath "${PROJECT_SOURCE_DIR}/python")
set(_prefixes "${PROJECT_BINARY_DIR}")
if(ROOT_ORIGIN STREQUAL "venv")
  # The environment's python3 is the one with ROOT, and ROOT's Python tools (rootprint) run with
  # whichever python3 comes first. The wheel's CMake package points at a folder that does not exist,
  # so CMake is not pointed at it.
  get_filename_component(_venv_bin "${ROOT_PYTHON}" DIRECTORY)
  list(APPEND _path "${_venv_bin}")
else()
  list(APPEND _pythonpath "${ROOT_LIBRARY_DIR}")
  list(APPEND _prefixes "${_rootsys}")
endif()

_mdevent_sh_word(_rootsys_word "${_rootsys}")
set(MDEVENT_ENV_EXPORTS "export ROOTSYS=${_rootsys_word}\n")
_mdevent_env_prepend(MDEVENT_ENV_EXPORTS PATH ${_path})
_mdevent_env_prepend(MDEVENT_ENV_EXPORTS LD_LIBRARY_PATH "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}" "${ROOT_LIBRARY_DIR}")
_mdevent_env_prepend(MDEVENT_ENV_EXPORTS PYTHONPATH ${_pythonpath})
# The headers of the file layer and of the arrays, which macros and the Python package include.
_mdevent_env_prepend(MDEVENT_ENV_EXPORTS ROOT_INCLUDE_PATH "${PROJECT_SOURCE_DIR}")
_mdevent_env_prepend(MDEVENT_ENV_EXPORTS CMAKE_PREFIX_PATH ${_prefixes})
if(EXISTS "${_rootsys}/man")
  # The empty entry at the end keeps man's own folders searched when MANPATH was not set before.
  _mdevent_sh_word(_man "${_rootsys}/man")
  string(APPEND MDEVENT_ENV_EXPORTS "export MANPATH=${_man}:\${MANPATH:-}\n")
endif()
if(EXISTS "${_rootsys}/etc/notebook")
  _mdevent_env_prepend(MDEVENT_ENV_EXPORTS JUPYTER_PATH "${_rootsys}/etc/notebook")
  _mdevent_sh_word(_notebook "${_rootsys}/etc/notebook")
  string(APPEND MDEVENT_ENV_EXPORTS "export JUPYTER_CONFIG_DIR=${_notebook}\n")
endif()

configure_file("${CMAKE_CURRENT_LIST_DIR}/env.sh.in" "${PROJECT_BINARY_DIR}/env.sh" @ONLY)
