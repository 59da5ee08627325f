# How the installed tree is laid out for the programs and for ROOT: the run paths of the installed
# programs and libraries, so that they start with nothing on the dynamic path, and the files that ROOT
# looks for beside each library with a dictionary.
#
# Against a ROOT of its own (ROOT's CMake package, root-config, the project's .venv) the installed tree
# names that ROOT's library folder as it is: it runs against the ROOT it was built with, wherever the
# tree is moved. ROOT's folder is named explicitly because CMAKE_INSTALL_RPATH_USE_LINK_PATH leaves out
# folders inside the project, and the ROOT installed into the project's .venv is one.
#
# The wheel (MDEVENT_WHEEL) installs into the folder mdevent of site-packages and runs against the root
# package beside it, site-packages/ROOT, wherever pip puts the two: its run paths are relative to the
# programs and libraries only, so that no folder of the build (pip's temporary build environment among
# them) appears in them.
if(MDEVENT_WHEEL)
  file(RELATIVE_PATH _mdevent_to_root "/site-packages/mdevent/${CMAKE_INSTALL_LIBDIR}" "/site-packages/ROOT/lib")
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" "$ORIGIN/${_mdevent_to_root}")
  set(CMAKE_INSTALL_RPATH_USE_LINK_PATH OFF)
else()
  set(CMAKE_INSTALL_RPATH "$ORIGIN/../${CMAKE_INSTALL_LIBDIR}" "${ROOT_LIBRARY_DIR}")
  set(CMAKE_INSTALL_RPATH_USE_LINK_PATH ON)
endif()

# Where ROOT's interpreter finds the installed headers (MdFile.h, for a macro that includes it), as the
# dictionaries record it: the installed folder; for the wheel that folder as seen from ROOT's own,
# $ROOTSYS/../mdevent/include, which ROOT expands when it loads the library, wherever pip put the two.
if(MDEVENT_WHEEL)
  set(MDEVENT_INTERPRETER_INCLUDEDIR "$ROOTSYS/../mdevent/${CMAKE_INSTALL_INCLUDEDIR}")
else()
  set(MDEVENT_INTERPRETER_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
endif()

# mdevent_install_dictionary(LIBRARY ROOTMAP PCM): installs the rootmap and the _rdict.pcm of the
# dictionary of LIBRARY (libMdEvent, ...) beside the library, where ROOT looks for the pcm and, on the
# dynamic path, for the rootmap, which tells ROOT which library to load for a class.
#
# ROOT's prompt started from the wheel (the root command of the root package) has nothing of the
# project on its dynamic path, only its own library folder. The wheel therefore also puts a copy of
# the rootmap there, site-packages/ROOT/lib, that names the library by its path from that folder,
# ../../mdevent/lib/LIBRARY.so, which ROOT resolves against the folders of its dynamic path, that one
# among them.
function(mdevent_install_dictionary library rootmap pcm)
  install(FILES "${rootmap}" "${pcm}" DESTINATION ${CMAKE_INSTALL_LIBDIR})
  if(MDEVENT_WHEEL)
    get_filename_component(_name "${rootmap}" NAME)
    install(CODE "
      file(READ \"${rootmap}\" _map)
      string(REPLACE \"[ ${library}.so ]\" \"[ ../../mdevent/${CMAKE_INSTALL_LIBDIR}/${library}.so ]\" _map \"\${_map}\")
      file(WRITE \"\${CMAKE_INSTALL_PREFIX}/../ROOT/lib/${_name}\" \"\${_map}\")
      message(STATUS \"Installing: \${CMAKE_INSTALL_PREFIX}/../ROOT/lib/${_name}\")")
  endif()
endfunction()
