# Read by cpack as it makes the package (CPACK_PROJECT_CONFIG_FILE): the package's version from
# the source tree as it stands then, so that a package built from a changed tree has a version
# of its own, which dpkg orders after the one before and apt installs as an upgrade.
#
#   0.60+git20270103.202922.4048ce0                         a committed tree: the commit's time
#                                                           (UTC) and its short hash
#   0.60+git20270103.202922.4048ce0+dirty20270104.091500    changes not yet committed: the time
#                                                           (UTC) the package was made
#   0.60                                                    no git, or not a git checkout
#
# The commit's time comes first, so that a later commit orders after an earlier one whatever
# their hashes; a package of uncommitted changes orders after its commit's and before the next
# commit's, which is made later.
if(NOT CPACK_ZOK_SOURCE_DIR OR NOT CPACK_ZOK_BASE_VERSION)
  return()
endif()
find_program(ZOK_GIT git)
if(NOT ZOK_GIT)
  return()
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC ${ZOK_GIT} -C ${CPACK_ZOK_SOURCE_DIR}
                        log -1 --format=%cd.%h --date=format-local:%Y%m%d.%H%M%S
                RESULT_VARIABLE zok_git_status OUTPUT_VARIABLE zok_commit
                ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT zok_git_status EQUAL 0 OR zok_commit STREQUAL "")
  return()
endif()
execute_process(COMMAND ${ZOK_GIT} -C ${CPACK_ZOK_SOURCE_DIR} status --porcelain
                RESULT_VARIABLE zok_git_status OUTPUT_VARIABLE zok_changes ERROR_QUIET)
set(zok_version "${CPACK_ZOK_BASE_VERSION}+git${zok_commit}")
if(NOT zok_git_status EQUAL 0 OR NOT zok_changes STREQUAL "")
  string(TIMESTAMP zok_now "%Y%m%d.%H%M%S" UTC)
  string(APPEND zok_version "+dirty${zok_now}")
endif()
set(CPACK_PACKAGE_VERSION "${zok_version}")
set(CPACK_DEBIAN_PACKAGE_VERSION "${zok_version}")
