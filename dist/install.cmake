# Run by `cmake --install` and by cpack: the nodes' wrappers and services name the installed
# program, wrappers, guard and page, so they are made for the prefix installed to (cpack's /usr,
# or CMAKE_INSTALL_PREFIX), then installed as install() would, DESTDIR and the manifest
# included; and the web page's link to xterm.js's modules. Made in a directory of its own, not
# the build's, so that an install as root leaves nothing in the build directory that the user
# could not overwrite.
set(ZOK_PROGRAM "${CMAKE_INSTALL_PREFIX}/${ZOK_BINDIR}/zokapp")
set(ZOK_NODE "${CMAKE_INSTALL_PREFIX}/${ZOK_LIBEXECDIR}/zokapp/telnet-node")
set(ZOK_NODE_GUARD "${CMAKE_INSTALL_PREFIX}/${ZOK_LIBEXECDIR}/zokapp/telnet-guard")
set(ZOK_NODE_FILES /var/lib/zokapp)
set(ZOK_WEB_NODE "${CMAKE_INSTALL_PREFIX}/${ZOK_LIBEXECDIR}/zokapp/web-node")
set(ZOK_WEB_PAGE "${CMAKE_INSTALL_PREFIX}/${ZOK_DATADIR}/zokapp/web")
# A web caller who types nothing for 5 minutes leaves as after Escape, as a telnet caller does.
set(ZOK_IDLE 5)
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
configure_file("${ZOK_SOURCE_DIR}/dist/web-node.in" "${zok_tmp}/web-node" @ONLY)
configure_file("${ZOK_SOURCE_DIR}/dist/zokapp-web.service.in" "${zok_tmp}/zokapp-web.service"
               @ONLY)
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/${ZOK_LIBEXECDIR}/zokapp" TYPE PROGRAM
     FILES "${zok_tmp}/telnet-node" "${zok_tmp}/web-node")
file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/lib/systemd/system" TYPE FILE
     FILES "${zok_tmp}/zokapp-telnet@.service" "${zok_tmp}/zokapp-web.service")
file(REMOVE_RECURSE "${zok_tmp}")

# The page loads xterm.js from xterm/ beside it: a link to the modules' directory, relative
# where both are under the same prefix (the package's /usr), else the directory itself.
set(zok_link "$ENV{DESTDIR}${ZOK_WEB_PAGE}/xterm")
string(FIND "${ZOK_XTERM_DIR}" "${CMAKE_INSTALL_PREFIX}/" zok_at)
if(zok_at EQUAL 0)
  file(RELATIVE_PATH zok_target "${ZOK_WEB_PAGE}" "${ZOK_XTERM_DIR}")
else()
  set(zok_target "${ZOK_XTERM_DIR}")
endif()
file(REMOVE "${zok_link}")
file(CREATE_LINK "${zok_target}" "${zok_link}" SYMBOLIC)
message(STATUS "Installing: ${zok_link} -> ${zok_target}")
list(APPEND CMAKE_INSTALL_MANIFEST_FILES "${zok_link}")
