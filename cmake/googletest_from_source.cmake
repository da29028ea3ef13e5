# GoogleTest built from its sources with the build's own compiler, for the
# builds that cannot link the system's prebuilt library: the Windows
# cross-build and the web build. Sets PAKUPAKU_HAVE_GOOGLETEST_SOURCE, and,
# when the sources are there, the targets gtest and gtest_main.

set(PAKUPAKU_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH
    "GoogleTest sources, built with the build's own compiler for the Windows and web tests")

if(NOT EXISTS ${PAKUPAKU_GOOGLETEST_SOURCE}/CMakeLists.txt)
  set(PAKUPAKU_HAVE_GOOGLETEST_SOURCE OFF)
  message(STATUS "No GoogleTest sources in ${PAKUPAKU_GOOGLETEST_SOURCE}: "
                 "the tests that need them are not built")
  return()
endif()
set(PAKUPAKU_HAVE_GOOGLETEST_SOURCE ON)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_SHARED_LIBS OFF)
if(EMSCRIPTEN)
  # The web tests run on one thread.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
endif()
add_subdirectory(${PAKUPAKU_GOOGLETEST_SOURCE} googletest EXCLUDE_FROM_ALL)
