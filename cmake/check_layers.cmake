# Refuses an include that runs upward between the source folders. The layers,
# lowest first: platform, runtime, game, the ranking server, and main.cc on top. A file may
# include from its own layer and from those below it; its tests too. What
# only the tests use lives in a layer's testing/ folder, and only tests
# (*_test.cc) and that folder itself may include from it.
#   cmake -DSOURCE_DIR=<repo>/src -P check_layers.cmake
set(layers platform runtime game ranking)
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)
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
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\".*$" "\\1" included "${line}")
    string(REGEX MATCH "^[^/]+/" target "${included}")
    string(REPLACE "/" "" target "${target}")
    list(FIND layers "${target}" level)
    if(NOT level EQUAL -1 AND level GREATER own)
      string(APPEND faults "  ${source} includes ${included}\n")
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
