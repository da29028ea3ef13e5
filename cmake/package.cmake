# The Debian package: `cmake --workflow --preset package`. Beside what the
# install rules lay out, it carries Debian's two documents, made here: the
# copyright file, in Debian's machine-readable format, from LICENSE, and the
# changelog from the project's version and the source date. The package's
# archives take the source date as every file's time.

if(NOT CPACK_DEBIAN_PACKAGE_MAINTAINER)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "pakupaku maintainers <pakupaku@example.com>")
endif()

# LICENSE is the notice: "Copyright (c) <years and holder>", an empty line,
# then the licence's text, which the copyright file repeats as a field's
# continuation lines (each begins with a blank; an empty one is " .").
file(READ ${PROJECT_SOURCE_DIR}/LICENSE pakupaku_license)
if(NOT pakupaku_license MATCHES "\nCopyright \\(c\\) ([^\n]+)\n\n(.+)$")
  message(FATAL_ERROR "LICENSE holds no \"Copyright (c)\" line followed by the licence")
endif()
set(PAKUPAKU_COPYRIGHT "${CMAKE_MATCH_1}")
string(STRIP "${CMAKE_MATCH_2}" PAKUPAKU_LICENSE_TEXT)
string(REPLACE "\n" "\n " PAKUPAKU_LICENSE_TEXT " ${PAKUPAKU_LICENSE_TEXT}")
string(REPLACE "\n \n" "\n .\n" PAKUPAKU_LICENSE_TEXT "${PAKUPAKU_LICENSE_TEXT}")
configure_file(${PROJECT_SOURCE_DIR}/doc/copyright.in doc/copyright @ONLY)

# The top entry of the changelog is this version's, dated with the source
# date (doc/design.md tells how a new version's entry is added).
configure_file(${PROJECT_SOURCE_DIR}/doc/changelog.in doc/changelog @ONLY)
pakupaku_compressed(${CMAKE_CURRENT_BINARY_DIR}/doc/changelog pakupaku_changelog
                    PAKUPAKU_CHANGELOG)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/doc/copyright ${PAKUPAKU_CHANGELOG}
        DESTINATION ${CMAKE_INSTALL_DOCDIR})

# A stripped install (as the package's is) also drops the sections that only
# name the compilers, as Debian's own packages do, from each program.
if(CMAKE_OBJCOPY AND NOT WIN32 AND NOT EMSCRIPTEN)
  set(pakupaku_programs pakupaku)
  if(TARGET pakupaku-ranking)
    list(APPEND pakupaku_programs pakupaku-ranking)
  endif()
  foreach(program IN LISTS pakupaku_programs)
    if(IS_ABSOLUTE "${PAKUPAKU_INSTALL_GAMESDIR}")
      set(pakupaku_installed "\$ENV{DESTDIR}${PAKUPAKU_INSTALL_GAMESDIR}/${program}")
    else()
      set(pakupaku_installed
          "\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${PAKUPAKU_INSTALL_GAMESDIR}/${program}")
    endif()
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment
                                --remove-section=.note \"${pakupaku_installed}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endif()")
  endforeach()
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME pakupaku)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "turn-based food-chain game for the text console")
# The long description, one line of the control file per line here.
set(CPACK_PACKAGE_DESCRIPTION
    "Four populations live in a chain of eaters: plants, animal A, animal B\n"
    "and animal C. Each turn is one week: add to one population, watch all\n"
    "four grow and eat, and bring animal C above 200 before any population\n"
    "dies out. The game's texts are Japanese and English.\n"
    "pakupaku-ranking serves a ranking of the game's scores over HTTP,\n"
    "replaying each game's record with the game's own code.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_STRIP_FILES ON)
find_program(PAKUPAKU_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(PAKUPAKU_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # The game needs the C library alone (the C++ runtime is linked in), at
  # most at the version it was built against; the ranking server also needs
  # the C++ runtime, SQLite, PostgreSQL's client library, libunistring,
  # zlib, prometheus-cpp's registry and exposer (each package named by its
  # version, 1.0), and libmicrohttpd (whose shared library's Debian package
  # is named by its soname, 12).
  execute_process(COMMAND getconf GNU_LIBC_VERSION OUTPUT_VARIABLE PAKUPAKU_LIBC
                  OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(PAKUPAKU_LIBC MATCHES "^glibc ([0-9]+\\.[0-9]+)")
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6 (>= ${CMAKE_MATCH_1})")
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
  endif()
  if(TARGET pakupaku-ranking)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libmicrohttpd12, libsqlite3-0, "
                                               "libpq5, zlib1g, libprometheus-cpp-core1.0, "
                                               "libprometheus-cpp-pull1.0, libstdc++6, libgcc-s1")
    # libunistring's package is named after its library's major version.
    get_filename_component(PAKUPAKU_UNISTRING_FILE "${PAKUPAKU_UNISTRING_LIBRARY}" REALPATH)
    if(PAKUPAKU_UNISTRING_FILE MATCHES "libunistring\\.so\\.([0-9]+)")
      string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libunistring${CMAKE_MATCH_1}")
    endif()
  endif()
endif()
# The same package from the same commit, whenever and by whomever it is
# made: cpack reads the source date from the environment, which the project's
# cpack settings set; the modes of the directories and of the archive's
# members are set whatever the builder's umask.
set(CPACK_PAKUPAKU_SOURCE_DATE_EPOCH ${PAKUPAKU_SOURCE_DATE_EPOCH})
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/cpack_source_date.cmake)
set(CPACK_PRE_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_directory_modes.cmake)
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_LIST_DIR}/deb_member_modes.cmake)
include(CPack)
