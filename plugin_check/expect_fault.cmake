# Runs plugin-check on LIBRARY and passes when it fails with a report that
# matches EXPECT: the checker must name the fault, not just fail.
execute_process(COMMAND ${CHECKER} ${LIBRARY} RESULT_VARIABLE result OUTPUT_VARIABLE report ERROR_VARIABLE errors)
message("${report}${errors}")
if(result EQUAL 0)
  message(FATAL_ERROR "plugin-check passed ${LIBRARY}, which has a fault")
endif()
if(NOT report MATCHES "${EXPECT}")
  message(FATAL_ERROR "plugin-check failed ${LIBRARY} without naming the fault (${EXPECT})")
endif()
