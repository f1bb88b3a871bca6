# `cmake --install` into a staging DESTDIR: every file lands where the
# manual page and the README say, nothing else is installed, and the
# installed program runs.
# cmake -DBUILD_DIR=... -DSTAGE_DIR=... -P install_test.cmake
file(REMOVE_RECURSE ${STAGE_DIR})
set(ENV{DESTDIR} ${STAGE_DIR})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix /usr/local
                RESULT_VARIABLE failed OUTPUT_QUIET)
if(failed)
  message(FATAL_ERROR "cmake --install failed")
endif()

set(expected
    usr/local/bin/velk
    usr/local/share/doc/velk/README
    usr/local/share/doc/velk/changelog
    usr/local/share/doc/velk/copyright
    usr/local/share/man/man1/velk.1)
file(GLOB_RECURSE installed RELATIVE ${STAGE_DIR} ${STAGE_DIR}/*)
list(SORT installed)
if(NOT installed STREQUAL expected)
  message(FATAL_ERROR "installed: ${installed}\nexpected: ${expected}")
endif()

execute_process(COMMAND ${STAGE_DIR}/usr/local/bin/velk --version
                RESULT_VARIABLE status OUTPUT_VARIABLE out)
if(NOT status EQUAL 0 OR NOT out MATCHES "^velk [0-9]")
  message(FATAL_ERROR "the installed velk --version gave ${status}: ${out}")
endif()
file(REMOVE_RECURSE ${STAGE_DIR})
