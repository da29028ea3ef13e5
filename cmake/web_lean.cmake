# The web build carries only what a browser uses: no C++ exceptions or run-time
# type information (nothing of the game throws or asks a type), the smaller of
# Emscripten's allocators, one optimisation of the whole program at the link,
# no code for browsers without TextDecoder, no eval; and the glue and the
# service worker are minified by terser, from the page's npm packages (the
# page's modules by esbuild, web_bundle.cmake). The glue is first optimised as a whole program by the Closure Compiler, the
# build that matches this Emscripten, pinned among the page's npm packages;
# web/glue_names.js keeps the names the page calls the glue by. Emscripten's
# own JavaScript tools need node to find Debian's acorn.

foreach(target pakupaku pakupaku_game pakupaku_runtime pakupaku_platform)
  target_compile_options(${target} PRIVATE -flto -fno-exceptions -fno-rtti)
endforeach()
target_link_options(pakupaku PRIVATE
  -flto -Oz -sMALLOC=emmalloc -sTEXTDECODER=2 -sSUPPORT_LONGJMP=0 -sDYNAMIC_EXECUTION=0
  --closure 1 --post-js ${PAKUPAKU_WEB}/glue_names.js
  # Only the settings the page hands the glue.
  -sINCOMING_MODULE_JS_API=onAbort,instantiateWasm,noInitialRun,print,printErr)
set_property(TARGET pakupaku APPEND PROPERTY LINK_DEPENDS ${PAKUPAKU_WEB}/glue_names.js)
set_property(TARGET pakupaku PROPERTY RULE_LAUNCH_LINK
  "${CMAKE_COMMAND} -E env EM_CLOSURE_COMPILER=${PAKUPAKU_WEB}/node_modules/google-closure-compiler-linux/compiler NODE_PATH=/usr/share/nodejs")

set(PAKUPAKU_TERSER ${PAKUPAKU_WEB}/node_modules/.bin/terser)

# The command that puts a file of the site in place, given the place: the
# page and its icon without comments and indentation; anything else copied.
# (The page's scripts reach the site through the bundle, web_bundle.cmake.)
function(pakupaku_site_copy source command)
  if(source MATCHES "^${PAKUPAKU_WEB}/(index\\.html|icon\\.svg)$")
    set(${command} ${CMAKE_COMMAND} -DSOURCE=${source} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/web_html.cmake
        PARENT_SCOPE)
  else()
    set(${command} ${CMAKE_COMMAND} -E copy ${source} PARENT_SCOPE)
  endif()
endfunction()

add_custom_target(pakupaku_npm DEPENDS ${PAKUPAKU_NPM_STAMP})
add_dependencies(pakupaku pakupaku_npm)
add_custom_command(TARGET pakupaku POST_BUILD
                   COMMAND ${PAKUPAKU_TERSER} $<TARGET_FILE:pakupaku>
                           --compress --mangle --ecma 2020 --output $<TARGET_FILE:pakupaku>
                   COMMENT "Minifying the game's glue" VERBATIM)
