# The page's modules reach the site as one file, main.js, bundled and minified
# by esbuild (from the page's npm packages) from web/main.js and what it
# imports: one fetch instead of eleven, and one compressed stream. The
# terminal library, which the page imports when it needs it, becomes a second
# file, xterm.js. The game's loader is stamped with the game's size and digest
# on the way (web_stamp.cmake).

set(PAKUPAKU_PAGE_MODULES
  ${PAKUPAKU_WEB}/main.js
  ${PAKUPAKU_WEB}/page.js
  ${PAKUPAKU_WEB}/cell_width.js
  ${PAKUPAKU_WEB}/layout.js
  ${PAKUPAKU_WEB}/line_discipline.js
  ${PAKUPAKU_WEB}/score_check.js
  ${PAKUPAKU_WEB}/score_page.js
  ${PAKUPAKU_WEB}/shift_jis.js
  ${PAKUPAKU_WEB}/spoken_lines.js
  ${PAKUPAKU_WEB}/offline.js
  ${PAKUPAKU_WEB}/keep_score.js
  ${PAKUPAKU_WEB}/storage.js
  ${PAKUPAKU_WEB}/game_loader.js
  # The page's file name and the addresses, and the characters the game
  # writes, as the game's texts give them.
  ${PAKUPAKU_GENERATED}/names.js
  ${PAKUPAKU_GENERATED}/shown_characters.js)
set(PAKUPAKU_PAGE_STAGE ${CMAKE_BINARY_DIR}/page_modules)
add_custom_command(OUTPUT ${PAKUPAKU_SITE}/main.js ${PAKUPAKU_SITE}/xterm.js
                   COMMAND ${CMAKE_COMMAND} -E make_directory ${PAKUPAKU_PAGE_STAGE}
                   COMMAND ${CMAKE_COMMAND} -E copy ${PAKUPAKU_PAGE_MODULES} ${PAKUPAKU_PAGE_STAGE}
                   COMMAND ${CMAKE_COMMAND} -DSOURCE=${PAKUPAKU_WEB}/game_loader.js
                           -DGAME=${PAKUPAKU_SITE}/pakupaku.wasm
                           -DOUTPUT=${PAKUPAKU_PAGE_STAGE}/game_loader.js
                           -P ${CMAKE_CURRENT_LIST_DIR}/web_stamp.cmake
                   COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${PAKUPAKU_WEB}/node_modules
                           ${PAKUPAKU_WEB}/node_modules/.bin/esbuild ${PAKUPAKU_PAGE_STAGE}/main.js
                           --bundle --format=esm --target=es2022 --splitting --minify
                           --entry-names=[name] --chunk-names=[name] --legal-comments=none
                           --log-level=warning --outdir=${PAKUPAKU_SITE}
                   DEPENDS ${PAKUPAKU_PAGE_MODULES} ${PAKUPAKU_NPM_STAMP} pakupaku
                           ${CMAKE_CURRENT_LIST_DIR}/web_stamp.cmake
                   COMMENT "Bundling the page's modules" VERBATIM)
list(APPEND PAKUPAKU_SITE_OUTPUTS ${PAKUPAKU_SITE}/main.js ${PAKUPAKU_SITE}/xterm.js)

# The page's styles, with the terminal library's that they import, in one
# minified file.
add_custom_command(OUTPUT ${PAKUPAKU_SITE}/page.css
                   COMMAND ${PAKUPAKU_WEB}/node_modules/.bin/esbuild ${PAKUPAKU_WEB}/page.css --bundle --minify
                           --log-level=warning --outfile=${PAKUPAKU_SITE}/page.css
                   DEPENDS ${PAKUPAKU_WEB}/page.css ${PAKUPAKU_NPM_STAMP}
                   COMMENT "Minifying the page's styles" VERBATIM)
list(APPEND PAKUPAKU_SITE_OUTPUTS ${PAKUPAKU_SITE}/page.css)
