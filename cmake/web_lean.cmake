# The web build carries only what a browser uses: no C++ exceptions or run-time
# type information (nothing of the game throws or asks a type), the smaller of
# Emscripten's allocators, one optimisation of the whole program at the link,
# no code for browsers without TextDecoder, no eval. The glue is first
# optimised as a whole program by the Closure Compiler, the build that matches
# this Emscripten, pinned among the page's npm packages (in WEB's
# node_modules), then minified by TERSER. Emscripten's own JavaScript tools
# need node to find Debian's acorn.

function(pakupaku_web_lean)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "GAME;WEB;TERSER" "LIBRARIES")
  foreach(target ${arg_GAME} ${arg_LIBRARIES})
    target_compile_options(${target} PRIVATE -flto -fno-exceptions -fno-rtti)
  endforeach()
  target_link_options(${arg_GAME} PRIVATE
    -flto -Oz -sMALLOC=emmalloc -sTEXTDECODER=2 -sSUPPORT_LONGJMP=0 -sDYNAMIC_EXECUTION=0
    --closure 1
    # Only the settings the page hands the glue.
    -sINCOMING_MODULE_JS_API=onAbort,instantiateWasm,noInitialRun,print,printErr)
  set_property(TARGET ${arg_GAME} PROPERTY RULE_LAUNCH_LINK
    "${CMAKE_COMMAND} -E env EM_CLOSURE_COMPILER=${arg_WEB}/node_modules/google-closure-compiler-linux/compiler NODE_PATH=/usr/share/nodejs")
  add_custom_command(TARGET ${arg_GAME} POST_BUILD
                     COMMAND ${arg_TERSER} $<TARGET_FILE:${arg_GAME}>
                             --compress --mangle --ecma 2020 --output $<TARGET_FILE:${arg_GAME}>
                     COMMENT "Minifying the game's glue" VERBATIM)
endfunction()
