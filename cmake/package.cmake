# The Debian package (scripts/package, or cpack -G DEB in a build tree): one
# package with the program, the library, its headers, CMake package and
# pkg-config file, the schema, the man page and the bash completion. Its name,
# version and the file name tarnxml_VERSION_ARCH.deb come from the project;
# Depends is computed from the shared libraries the binaries link.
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
# The Python package (install component "python") is not part of this one:
# it depends on a Python of its own.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};Unspecified;/")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The library is found through the dynamic linker's cache: the package
# registers its soname (shlibs) and has dpkg's ldconfig trigger run when it is
# installed or removed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS_POLICY "=")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/cmake/triggers)
# The text below the summary line, which CPack puts first.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "tarnxml turns a folder of design files into one XML exchange document,
TARNXML.xml, written into that folder: the product structure of the native
design documents, and every other kept file of the folder as a plain
document. A failed build writes nothing.
.
This package holds the tarnxml command, the shared library libtarnxml with
its headers, CMake package and pkg-config file, the XML Schema of the
document, the man page and the bash completion.")

include(CPack)
