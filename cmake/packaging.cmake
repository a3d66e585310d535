# Debian packages of the libraries, one per install component, made by `cpack -G DEB` in a build
# of this project: libharness-dev (the harness) and libbrenvok-logging-dev (the log writer). Each
# holds its headers, static libraries, CMake package and pkg-config file under /usr, and the licence
# as /usr/share/doc/PACKAGE/copyright, as Debian's policy puts it.
include(GNUInstallDirs)

set(brenvok_deb_harness libharness-dev)
set(brenvok_deb_logging libbrenvok-logging-dev)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" RENAME copyright
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${brenvok_deb_harness}" COMPONENT harness)
install(FILES "${PROJECT_SOURCE_DIR}/LICENSE" RENAME copyright
  DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${brenvok_deb_logging}" COMPONENT logging)

set(CPACK_PACKAGE_NAME brenvok)
set(CPACK_PACKAGE_VENDOR "The brenvok developers")
set(CPACK_PACKAGE_CONTACT "The brenvok developers <maintainers@users.noreply.example>")
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_RESOURCE_FILE_LICENSE "${PROJECT_SOURCE_DIR}/LICENSE")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_COMPONENTS_ALL harness logging)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Static libraries built by g++: a program linking them needs the C++ standard library's
# development files; CMake and pkg-config are the two ways the packages are found.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6-dev, libstdc++-12-dev | libstdc++-dev")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake (>= 3.25), pkg-config")

set(CPACK_DEBIAN_HARNESS_PACKAGE_NAME ${brenvok_deb_harness})
set(CPACK_COMPONENT_HARNESS_DESCRIPTION
  "C++20 test harness: tests each on its own thread, captured output, console, JSON and JUnit reports, CTest discovery")
set(CPACK_DEBIAN_LOGGING_PACKAGE_NAME ${brenvok_deb_logging})
set(CPACK_COMPONENT_LOGGING_DESCRIPTION
  "brenvok log writer: appends lines to a log file and rotates it into numbered archives")

include(CPack)
