# Run by cpack once it has made the package: every member of the .deb's ar
# archive gets mode 644, as dpkg-deb writes them, in place of the mode the
# builder's umask left on the files cpack packed. After the 8 bytes
# "!<arch>\n", each member is a 60-byte text header (mode: 8 bytes at offset
# 40; size: 10 bytes at offset 48; "`\n" last) and its data, padded to an even
# length.
set(pakupaku_mode_file "${CPACK_TOPLEVEL_DIRECTORY}/ar-member-mode")
file(WRITE "${pakupaku_mode_file}" "100644  ")
foreach(pakupaku_deb IN LISTS CPACK_PACKAGE_FILES)
  file(SIZE "${pakupaku_deb}" pakupaku_end)
  set(pakupaku_at 8)
  while(pakupaku_at LESS pakupaku_end)
    file(READ "${pakupaku_deb}" pakupaku_header OFFSET ${pakupaku_at} LIMIT 60)
    string(SUBSTRING "${pakupaku_header}" 48 10 pakupaku_size)
    string(STRIP "${pakupaku_size}" pakupaku_size)
    if(NOT pakupaku_header MATCHES "`\n$" OR NOT pakupaku_size MATCHES "^[0-9]+$")
      message(FATAL_ERROR "${pakupaku_deb}: no ar member header at byte ${pakupaku_at}")
    endif()
    math(EXPR pakupaku_mode_at "${pakupaku_at} + 40")
    execute_process(COMMAND dd "if=${pakupaku_mode_file}" "of=${pakupaku_deb}" bs=1
                            seek=${pakupaku_mode_at} conv=notrunc status=none
                    COMMAND_ERROR_IS_FATAL ANY)
    math(EXPR pakupaku_at "${pakupaku_at} + 60 + ${pakupaku_size} + ${pakupaku_size} % 2")
  endwhile()
endforeach()
