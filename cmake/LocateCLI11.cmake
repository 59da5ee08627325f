# Finds CLI11, the header-only library that parses the programs' command lines, as the imported target
# CLI11::CLI11: its own CMake package first (Debian's libcli11-dev ships one), then its header alone.
# `./dev` installs Debian's package where it can; anywhere else the error below says what to install.

find_package(CLI11 2.1 CONFIG QUIET)
if(NOT TARGET CLI11::CLI11)
  find_path(MDEVENT_CLI11_INCLUDE_DIR CLI/CLI.hpp DOC "Folder that holds CLI11's CLI/CLI.hpp")
  if(NOT MDEVENT_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR
      "CLI11 (2.1 or later) not found; the command-line programs need it. Install it with\n"
      "  sudo apt-get install libcli11-dev\n"
      "(Debian, Ubuntu), or point CMAKE_PREFIX_PATH at a CLI11 installation, or set\n"
      "MDEVENT_CLI11_INCLUDE_DIR to the folder that holds CLI/CLI.hpp.")
  endif()
  add_library(CLI11::CLI11 INTERFACE IMPORTED)
  set_target_properties(CLI11::CLI11 PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${MDEVENT_CLI11_INCLUDE_DIR}")
endif()
