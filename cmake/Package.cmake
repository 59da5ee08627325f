# Installation and the CMake package `MdEvent`, in the build tree and in the install tree, so that other
# projects can `find_package(MdEvent)` and link `MdEvent::MdEvent` and `MdEvent::MdEventAnalysis`.
include(CMakePackageConfigHelpers)

install(TARGETS MdEvent EXPORT MdEventTargets
        LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
        INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/MdEvent)
mdevent_install_dictionary(libMdEvent "${MDEVENT_ROOTMAP}" "${MDEVENT_PCM}")
install(FILES ${MDEVENT_MODEL_HEADERS} ${MDEVENT_LINKDEF} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/MdEvent/MdCommon)
install(FILES ${MDEVENT_FILE_HEADERS} DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/MdEvent)

set(MDEVENT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/MdEvent)
write_basic_package_version_file("${PROJECT_BINARY_DIR}/MdEventConfigVersion.cmake"
                                 COMPATIBILITY SameMajorVersion)
configure_package_config_file(cmake/MdEventConfig.cmake.in "${PROJECT_BINARY_DIR}/MdEventConfig.cmake"
                              INSTALL_DESTINATION ${MDEVENT_CMAKE_DIR})
install(FILES "${PROJECT_BINARY_DIR}/MdEventConfig.cmake" "${PROJECT_BINARY_DIR}/MdEventConfigVersion.cmake"
        DESTINATION ${MDEVENT_CMAKE_DIR})
install(EXPORT MdEventTargets NAMESPACE MdEvent:: DESTINATION ${MDEVENT_CMAKE_DIR})
export(EXPORT MdEventTargets NAMESPACE MdEvent:: FILE "${PROJECT_BINARY_DIR}/MdEventTargets.cmake")
