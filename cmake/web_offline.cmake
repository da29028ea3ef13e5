# What lets the site be installed and played offline: the icons, drawn once as
# web/icon.svg and made into the sizes the manifest names, and the service
# worker, written last, with the digest of every file the page uses. The
# manifest and its icons are left to the browser, which fetches them when it
# installs the page: a visit does not pay for them.

find_program(PAKUPAKU_CONVERT convert REQUIRED DOC "ImageMagick, which makes the icons")
foreach(size 192 512)
  set(icon ${PAKUPAKU_SITE}/icon-${size}.png)
  # No dates in the file: the same drawing makes the same bytes.
  add_custom_command(OUTPUT ${icon}
                     COMMAND ${PAKUPAKU_CONVERT} -background none -density 96 ${PAKUPAKU_WEB}/icon.svg
                             -resize ${size}x${size} -strip -define png:exclude-chunks=date,time
                             PNG8:${icon}
                     DEPENDS ${PAKUPAKU_WEB}/icon.svg VERBATIM)
  list(APPEND PAKUPAKU_SITE_ICONS ${icon})
endforeach()

set(PAKUPAKU_SITE_NAMES pakupaku.js pakupaku.wasm)
foreach(output ${PAKUPAKU_SITE_OUTPUTS})
  cmake_path(GET output FILENAME name)
  if(NOT name STREQUAL "manifest.webmanifest")
    list(APPEND PAKUPAKU_SITE_NAMES ${name})
  endif()
endforeach()
list(JOIN PAKUPAKU_SITE_NAMES "," PAKUPAKU_SITE_NAMES_ARGUMENT)
add_custom_command(OUTPUT ${PAKUPAKU_SITE}/service_worker.js
                   COMMAND ${CMAKE_COMMAND} -DSITE=${PAKUPAKU_SITE}
                           -DTEMPLATE=${PAKUPAKU_WEB}/service_worker.js
                           -DFILES=${PAKUPAKU_SITE_NAMES_ARGUMENT}
                           -P ${CMAKE_CURRENT_LIST_DIR}/service_worker.cmake
                   COMMAND ${PAKUPAKU_TERSER} ${PAKUPAKU_SITE}/service_worker.js
                           --toplevel --compress passes=2 --mangle --ecma 2020 --output ${PAKUPAKU_SITE}/service_worker.js
                   DEPENDS ${PAKUPAKU_SITE_OUTPUTS} ${PAKUPAKU_SITE_ICONS} pakupaku
                           ${PAKUPAKU_WEB}/service_worker.js
                           ${CMAKE_CURRENT_LIST_DIR}/service_worker.cmake ${PAKUPAKU_NPM_STAMP}
                   COMMENT "Writing the service worker with the digests of the site's files" VERBATIM)
