# Install rules: the shared library, its public headers, a versioned CMake
# package (find_package(tarnxml) gives tarnxml::tarnxml) and a pkg-config file.
include(CMakePackageConfigHelpers)

install(TARGETS tarnxml EXPORT tarnxmlTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tarnxml DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(FILES ${PROJECT_BINARY_DIR}/include/tarnxml/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnxml)
install(EXPORT tarnxmlTargets NAMESPACE tarnxml:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarnxml)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarnxmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnxmlConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarnxml)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnxmlConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnxmlConfig.cmake ${PROJECT_BINARY_DIR}/tarnxmlConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarnxml)

# The pkg-config file finds the prefix from its own place, so that an install
# moved or made with `cmake --install --prefix` still points at itself.
file(RELATIVE_PATH TARNXML_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TARNXML_PC_TO_PREFIX "${TARNXML_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnxml.pc.in ${PROJECT_BINARY_DIR}/tarnxml.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnxml.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
install(FILES ${PROJECT_SOURCE_DIR}/TARNXML.xsd DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnxml OPTIONAL)

# The license and the changelog, where Debian and most systems look for a
# package's terms and history.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DOCDIR} RENAME copyright)
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${GZIP_EXECUTABLE} -9 -n -c ${PROJECT_SOURCE_DIR}/CHANGELOG.md > ${PROJECT_BINARY_DIR}/changelog.gz
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md
  VERBATIM)
add_custom_target(tarnxml_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DOCDIR})
