# Refuses an include that runs upward between the source folders. The layers,
# lowest first: platform, runtime, game, the ranking server (ranking), and
# main.cc on top. A file may include from its own layer and from those below
# it; its tests too. What only the tests use lives in a layer's testing/
# folder, and only tests
# (*_test.cc) and that folder itself may include from it. A helper shared
# from tests/ (included by its bare name) stands in the highest layer that it,
# its own source or the helpers it includes reach, so a test can take it only
# from that layer up.
#   cmake -DSOURCE_DIR=<repo>/src -DTESTS_DIR=<repo>/tests -P check_layers.cmake
set(layers platform runtime game ranking)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
get_filename_component(TESTS_DIR "${TESTS_DIR}" ABSOLUTE)
if(NOT IS_DIRECTORY "${TESTS_DIR}")
  message(FATAL_ERROR "No tests folder at ${TESTS_DIR}")
endif()

# The quoted includes of one file.
function(quoted_includes file result)
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" name "${line}")
    list(APPEND names "${name}")
  endforeach()
  set(${result} "${names}" PARENT_SCOPE)
endfunction()

# The layer an include names by its folder, or -1 when it names none.
function(layer_of included result)
  string(REGEX MATCH "^[^/]+/" folder "${included}")
  string(REPLACE "/" "" folder "${folder}")
  list(FIND layers "${folder}" level)
  set(${result} ${level} PARENT_SCOPE)
endfunction()

# The layer each shared test helper reaches: what its header and its source
# include, and the helpers they include, until nothing rises any more.
file(GLOB helpers RELATIVE ${TESTS_DIR} ${TESTS_DIR}/*.h)
foreach(helper IN LISTS helpers)
  string(REGEX REPLACE "\\.h$" "" stem "${helper}")
  set(own_includes "")
  foreach(part ${TESTS_DIR}/${stem}.h ${TESTS_DIR}/${stem}.cc)
    if(EXISTS ${part})
      quoted_includes(${part} part_includes)
      list(APPEND own_includes ${part_includes})
    endif()
  endforeach()
  set(includes_of_${helper} "${own_includes}")
  set(reach_of_${helper} -1)
endforeach()
set(rising TRUE)
while(rising)
  set(rising FALSE)
  foreach(helper IN LISTS helpers)
    foreach(included IN LISTS includes_of_${helper})
      layer_of("${included}" level)
      if(level EQUAL -1 AND DEFINED reach_of_${included})
        set(level ${reach_of_${included}})
      endif()
      if(level GREATER reach_of_${helper})
        set(reach_of_${helper} ${level})
        set(rising TRUE)
      endif()
    endforeach()
  endforeach()
endwhile()
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h ${SOURCE_DIR}/*.cc
     ${SOURCE_DIR}/*.in)
if(NOT sources)
  message(FATAL_ERROR "No sources under ${SOURCE_DIR}")
endif()
set(faults "")
foreach(source IN LISTS sources)
  string(REGEX MATCH "^[^/]+/" folder "${source}")
  string(REPLACE "/" "" folder "${folder}")
  list(FIND layers "${folder}" own)
  if(own EQUAL -1)
    list(LENGTH layers own)  # main.cc and anything else at the top
  endif()
  quoted_includes(${SOURCE_DIR}/${source} includes)
  foreach(included IN LISTS includes)
    layer_of("${included}" level)
    if(NOT level EQUAL -1 AND level GREATER own)
      string(APPEND faults "  ${source} includes ${included}\n")
    endif()
    if(DEFINED reach_of_${included} AND reach_of_${included} GREATER own)
      list(GET layers ${reach_of_${included}} reached)
      string(APPEND faults "  ${source} includes tests/${included}, which reaches ${reached}/\n")
    endif()
    if(included MATCHES "/testing/" AND NOT source MATCHES "(_test\\.cc|/testing/[^/]*)$")
      string(APPEND faults "  ${source} includes ${included}, which only tests may use\n")
    endif()
  endforeach()
endforeach()
if(faults)
  message(FATAL_ERROR "Includes that run upward (platform < runtime < game < ranking < main) "
                      "or reach a test-only header from the program:\n${faults}")
endif()
message(STATUS "Every include runs downward or within its layer")
