# Read by cpack before it packs: the package's archives take the build's
# source date (see source_date.cmake) as the time of every member.
set(ENV{SOURCE_DATE_EPOCH} "${CPACK_PAKUPAKU_SOURCE_DATE_EPOCH}")
