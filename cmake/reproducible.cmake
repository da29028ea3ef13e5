# Builds of one commit give the same bytes wherever and whenever they run: an
# optimised build names its sources relative to the source and build folders,
# not by where those happen to be, and the Windows linker leaves the time out
# of the executable's header. The dates a build writes come from
# source_date.cmake.
add_compile_options(
  "$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_SOURCE_DIR}=.>"
  # The later map wins, and the build folder usually lies inside the sources.
  "$<$<CONFIG:Release,MinSizeRel>:-ffile-prefix-map=${PROJECT_BINARY_DIR}=build>")

if(MINGW)
  add_link_options(LINKER:--no-insert-timestamp)
endif()
