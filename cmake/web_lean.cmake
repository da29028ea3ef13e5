# The web build carries only what a browser uses: no C++ exceptions or run-time
# type information (nothing of the game throws or asks a type), the smaller of
# Emscripten's allocators, one optimisation of the whole program at the link,
# no code for browsers without TextDecoder, no eval; and the glue is minified
# after the link (terser, from the page's npm packages).

foreach(target pakupaku pakupaku_game pakupaku_runtime pakupaku_platform)
  target_compile_options(${target} PRIVATE -flto -fno-exceptions -fno-rtti)
endforeach()
target_link_options(pakupaku PRIVATE
  -flto -Oz -sMALLOC=emmalloc -sTEXTDECODER=2 -sSUPPORT_LONGJMP=0 -sDYNAMIC_EXECUTION=0)

add_custom_target(pakupaku_npm DEPENDS ${PAKUPAKU_NPM_STAMP})
add_dependencies(pakupaku pakupaku_npm)
add_custom_command(TARGET pakupaku POST_BUILD
                   COMMAND ${PAKUPAKU_WEB}/node_modules/.bin/terser $<TARGET_FILE:pakupaku>
                           --compress --mangle --ecma 2020 --output $<TARGET_FILE:pakupaku>
                   COMMENT "Minifying the game's glue" VERBATIM)
