# The web build: the game compiled to WebAssembly, and beside it in one static
# folder (site/) the page, its script and the terminal library, ready for any
# static host. The browser tests serve that folder and play it in Chromium.

set(PAKUPAKU_SITE ${CMAKE_BINARY_DIR}/site)
set(PAKUPAKU_WEB ${CMAKE_SOURCE_DIR}/web)

# A read and the start-up pause wait for the page through Asyncify; every run
# is a fresh instance made by createPakupaku(), so a new game needs no reload.
# The score check's C functions are exported too, for the page's form, which
# calls them on an instance of its own that never runs the game.
target_sources(pakupaku PRIVATE ${CMAKE_SOURCE_DIR}/src/game/verify_export.cc)
target_link_options(pakupaku PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=16384
  -sMODULARIZE -sEXPORT_NAME=createPakupaku -sENVIRONMENT=web
  -sEXPORTED_RUNTIME_METHODS=FS,ccall
  -sEXPORTED_FUNCTIONS=_main,_pakupaku_check_score,_pakupaku_check_line
  -sINITIAL_MEMORY=2MB -sTOTAL_STACK=256KB
  -lidbfs.js)
set_target_properties(pakupaku PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PAKUPAKU_SITE})

# The terminal library comes from the npm registry, pinned by the lock file.
set(PAKUPAKU_NPM_STAMP ${PAKUPAKU_WEB}/node_modules/.package-lock.json)
set(PAKUPAKU_XTERM ${PAKUPAKU_WEB}/node_modules/@xterm/xterm)
find_program(PAKUPAKU_NPM npm REQUIRED)
add_custom_command(OUTPUT ${PAKUPAKU_NPM_STAMP}
                   BYPRODUCTS ${PAKUPAKU_XTERM}/lib/xterm.js ${PAKUPAKU_XTERM}/css/xterm.css
                   COMMAND ${PAKUPAKU_NPM} ci --no-audit --no-fund
                   WORKING_DIRECTORY ${PAKUPAKU_WEB}
                   DEPENDS ${PAKUPAKU_WEB}/package.json ${PAKUPAKU_WEB}/package-lock.json
                   COMMENT "Installing the page's packages with npm ci" VERBATIM)

set(PAKUPAKU_SITE_FILES
  ${PAKUPAKU_WEB}/index.html=index.html
  ${PAKUPAKU_WEB}/page.js=page.js
  ${PAKUPAKU_WEB}/line_discipline.js=line_discipline.js
  ${PAKUPAKU_WEB}/score_check.js=score_check.js
  ${PAKUPAKU_XTERM}/lib/xterm.js=xterm.js
  ${PAKUPAKU_XTERM}/css/xterm.css=xterm.css)
set(PAKUPAKU_SITE_OUTPUTS)
foreach(pair ${PAKUPAKU_SITE_FILES})
  string(REPLACE "=" ";" pair ${pair})
  list(GET pair 0 source)
  list(GET pair 1 name)
  add_custom_command(OUTPUT ${PAKUPAKU_SITE}/${name}
                     COMMAND ${CMAKE_COMMAND} -E copy ${source} ${PAKUPAKU_SITE}/${name}
                     DEPENDS ${source} ${PAKUPAKU_NPM_STAMP} VERBATIM)
  list(APPEND PAKUPAKU_SITE_OUTPUTS ${PAKUPAKU_SITE}/${name})
endforeach()
add_custom_target(pakupaku_site ALL DEPENDS ${PAKUPAKU_SITE_OUTPUTS} pakupaku)

if(BUILD_TESTING)
  enable_testing()
  find_program(PAKUPAKU_NODE node REQUIRED)
  set(PAKUPAKU_CHROMIUM /usr/bin/chromium CACHE FILEPATH "Chromium for the browser tests")
  add_test(NAME browser
           COMMAND ${PAKUPAKU_NODE} --test
                   ${PAKUPAKU_WEB}/tests/browser_test.mjs)
  set_tests_properties(browser PROPERTIES
    ENVIRONMENT "PAKUPAKU_SITE=${PAKUPAKU_SITE};PAKUPAKU_CHROMIUM=${PAKUPAKU_CHROMIUM}"
    TIMEOUT 300)
endif()
