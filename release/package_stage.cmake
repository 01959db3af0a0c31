# Run by cpack once the files are installed into its staging folder, before
# it packs them: every folder gets mode 755, whatever the umask it was made
# under, so the package's folders are the same from any build; then the
# program is stripped.
file(GLOB_RECURSE staged LIST_DIRECTORIES true "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(path "${CPACK_TEMPORARY_INSTALL_DIRECTORY}" ${staged})
  if(IS_DIRECTORY "${path}" AND NOT IS_SYMLINK "${path}")
    file(CHMOD "${path}" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                     WORLD_READ WORLD_EXECUTE)
  endif()
endforeach()

# The program stripped as Debian's own are: no symbols, no .comment or
# .note (the build-id's note stays); left as built under
# DEB_BUILD_OPTIONS=nostrip.
if(NOT "$ENV{DEB_BUILD_OPTIONS}" MATCHES "(^|[ ,])nostrip([ ,]|$)")
  execute_process(COMMAND "${CPACK_KV_STRIP}" --strip-all --remove-section=.comment --remove-section=.note
                          "${CPACK_TEMPORARY_INSTALL_DIRECTORY}${CPACK_PACKAGING_INSTALL_PREFIX}/${CPACK_KV_PROGRAM}"
                  COMMAND_ERROR_IS_FATAL ANY)
endif()
