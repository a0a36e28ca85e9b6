# plugins_add_test(NAME <name> COMMAND <command...> [WORKING_DIRECTORY <dir>]
#                  [TIMEOUT <s>])
# A CTest test in the environment every test of this tree runs in: no X
# display (the plug-ins' error box stays on standard error) and, in a
# sanitizer build, leaks and undefined behaviour fatal.
function(plugins_add_test)
  cmake_parse_arguments(T "" "NAME;WORKING_DIRECTORY;TIMEOUT" "COMMAND" ${ARGN})
  set(dir_args)
  if(T_WORKING_DIRECTORY)
    set(dir_args WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_COMMAND} ${dir_args})
  set(env "DISPLAY=")
  if(PLUGINS_SANITIZE)
    list(APPEND env "ASAN_OPTIONS=detect_leaks=1" "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1")
  endif()
  set_tests_properties(${T_NAME} PROPERTIES ENVIRONMENT "${env}")
  if(T_TIMEOUT)
    set_tests_properties(${T_NAME} PROPERTIES TIMEOUT ${T_TIMEOUT})
  endif()
endfunction()

# plugins_add_skipped_test(NAME <name> REASON <text>)
# A test that cannot run on this machine (a library or tool it needs is not
# installed): registered all the same, so CTest reports it skipped with the
# reason instead of the suite quietly holding one test fewer.
function(plugins_add_skipped_test)
  cmake_parse_arguments(T "" "NAME;REASON" "" ${ARGN})
  # The name and reason go in as arguments, never into the script: any
  # quote or dollar in the reason stays text.
  add_test(NAME ${T_NAME} COMMAND sh -c "echo \"\$0 skipped: \$1\"; exit 77" ${T_NAME} "${T_REASON}")
  set_tests_properties(${T_NAME} PROPERTIES SKIP_RETURN_CODE 77)
endfunction()
