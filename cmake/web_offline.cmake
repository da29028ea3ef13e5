# What lets the site be installed and played offline: the icons, drawn once as
# web/icon.svg and made into the sizes the manifest names, and the service
# worker, written last, with the digest of every file the page uses. The
# manifest and its icons are left to the browser, which fetches them when it
# installs the page: a visit does not pay for them.

find_program(PAKUPAKU_CONVERT convert REQUIRED DOC "ImageMagick, which makes the icons")

# Makes the icons and the service worker in SITE from WEB's icon and worker;
# the worker lists FILES (the site's files that the page uses, made before
# it) and is minified by TERSER. OUTPUTS names the files made.
function(pakupaku_web_offline)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "SITE;WEB;TERSER;NPM_STAMP;GAME;OUTPUTS" "FILES")
  set(icons)
  foreach(size 192 512)
    set(icon ${arg_SITE}/icon-${size}.png)
    # No dates in the file: the same drawing makes the same bytes.
    add_custom_command(OUTPUT ${icon}
                       COMMAND ${PAKUPAKU_CONVERT} -background none -density 96 ${arg_WEB}/icon.svg
                               -resize ${size}x${size} -strip -define png:exclude-chunks=date,time
                               PNG8:${icon}
                       DEPENDS ${arg_WEB}/icon.svg VERBATIM)
    list(APPEND icons ${icon})
  endforeach()

  set(names)
  set(made)
  foreach(file ${arg_FILES})
    cmake_path(GET file FILENAME name)
    list(APPEND names ${name})
    if(IS_ABSOLUTE ${file})
      list(APPEND made ${file})
    endif()
  endforeach()
  list(JOIN names "," names)
  set(worker ${arg_SITE}/service_worker.js)
  add_custom_command(OUTPUT ${worker}
                     COMMAND ${CMAKE_COMMAND} -DSITE=${arg_SITE}
                             -DTEMPLATE=${arg_WEB}/service_worker.js
                             -DFILES=${names}
                             -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/service_worker.cmake
                     COMMAND ${arg_TERSER} ${worker}
                             --toplevel --compress passes=2 --mangle --ecma 2020 --output ${worker}
                     DEPENDS ${made} ${icons} ${arg_GAME}
                             ${arg_WEB}/service_worker.js
                             ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/service_worker.cmake ${arg_NPM_STAMP}
                     COMMENT "Writing the service worker with the digests of the site's files" VERBATIM)
  set(${arg_OUTPUTS} ${icons} ${worker} PARENT_SCOPE)
endfunction()
