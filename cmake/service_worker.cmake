# Writes the site's service worker: the template with the name and SHA-256
# digest of every other file of the site, and the build's name, made from all
# of those. Run as a script:
#   cmake -DSITE=folder -DTEMPLATE=service_worker.js -DFILES=a,b,c -P service_worker.cmake

string(REPLACE "," ";" FILES "${FILES}")
list(SORT FILES)
set(entries)
set(digests)
foreach(name ${FILES})
  file(SHA256 ${SITE}/${name} digest)
  list(APPEND entries "\"${name}\":\"${digest}\"")
  string(APPEND digests "${name} ${digest}\n")
endforeach()
list(JOIN entries "," PAKUPAKU_FILES)
set(PAKUPAKU_FILES "{${PAKUPAKU_FILES}}")
string(SHA256 build "${digests}")
string(SUBSTRING ${build} 0 16 PAKUPAKU_BUILD)
configure_file(${TEMPLATE} ${SITE}/service_worker.js @ONLY)
