# Runs one program as a user would and checks its exit code and what it
# printed: cmake -DPROGRAM=... -DARGS="a;b" -DEXPECT_CODE=N -DEXPECT_TEXT=regex -P run_tool.cmake
execute_process(COMMAND ${PROGRAM} ${ARGS}
  RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 120)
if(NOT code STREQUAL "${EXPECT_CODE}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: exit ${code}, expected ${EXPECT_CODE}\nstdout:\n${out}\nstderr:\n${err}")
endif()
if(DEFINED EXPECT_TEXT AND NOT "${out}${err}" MATCHES "${EXPECT_TEXT}")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: no \"${EXPECT_TEXT}\" in\nstdout:\n${out}\nstderr:\n${err}")
endif()
