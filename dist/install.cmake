# Run by `cmake --install` and by cpack: the telnet node's wrapper and service name the
# installed program, wrapper and guard, so they are made for the prefix installed to (cpack's /usr,
# or CMAKE_INSTALL_PREFIX), then installed as install() would, DESTDIR and the manifest
# included. Made in a directory of its own, not the build's, so that an install as root
# leaves nothing in the build directory that the user could not overwrite.
set(ZOK_PROGRAM "${CMAKE_INSTALL_PREFIX}/${ZOK_BINDIR}/zokapp")
set(ZOK_NODE "${CMAKE_INSTALL_PREFIX}/${ZOK_LIBEXECDIR}/zokapp/telnet-node")
set(ZOK_NODE_GUARD "${CMAKE_INSTALL_PREFIX}/${ZOK_LIBEXECDIR}/zokapp/telnet-guard")
set(ZOK_NODE_FILES /var/lib/zokapp)
set(zok_tmp "$ENV{TMPDIR}")
if(NOT zok_tmp)
  set(zok_tmp /tmp)
endif()
string(RANDOM LENGTH 12 zok_tag)
set(zok_tmp "${zok_tmp}/zokapp-install-${zok_tag}")
file(MAKE_DIRECTORY "${zok_tmp}")
configure_file("${ZOK_SOURCE_DIR}/dist/telnet-node.in" "${zok_tmp}/telnet-node" @ONLY)
configure_file("${ZOK_SOURCE_DIR}/dist/zokapp-telnet@.service.in"
               "${zok_tmp}/zokapp-telnet@.service" @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZOK_LIBEXECDIR}/zokapp" TYPE PROGRAM
     FILES "${zok_tmp}/telnet-node")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${zok_tmp}/zokapp-telnet@.service")
file(REMOVE_RECURSE "${zok_tmp}")
