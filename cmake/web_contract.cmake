# The platform contract over the web platform: its cases and the web subject,
# compiled with Emscripten beside GoogleTest (built from its sources with the
# same compiler, as for Windows: cmake/googletest_from_source.cmake), and run under node by
# web/tests/platform_contract.mjs, which stands in for the page and its
# storage (fake-indexeddb, among the page's npm packages).

include(${CMAKE_SOURCE_DIR}/cmake/googletest_from_source.cmake)
if(NOT PAKUPAKU_HAVE_GOOGLETEST_SOURCE)
  return()
endif()

add_executable(pakupaku_web_contract_tests
  ${CMAKE_SOURCE_DIR}/src/platform/platform_contract_test.cc
  ${CMAKE_SOURCE_DIR}/src/platform/web_platform_contract_test.cc)
target_link_libraries(pakupaku_web_contract_tests PRIVATE pakupaku_platform gtest)
# The platform waits for its page through Asyncify, here deep inside the test
# framework's calls. Each child is a fresh instance made by the runner; a
# run's end is an exception the runner expects.
target_link_options(pakupaku_web_contract_tests PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=262144
  -sMODULARIZE -sEXPORT_NAME=createContractTests -sENVIRONMENT=node
  -sNODEJS_CATCH_REJECTION=0 -sNODEJS_CATCH_EXIT=0 -sALLOW_MEMORY_GROWTH=1)
if(TARGET pakupaku_npm)
  add_dependencies(pakupaku_web_contract_tests pakupaku_npm)
endif()

find_program(PAKUPAKU_NODE node REQUIRED)
add_test(NAME web_platform_contract
         COMMAND ${PAKUPAKU_NODE} ${CMAKE_SOURCE_DIR}/web/tests/platform_contract.mjs
                 $<TARGET_FILE:pakupaku_web_contract_tests>)
set_tests_properties(web_platform_contract PROPERTIES TIMEOUT 120)
