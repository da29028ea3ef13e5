# The ranking server as a system service: its systemd unit, installed where
# the system keeps the units of its packages (/lib/systemd/system for an
# install into /usr, as Debian has them; PREFIX/lib/systemd/system
# otherwise), and the package's maintainer scripts (dist/postinst, dist/prerm).
# The unit names the installed program, so it is written at install time, once
# the prefix is known.
set(PAKUPAKU_SERVICE_UNIT ${CMAKE_CURRENT_BINARY_DIR}/dist/pakupaku-ranking.service)
install(CODE "
  set(PAKUPAKU_INSTALL_GAMESDIR \"${PAKUPAKU_INSTALL_GAMESDIR}\")
  if(IS_ABSOLUTE \"\${PAKUPAKU_INSTALL_GAMESDIR}\")
    set(PAKUPAKU_RANKING_PROGRAM \"\${PAKUPAKU_INSTALL_GAMESDIR}/pakupaku-ranking\")
  else()
    set(PAKUPAKU_RANKING_PROGRAM
        \"\${CMAKE_INSTALL_PREFIX}/\${PAKUPAKU_INSTALL_GAMESDIR}/pakupaku-ranking\")
  endif()
  if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
    set(pakupaku_unit_dir /lib/systemd/system)
  else()
    set(pakupaku_unit_dir \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system\")
  endif()
  configure_file(\"${PROJECT_SOURCE_DIR}/dist/pakupaku-ranking.service.in\"
                 \"${PAKUPAKU_SERVICE_UNIT}\" @ONLY)
  file(INSTALL \"${PAKUPAKU_SERVICE_UNIT}\" DESTINATION \"\${pakupaku_unit_dir}\"
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)")

# The package's scripts take their mode from here, not from the checkout.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/dist/postinst
                                       ${PROJECT_SOURCE_DIR}/dist/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
