# The page's modules reach the site as one file, main.js, bundled and minified
# by esbuild (from the page's npm packages) from web/main.js and what it
# imports: one fetch instead of one for each module, and one compressed
# stream. The terminal library, which the page imports when it needs it,
# becomes a second file, xterm.js. The game's loader is stamped with the
# game's size and digest on the way (web_stamp.cmake). Then the page's styles,
# with the terminal library's that they import, in one minified file.

# Puts main.js, xterm.js and page.css into SITE from the modules in WEB
# (every script there but the service worker, which the site keeps apart)
# and the generated ones in GENERATED; GAME is the game's target, whose
# pakupaku.wasm the loader is stamped with. OUTPUTS names the files made.
function(pakupaku_web_bundle)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "SITE;WEB;GENERATED;GAME;NPM_STAMP;OUTPUTS" "")
  # Every module esbuild may find in the import graph is staged: a module
  # added to web/ needs no list kept here.
  file(GLOB modules CONFIGURE_DEPENDS ${arg_WEB}/*.js)
  list(REMOVE_ITEM modules ${arg_WEB}/service_worker.js)
  # The page's file name and the addresses, and the characters the game
  # writes, as the game's texts give them.
  list(APPEND modules ${arg_GENERATED}/names.js ${arg_GENERATED}/shown_characters.js)
  set(stage ${CMAKE_BINARY_DIR}/page_modules)
  set(esbuild ${arg_WEB}/node_modules/.bin/esbuild)
  add_custom_command(OUTPUT ${arg_SITE}/main.js ${arg_SITE}/xterm.js
                     COMMAND ${CMAKE_COMMAND} -E rm -rf ${stage}
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${stage}
                     COMMAND ${CMAKE_COMMAND} -E copy ${modules} ${stage}
                     COMMAND ${CMAKE_COMMAND} -DSOURCE=${arg_WEB}/game_loader.js
                             -DGAME=${arg_SITE}/pakupaku.wasm
                             -DOUTPUT=${stage}/game_loader.js
                             -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web_stamp.cmake
                     COMMAND ${CMAKE_COMMAND} -E env NODE_PATH=${arg_WEB}/node_modules
                             ${esbuild} ${stage}/main.js
                             --bundle --format=esm --target=es2022 --splitting --minify
                             --entry-names=[name] --chunk-names=[name] --legal-comments=none
                             --log-level=warning --outdir=${arg_SITE}
                     DEPENDS ${modules} ${arg_NPM_STAMP} ${arg_GAME}
                             ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web_stamp.cmake
                     COMMENT "Bundling the page's modules" VERBATIM)
  add_custom_command(OUTPUT ${arg_SITE}/page.css
                     COMMAND ${esbuild} ${arg_WEB}/page.css --bundle --minify
                             --log-level=warning --outfile=${arg_SITE}/page.css
                     DEPENDS ${arg_WEB}/page.css ${arg_WEB}/look.css ${arg_NPM_STAMP}
                     COMMENT "Minifying the page's styles" VERBATIM)
  set(${arg_OUTPUTS} ${arg_SITE}/main.js ${arg_SITE}/xterm.js ${arg_SITE}/page.css PARENT_SCOPE)
endfunction()
