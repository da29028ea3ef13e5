# The date a build stands for: the time of the last commit, so that two builds
# of one commit write the same dates into the package, its changelog and the
# manual page, wherever and whenever they run. A SOURCE_DATE_EPOCH already in
# the environment wins, as a distribution's build sets it. Without git, as in
# a source archive, the time of CMakeLists.txt stands in: an archive made by
# git gives every file the commit's time.
#
# Sets PAKUPAKU_SOURCE_DATE_EPOCH (seconds since 1970), PAKUPAKU_SOURCE_DATE
# (YYYY-MM-DD, UTC) and PAKUPAKU_SOURCE_DATE_RFC5322 (as a Debian changelog
# writes it).

set(PAKUPAKU_SOURCE_DATE_EPOCH "")
set(pakupaku_date_source "the last commit")
if("$ENV{SOURCE_DATE_EPOCH}" MATCHES "^[0-9]+$")
  set(PAKUPAKU_SOURCE_DATE_EPOCH "$ENV{SOURCE_DATE_EPOCH}")
  set(pakupaku_date_source "SOURCE_DATE_EPOCH")
elseif(EXISTS "${PROJECT_SOURCE_DIR}/.git")
  find_package(Git QUIET)
  if(GIT_FOUND)
    execute_process(COMMAND "${GIT_EXECUTABLE}" log -1 --format=%ct
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE PAKUPAKU_SOURCE_DATE_EPOCH
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    # A new commit or checkout moves HEAD's log: configure again then.
    execute_process(COMMAND "${GIT_EXECUTABLE}" rev-parse --absolute-git-dir
                    WORKING_DIRECTORY "${PROJECT_SOURCE_DIR}"
                    OUTPUT_VARIABLE pakupaku_git_dir
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(pakupaku_git_dir AND EXISTS "${pakupaku_git_dir}/logs/HEAD")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   "${pakupaku_git_dir}/logs/HEAD")
    endif()
  endif()
endif()
if(NOT PAKUPAKU_SOURCE_DATE_EPOCH MATCHES "^[0-9]+$")
  set(pakupaku_date_source "the time of CMakeLists.txt")
  file(TIMESTAMP "${PROJECT_SOURCE_DIR}/CMakeLists.txt" PAKUPAKU_SOURCE_DATE_EPOCH "%s" UTC)
endif()

# string(TIMESTAMP) reads the time to format from SOURCE_DATE_EPOCH.
set(pakupaku_saved_epoch "$ENV{SOURCE_DATE_EPOCH}")
set(ENV{SOURCE_DATE_EPOCH} "${PAKUPAKU_SOURCE_DATE_EPOCH}")
string(TIMESTAMP PAKUPAKU_SOURCE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP pakupaku_date_parts "%w;%d;%m;%Y;%H:%M:%S" UTC)
if(pakupaku_saved_epoch STREQUAL "")
  unset(ENV{SOURCE_DATE_EPOCH})
else()
  set(ENV{SOURCE_DATE_EPOCH} "${pakupaku_saved_epoch}")
endif()

# The English names, whatever the locale.
list(GET pakupaku_date_parts 0 pakupaku_weekday)
list(GET pakupaku_date_parts 1 pakupaku_day)
list(GET pakupaku_date_parts 2 pakupaku_month)
list(GET pakupaku_date_parts 3 pakupaku_year)
list(GET pakupaku_date_parts 4 pakupaku_time)
set(pakupaku_weekdays Sun Mon Tue Wed Thu Fri Sat)
set(pakupaku_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
list(GET pakupaku_weekdays ${pakupaku_weekday} pakupaku_weekday)
math(EXPR pakupaku_month "${pakupaku_month} - 1")
list(GET pakupaku_months ${pakupaku_month} pakupaku_month)
set(PAKUPAKU_SOURCE_DATE_RFC5322
    "${pakupaku_weekday}, ${pakupaku_day} ${pakupaku_month} ${pakupaku_year} ${pakupaku_time} +0000")
message(STATUS "Source date: ${PAKUPAKU_SOURCE_DATE_RFC5322}, from ${pakupaku_date_source}")
