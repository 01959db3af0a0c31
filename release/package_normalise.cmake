# Run by cpack once it has made the package: the ar headers of the .deb
# carry the modes of the member files cpack wrote, which follow the umask;
# normalise_deb.py gives every member mode 644.
foreach(package ${CPACK_PACKAGE_FILES})
  execute_process(COMMAND "${CPACK_KV_PYTHON3}" "${CPACK_KV_NORMALISE_DEB}" "${package}"
                  COMMAND_ERROR_IS_FATAL ANY)
endforeach()
