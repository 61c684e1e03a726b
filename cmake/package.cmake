# The Debian packages (scripts/package, or cpack -G DEB in a build tree):
# tarnxml with the program, the library, its headers, CMake package and
# pkg-config file, the schema, the man page and the bash completion, and
# python3-tarnxml with the Python package. Their names, version and the file
# names NAME_VERSION_ARCH.deb come from the project; Depends is computed from
# the shared libraries the binaries link.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tarnxml)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The tarnxml developers")
set(CPACK_PACKAGE_CONTACT "The tarnxml developers <developers@tarnxml.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "design folder to XML exchange document converter")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
# One package per install component: everything without a component in
# tarnxml, the Python package (component "python") in python3-tarnxml, which
# depends on tarnxml of the same version and on the Python it was built for.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL Unspecified)
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_NAME tarnxml)
if(TARNXML_PYTHON)
  list(APPEND CPACK_COMPONENTS_ALL python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-tarnxml)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
  set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS
    "tarnxml (= ${PROJECT_VERSION}), python3 (>= ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}), python3 (<< ${Python3_VERSION_MAJOR}.${Python3_VERSION_MINOR}.999)")
  # The module's own libraries (the C and C++ runtimes); libtarnxml is
  # tarnxml's, named above.
  set(CPACK_DEBIAN_PYTHON_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
  # The text below the summary line, which CPack puts first.
  set(CPACK_DEBIAN_PYTHON_DESCRIPTION "The Python package tarnxml runs libtarnxml in the interpreter's process:
builds of design folders with the options of the tarnxml command, results
as plain data, progress to a callback, builds on several threads and
Ctrl-C that stops a build without writing anything.")
endif()

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library is found through the dynamic linker's cache: the package
# registers its soname (shlibs) and has dpkg's ldconfig trigger run when it is
# installed or removed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_UNSPECIFIED_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/triggers)
# The text below the summary line, which CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tarnxml turns a folder of design files into one XML exchange document,
TARNXML.xml, written into that folder: the product structure of the native
design documents, and every other kept file of the folder as a plain
document. A failed build writes nothing.
.
This package holds the tarnxml command, the shared library libtarnxml with
its headers, CMake package and pkg-config file, the XML Schema of the
document, the man pages (the command, and the design documents it reads)
and the bash completion.")

include(CPack)
