# A test that compiles one case of SOURCE (CASE defined), syntax only, with
# COMPILER and FLAGS (blank-separated) and the source tree INCLUDE. FAULT
# empty: the case must compile. Otherwise it must not, and the compiler's
# errors must name FAULT.
separate_arguments(flags UNIX_COMMAND "${FLAGS}")
execute_process(COMMAND ${COMPILER} ${flags} -fsyntax-only -I${INCLUDE} -D${CASE} ${SOURCE}
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(FAULT STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${CASE}: a correct call does not compile:\n${output}")
  endif()
  message(STATUS "${CASE}: compiles")
elseif(result EQUAL 0)
  message(FATAL_ERROR "${CASE}: compiles, but must not (${FAULT})")
elseif(NOT output MATCHES "${FAULT}")
  message(FATAL_ERROR "${CASE}: does not compile, but not for ${FAULT}:\n${output}")
else()
  message(STATUS "${CASE}: does not compile: ${FAULT}")
endif()
