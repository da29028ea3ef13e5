# Run by cpack between its install into the staging folder and the packing:
# every directory there gets mode 755. The install asks for 755, but the
# builder's umask still takes from it (027 would give 750), and the package
# would hold the builder's umask.
file(CHMOD_RECURSE "${CPACK_TEMPORARY_INSTALL_DIRECTORY}"
     DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                           WORLD_READ WORLD_EXECUTE)
