# The Debian packages (scripts/package, or cpack -G DEB in a build tree), split
# as Debian splits a library, one per install component (cmake/install.cmake):
#   libtarnxml1     the shared library (named for its soname)
#   libtarnxml-dev  the headers, the CMake package, the pkg-config file and the
#                   libtarnxml.so link; depends on libtarnxml1 of its version
#   tarnxml         the program, its man page and completion, the schema
#   python3-tarnxml the Python package (component python, python/); depends
#                   on libtarnxml1 of its version and on the Python it was
#                   built for
# Each file is NAME_VERSION_ARCH.deb; the Depends of the library and the
# program are computed from the shared libraries they link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnxml)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tarnxml developers")
set(CPACK_PACKAGE_CONTACT "${TARNXML_MAINTAINER}")
# CPack puts this summary before every package's description unless it is
# CPack's own default text; left at that, the first line of each description
# below is its package's synopsis.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_NAME} built using CMake")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL ${TARNXML_PACKAGE_COMPONENTS})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libtarnxml${TARNXML_SOVERSION})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libtarnxml-dev)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME tarnxml)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION utils)

# The library registers its soname (shlibs, so that packages built against it
# depend on it) and has dpkg's ldconfig trigger run when it is installed or
# removed; the maintainer scripts CPack writes to call ldconfig themselves
# are taken out again after the packages are made.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/debian/triggers)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/debian/no_ldconfig_scripts.cmake)
# The headers fit the library of their own version only.
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libtarnxml${TARNXML_SOVERSION} (= ${PROJECT_VERSION})")
# The program needs the library of its version, and what it links besides:
# dpkg-shlibdeps finds the library in the build tree, and the dependency on
# it is the one given here.
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PROGRAM_PACKAGE_DEPENDS "libtarnxml${TARNXML_SOVERSION} (= ${PROJECT_VERSION})")

# Each description's first line is the package's synopsis.
set(TARNXML_ABOUT "tarnxml turns a folder of design files into one XML exchange document,
TARNXML.xml, written into that folder: the product structure of the native
design documents, and every other kept file of the folder as a plain
document. A failed build writes nothing.")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "design folder to XML exchange document converter (library)
${TARNXML_ABOUT}
.
This package holds the shared library libtarnxml.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "design folder to XML exchange document converter (development files)
${TARNXML_ABOUT}
.
This package holds what a program is built against the library with: the
headers, the CMake package, the pkg-config file.")
set(CPACK_COMPONENT_PROGRAM_DESCRIPTION "design folder to XML exchange document converter
${TARNXML_ABOUT}
.
This package holds the tarnxml command, the man pages (the command, and the
design documents it reads), the bash completion and the XML Schema of the
document.")

if(TARNXML_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnxml)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  # The module's own libraries (the C and C++ runtimes) computed; the
  # library and the Python named here.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "libtarnxml${TARNXML_SOVERSION} (= ${PROJECT_VERSION}), python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.999)")
  set(CPACK_COMPONENT_PYTHON_DESCRIPTION "design folder to XML exchange document converter (Python package)
${TARNXML_ABOUT}
.
This package holds the Python package tarnxml: builds of design folders with
the options of the tarnxml command, the views of a written document, results
as plain data, progress to a callback, builds on several threads and Ctrl-C
that stops a build without writing anything.")
endif()

include(CPack)
