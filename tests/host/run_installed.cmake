# Installs the build into PREFIX and runs the installed lumora-host on the
# installed Vistrel.qxe with SCRIPT, printing what the host prints.
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
                RESULT_VARIABLE installed OUTPUT_QUIET)
if(NOT installed EQUAL 0)
  message(FATAL_ERROR "installing into ${PREFIX} failed")
endif()
execute_process(COMMAND ${PREFIX}/bin/lumora-host ${PREFIX}/plugins/Vistrel.qxe ${SCRIPT}
                RESULT_VARIABLE ran OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "the installed host failed (${ran})")
endif()
