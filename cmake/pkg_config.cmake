# pkg-config files for the installed libraries, for projects built without CMake (a Makefile,
# Meson). The prefix is found from the file's own place (${pcfiledir}), so that an installed tree
# can be moved, and a package built for /usr works as well as one installed under $HOME.
include(GNUInstallDirs)

# brenvok_install_pkg_config(TEMPLATE NAME COMPONENT): configures TEMPLATE into NAME.pc, installed
# into LIBDIR/pkgconfig as part of COMPONENT.
function(brenvok_install_pkg_config template name component)
  set(pc_prefix "\${pcfiledir}")
  string(REPLACE "/" ";" levels "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
  foreach(level IN LISTS levels)
    string(APPEND pc_prefix "/..")
  endforeach()
  configure_file("${template}" "${CMAKE_CURRENT_BINARY_DIR}/${name}.pc" @ONLY)
  install(FILES "${CMAKE_CURRENT_BINARY_DIR}/${name}.pc"
    DESTINATION "${CMAKE_INSTALL_LIBDIR}/pkgconfig" COMPONENT ${component})
endfunction()
