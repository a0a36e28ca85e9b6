# win32_debug_zip.cmake - run by CPack after the Windows zip: the DLLs'
# debug files (install.cmake splits them off) zipped beside the package as
# <package>-debug.zip, each dated SOURCE_DATE_EPOCH, so the debugger finds
# what each stripped DLL's .gnu_debuglink names and two builds of one commit
# give the same bytes.
if(NOT CPACK_WIN32_DEBUG_ZIP)
  return()
endif()
set(work ${CPACK_WIN32_DEBUG_ZIP}.work)
file(REMOVE_RECURSE ${work} ${CPACK_WIN32_DEBUG_ZIP})
file(MAKE_DIRECTORY ${work})
foreach(name IN LISTS CPACK_WIN32_DEBUG_FILES)
  file(COPY_FILE ${CPACK_WIN32_DEBUG_DIR}/${name} ${work}/${name})
endforeach()
execute_process(COMMAND touch -d @$ENV{SOURCE_DATE_EPOCH} ${CPACK_WIN32_DEBUG_FILES} WORKING_DIRECTORY ${work}
                RESULT_VARIABLE failed)
if(NOT failed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env TZ=UTC zip -q -X -D -9 ${CPACK_WIN32_DEBUG_ZIP} ${CPACK_WIN32_DEBUG_FILES}
                  WORKING_DIRECTORY ${work} RESULT_VARIABLE failed)
endif()
file(REMOVE_RECURSE ${work})
if(failed)
  message(FATAL_ERROR "win32_debug_zip: cannot write ${CPACK_WIN32_DEBUG_ZIP}")
endif()
message(STATUS "win32_debug_zip: ${CPACK_WIN32_DEBUG_ZIP}")
