# plugin_check_expect.cmake - a check test with EXPECT (add_plugin.cmake):
# runs plugin-check (CHECKER) on LIBRARY after OPTIONS ("|" between them) and
# passes when it fails with a report that matches EXPECT: the checker must
# name the fault, not just fail.
string(REPLACE "|" ";" options "${OPTIONS}")
execute_process(COMMAND ${CHECKER} ${options} ${LIBRARY} RESULT_VARIABLE result OUTPUT_VARIABLE report
                ERROR_VARIABLE errors)
message("${report}${errors}")
if(result EQUAL 0)
  message(FATAL_ERROR "plugin-check passed ${LIBRARY}, which has a fault")
endif()
if(NOT report MATCHES "${EXPECT}")
  message(FATAL_ERROR "plugin-check failed ${LIBRARY} without naming the fault (${EXPECT})")
endif()
