# mdevent_root_dictionary(TARGET HEADERS header... LINKDEF file [INCLUDE_DIRS dir...] COMMENT text)
#
# The one rule for the project's ROOT dictionaries: rootcling writes TARGET's dictionary source into the
# current binary folder and its rootmap and _rdict.pcm beside the library in the build's library folder,
# where ROOT looks for them (and where they are installed from). The headers are named relative to the
# current source folder, as the dictionary records them: it carries their text (-inlineInputHeader), so
# ROOT's interpreter knows the classes wherever the library is. INCLUDE_DIRS are recorded for macros
# that include the headers. The generated source joins TARGET, compiled without warnings: it is ROOT's
# code, not ours. Sets TARGET_ROOTMAP and TARGET_PCM in the caller's scope.
function(mdevent_root_dictionary target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "LINKDEF;COMMENT" "HEADERS;INCLUDE_DIRS")
  set(library "lib${target}.so")
  set(source "${CMAKE_CURRENT_BINARY_DIR}/${target}Dict.cxx")
  set(rootmap "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/lib${target}.rootmap")
  set(pcm "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/lib${target}_rdict.pcm")
  set(includes)
  foreach(dir IN LISTS ARG_INCLUDE_DIRS)
    # The wheel's dictionaries record no folder of the sources: the sources need not exist where the
    # wheel runs, and where they do they must not stand in for the installed headers.
    string(FIND "${dir}/" "${PROJECT_SOURCE_DIR}/" in_sources)
    if(NOT (MDEVENT_WHEEL AND in_sources EQUAL 0))
      list(APPEND includes -I "${dir}")
    endif()
  endforeach()
  list(TRANSFORM ARG_HEADERS PREPEND "${CMAKE_CURRENT_SOURCE_DIR}/" OUTPUT_VARIABLE header_paths)
  add_custom_command(
    OUTPUT "${source}" "${rootmap}" "${pcm}"
    COMMAND "${CMAKE_COMMAND}" -E make_directory "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}"
    COMMAND "${ROOT_ROOTCLING}" -f "${source}"
            -s "${CMAKE_LIBRARY_OUTPUT_DIRECTORY}/${library}"
            -rml ${library} -rmf "${rootmap}"
            -inlineInputHeader ${includes}
            ${ARG_HEADERS} ${ARG_LINKDEF}
    DEPENDS ${header_paths} "${CMAKE_CURRENT_SOURCE_DIR}/${ARG_LINKDEF}"
    WORKING_DIRECTORY "${CMAKE_CURRENT_SOURCE_DIR}"
    COMMENT "${ARG_COMMENT}"
    VERBATIM)
  set_source_files_properties("${source}" PROPERTIES COMPILE_OPTIONS "-w")
  target_sources(${target} PRIVATE "${source}")
  set(${target}_ROOTMAP "${rootmap}" PARENT_SCOPE)
  set(${target}_PCM "${pcm}" PARENT_SCOPE)
endfunction()
