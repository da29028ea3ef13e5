# The web build: the game compiled to WebAssembly, and beside it in one static
# folder (site/) the page, its modules and the terminal library, ready for any
# static host. The page's logic modules have unit tests under node's test
# runner; the browser tests serve the folder and play it in Chromium and in
# Firefox.

set(PAKUPAKU_SITE ${CMAKE_BINARY_DIR}/site)
set(PAKUPAKU_WEB ${CMAKE_SOURCE_DIR}/web)

# A read and the start-up pause wait for the page through Asyncify; every run
# is a fresh instance made by createPakupaku(), so a new game needs no reload.
# The score check's C functions and the record's header are exported too, for
# the page, which calls them on an instance of its own that never runs the
# game.
target_sources(pakupaku PRIVATE ${CMAKE_SOURCE_DIR}/src/game/verify_export.cc
                                ${CMAKE_SOURCE_DIR}/src/game/record_export.cc)
target_link_options(pakupaku PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384
  -sMODULARIZE -sEXPORT_NAME=createPakupaku -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=ccall
  -sEXPORTED_FUNCTIONS=_main,_pakupaku_check_score,_pakupaku_check_line,_pakupaku_record_header
  -sINITIAL_MEMORY=2MB -sTOTAL_STACK=256KB)
set_target_properties(pakupaku PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PAKUPAKU_SITE})

# The terminal library comes from the npm registry, pinned by the lock file.
set(PAKUPAKU_NPM_STAMP ${PAKUPAKU_WEB}/node_modules/.package-lock.json)
set(PAKUPAKU_XTERM ${PAKUPAKU_WEB}/node_modules/@xterm/xterm)
find_program(PAKUPAKU_NPM npm REQUIRED)
add_custom_command(OUTPUT ${PAKUPAKU_NPM_STAMP}
                   BYPRODUCTS ${PAKUPAKU_XTERM}/lib/xterm.mjs ${PAKUPAKU_XTERM}/css/xterm.css
                   COMMAND ${PAKUPAKU_NPM} ci --no-audit --no-fund
                   WORKING_DIRECTORY ${PAKUPAKU_WEB}
                   DEPENDS ${PAKUPAKU_WEB}/package.json ${PAKUPAKU_WEB}/package-lock.json
                   COMMENT "Installing the page's packages with npm ci" VERBATIM)
add_custom_target(pakupaku_npm DEPENDS ${PAKUPAKU_NPM_STAMP})
add_dependencies(pakupaku pakupaku_npm)
set(PAKUPAKU_TERSER ${PAKUPAKU_WEB}/node_modules/.bin/terser)
include(${CMAKE_CURRENT_LIST_DIR}/web_lean.cmake)
pakupaku_web_lean(GAME pakupaku LIBRARIES pakupaku_game pakupaku_runtime pakupaku_platform
                  WEB ${PAKUPAKU_WEB} TERSER ${PAKUPAKU_TERSER})

# The page and its icon go to the site without comments and indentation
# (web_html.cmake); the manifest is copied. The page's scripts reach the site
# through the bundle (web_bundle.cmake).
set(site_pages)
foreach(name index.html icon.svg manifest.webmanifest)
  if(name STREQUAL "manifest.webmanifest")
    set(put ${CMAKE_COMMAND} -E copy ${PAKUPAKU_WEB}/${name})
  else()
    set(put ${CMAKE_COMMAND} -DSOURCE=${PAKUPAKU_WEB}/${name} -P ${CMAKE_CURRENT_LIST_DIR}/web_html.cmake)
  endif()
  add_custom_command(OUTPUT ${PAKUPAKU_SITE}/${name}
                     COMMAND ${put} ${PAKUPAKU_SITE}/${name}
                     DEPENDS ${PAKUPAKU_WEB}/${name} ${CMAKE_CURRENT_LIST_DIR}/web_html.cmake VERBATIM)
  list(APPEND site_pages ${PAKUPAKU_SITE}/${name})
endforeach()
include(${CMAKE_CURRENT_LIST_DIR}/web_bundle.cmake)
pakupaku_web_bundle(SITE ${PAKUPAKU_SITE} WEB ${PAKUPAKU_WEB} GENERATED ${PAKUPAKU_GENERATED}
                    GAME pakupaku NPM_STAMP ${PAKUPAKU_NPM_STAMP} OUTPUTS site_scripts)
# The service worker keeps every file the page uses; the manifest and its
# icons are the browser's to fetch when it installs the page.
set(site_used pakupaku.js pakupaku.wasm ${site_pages} ${site_scripts})
list(REMOVE_ITEM site_used ${PAKUPAKU_SITE}/manifest.webmanifest)
include(${CMAKE_CURRENT_LIST_DIR}/web_offline.cmake)
pakupaku_web_offline(SITE ${PAKUPAKU_SITE} WEB ${PAKUPAKU_WEB} TERSER ${PAKUPAKU_TERSER}
                     NPM_STAMP ${PAKUPAKU_NPM_STAMP} GAME pakupaku FILES ${site_used}
                     OUTPUTS site_offline)
add_custom_target(pakupaku_site ALL DEPENDS ${site_pages} ${site_scripts} ${site_offline} pakupaku)

if(BUILD_TESTING)
  enable_testing()
  find_program(PAKUPAKU_NODE node REQUIRED)
  add_test(NAME web_units
           COMMAND ${PAKUPAKU_NODE} --test
                   ${PAKUPAKU_WEB}/tests/cell_width_test.mjs
                   ${PAKUPAKU_WEB}/tests/key_data_test.mjs
                   ${PAKUPAKU_WEB}/tests/line_discipline_test.mjs
                   ${PAKUPAKU_WEB}/tests/record_player_test.mjs)
  set_tests_properties(web_units PROPERTIES ENVIRONMENT "PAKUPAKU_GENERATED=${PAKUPAKU_GENERATED}")
  set(PAKUPAKU_CHROMIUM /usr/bin/chromium CACHE FILEPATH "Chromium for the browser tests")
  set(PAKUPAKU_FIREFOX /usr/bin/firefox-esr CACHE FILEPATH "Firefox for the browser tests")
  set(PAKUPAKU_RANKING "$ENV{PAKUPAKU_RANKING}" CACHE FILEPATH
      "The ranking server of a native build, for the browser tests' case against it")
  # A browser test file, run in each browser as NAME_chromium and
  # NAME_firefox, with what the tests read from the environment (and any
  # further VAR=VALUE given).
  function(pakupaku_browser_test name file)
    foreach(browser chromium firefox)
      set(environment PAKUPAKU_SITE=${PAKUPAKU_SITE} PAKUPAKU_GENERATED=${PAKUPAKU_GENERATED}
                      PAKUPAKU_BROWSER=${browser} PAKUPAKU_CHROMIUM=${PAKUPAKU_CHROMIUM}
                      PAKUPAKU_FIREFOX=${PAKUPAKU_FIREFOX} ${ARGN})
      add_test(NAME ${name}_${browser} COMMAND ${PAKUPAKU_NODE} --test ${PAKUPAKU_WEB}/tests/${file})
      set_tests_properties(${name}_${browser} PROPERTIES ENVIRONMENT "${environment}" TIMEOUT 300)
    endforeach()
  endfunction()
  pakupaku_browser_test(browser browser_test.mjs PAKUPAKU_RANKING=${PAKUPAKU_RANKING})
  # The ranking as a player meets it: watching a ranked game, the entries
  # made from this browser, and the ranking server's own pages
  # (PAKUPAKU_SCREENSHOTS, when set, names a folder for photographs of every
  # page of the ranking).
  pakupaku_browser_test(ranking_pages ranking_pages_test.mjs PAKUPAKU_RANKING=${PAKUPAKU_RANKING}
                        PAKUPAKU_SCREENSHOTS=$ENV{PAKUPAKU_SCREENSHOTS})
  # Keys typed at once as the page starts, on a busy machine.
  pakupaku_browser_test(first_keys first_keys_test.mjs)
  # The offline copy, installing and the kept score.
  pakupaku_browser_test(offline offline_test.mjs PAKUPAKU_CMAKE=${CMAKE_COMMAND})
endif()
