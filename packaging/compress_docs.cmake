# Run by CPack on the staged files before it builds the package: Debian
# wants manual pages and changelogs compressed with gzip -9, without a
# time stamp, so that the same sources give the same package.
file(GLOB_RECURSE velk_docs
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man1/*.1
     ${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/velk/changelog)
foreach(doc IN LISTS velk_docs)
  execute_process(COMMAND gzip -9nf ${doc} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${doc} failed")
  endif()
endforeach()
