# Installation, laid out as a Linux system keeps a game: the program among the
# games (/usr/games for the distribution, /usr/local/games for a local build),
# its manual page in section 6 and the README with the other documentation.
include(GNUInstallDirs)
include(${CMAKE_CURRENT_LIST_DIR}/source_date.cmake)
set(PAKUPAKU_INSTALL_GAMESDIR "games" CACHE STRING
    "Directory for the game's executable, under the install prefix")
# Directories the install makes are 755, less what the umask takes away.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# pakupaku_compressed(FILE TARGET RESULT): a target TARGET of every build that
# compresses FILE, a file the build makes, as Debian keeps manual pages and
# changelogs: gzip without a name or time stamp inside, so the same text
# gives the same bytes. RESULT names the file to install (FILE itself when
# there is no gzip).
find_program(PAKUPAKU_GZIP gzip)
function(pakupaku_compressed file target result)
  if(PAKUPAKU_GZIP)
    add_custom_command(OUTPUT ${file}.gz COMMAND ${PAKUPAKU_GZIP} -9 -n -k -f ${file}
                       DEPENDS ${file} VERBATIM)
    add_custom_target(${target} ALL DEPENDS ${file}.gz)
    set(${result} ${file}.gz PARENT_SCOPE)
  else()
    set(${result} ${file} PARENT_SCOPE)
  endif()
endfunction()

# The installed page names the version, the date and the web host of this
# build.
configure_file(${PROJECT_SOURCE_DIR}/doc/pakupaku.6.in doc/pakupaku.6 @ONLY)
pakupaku_compressed(${CMAKE_CURRENT_BINARY_DIR}/doc/pakupaku.6 pakupaku_manual PAKUPAKU_MANUAL)
# The ranking server beside the game, on the builds that make it.
if(TARGET pakupaku-ranking)
  # Its page shows doc/nginx.conf, the configuration the tests run, as it
  # is: a backslash, a minus, a tilde, and a dot or quote that begins a line
  # written as roff writes them.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/doc/nginx.conf)
  file(READ ${PROJECT_SOURCE_DIR}/doc/nginx.conf PAKUPAKU_NGINX_CONF)
  string(REPLACE "\\" "\\e" PAKUPAKU_NGINX_CONF "${PAKUPAKU_NGINX_CONF}")
  string(REPLACE "-" "\\-" PAKUPAKU_NGINX_CONF "${PAKUPAKU_NGINX_CONF}")
  string(REPLACE "~" "\\(ti" PAKUPAKU_NGINX_CONF "${PAKUPAKU_NGINX_CONF}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" PAKUPAKU_NGINX_CONF "${PAKUPAKU_NGINX_CONF}")
  string(REGEX REPLACE "\n$" "" PAKUPAKU_NGINX_CONF "${PAKUPAKU_NGINX_CONF}")
  configure_file(${PROJECT_SOURCE_DIR}/doc/pakupaku-ranking.6.in doc/pakupaku-ranking.6 @ONLY)
  pakupaku_compressed(${CMAKE_CURRENT_BINARY_DIR}/doc/pakupaku-ranking.6 pakupaku_ranking_manual
                      PAKUPAKU_RANKING_MANUAL)
  install(TARGETS pakupaku-ranking RUNTIME DESTINATION ${PAKUPAKU_INSTALL_GAMESDIR})
  install(FILES ${PAKUPAKU_RANKING_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
  include(${CMAKE_CURRENT_LIST_DIR}/service.cmake)
endif()

install(TARGETS pakupaku RUNTIME DESTINATION ${PAKUPAKU_INSTALL_GAMESDIR})
install(FILES ${PAKUPAKU_MANUAL} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

if(BUILD_TESTING AND NOT WIN32 AND NOT EMSCRIPTEN)
  # Installs this build into a staging directory and plays the installed game.
  add_test(NAME install_and_play
           COMMAND sh ${PROJECT_SOURCE_DIR}/tests/install_test.sh ${CMAKE_COMMAND}
                   ${CMAKE_CURRENT_BINARY_DIR} ${PAKUPAKU_INSTALL_GAMESDIR}
                   ${CMAKE_INSTALL_MANDIR} ${CMAKE_INSTALL_DOCDIR} ${PAKUPAKU_PAGE_FILE_NAME})
  set_tests_properties(install_and_play PROPERTIES TIMEOUT 120)
endif()
