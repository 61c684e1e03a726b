# Install rules: the shared library, its public headers, a versioned CMake
# package (find_package(tarnxml) gives tarnxml::tarnxml) and a pkg-config file.
# Each file belongs to the component of the Debian package that holds it
# (cmake/package.cmake): "library" the shared object, "development" what a
# program is built with (the headers, the CMake package, the pkg-config file,
# the libtarnxml.so link), "program" the command and what goes with it.
include(CMakePackageConfigHelpers)

install(TARGETS tarnxml EXPORT tarnxmlTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/tarnxml DESTINATION ${CMAKE_INSTALL_INCLUDEDIR} COMPONENT development)
install(FILES ${PROJECT_BINARY_DIR}/include/tarnxml/version.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/tarnxml
  COMPONENT development)
install(EXPORT tarnxmlTargets NAMESPACE tarnxml:: DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarnxml
  COMPONENT development)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/tarnxmlConfig.cmake.in
  ${PROJECT_BINARY_DIR}/tarnxmlConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarnxml)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/tarnxmlConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/tarnxmlConfig.cmake ${PROJECT_BINARY_DIR}/tarnxmlConfigVersion.cmake
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/tarnxml COMPONENT development)

# The pkg-config file finds the prefix from its own place, so that an install
# moved or made with `cmake --install --prefix` still points at itself.
file(RELATIVE_PATH TARNXML_PC_TO_PREFIX
  ${CMAKE_INSTALL_FULL_LIBDIR}/pkgconfig ${CMAKE_INSTALL_PREFIX})
string(REGEX REPLACE "/$" "" TARNXML_PC_TO_PREFIX "${TARNXML_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/tarnxml.pc.in ${PROJECT_BINARY_DIR}/tarnxml.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/tarnxml.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)
install(FILES ${PROJECT_SOURCE_DIR}/TARNXML.xsd DESTINATION ${CMAKE_INSTALL_DATADIR}/tarnxml OPTIONAL COMPONENT program)

# The license and the history, in the documentation folder of each package,
# where Debian and most systems look for a package's terms and changes. The
# history is the Debian changelog generated from CHANGELOG.md
# (cmake/debian_changelog.cmake), so that it is written down once.
set(TARNXML_PACKAGE_NAMES libtarnxml${TARNXML_SOVERSION} libtarnxml-dev tarnxml)
set(TARNXML_PACKAGE_COMPONENTS library development program)
set(TARNXML_MAINTAINER "The tarnxml developers <developers@tarnxml.example>")
find_program(GZIP_EXECUTABLE gzip REQUIRED)
add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DCHANGELOG=${PROJECT_SOURCE_DIR}/CHANGELOG.md -DOUTPUT=${PROJECT_BINARY_DIR}/changelog
          -DPACKAGE=${PROJECT_NAME} -DVERSION=${PROJECT_VERSION} "-DMAINTAINER=${TARNXML_MAINTAINER}"
          -P ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
  COMMAND ${GZIP_EXECUTABLE} -9 -n -f ${PROJECT_BINARY_DIR}/changelog
  DEPENDS ${PROJECT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_SOURCE_DIR}/cmake/debian_changelog.cmake
  VERBATIM)
add_custom_target(tarnxml_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
foreach(index RANGE 2)
  list(GET TARNXML_PACKAGE_NAMES ${index} name)
  list(GET TARNXML_PACKAGE_COMPONENTS ${index} component)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name} RENAME copyright
    COMPONENT ${component})
  install(FILES ${PROJECT_BINARY_DIR}/changelog.gz DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/${name}
    COMPONENT ${component})
endforeach()
