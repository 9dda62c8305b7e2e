# The tracker's solved project saved again over a write limit smaller than
# the new state, as onto a full disk: the save says why it failed, the
# project that was there stays byte for byte, and it opens.
#   cmake -DHOST=... -DMODULE=Vistrel.qxe -DPROJECT=solved.effect -DOUT=dir [-DTSAN=ON] -P save_full_disk.cmake
# (-DTSAN=ON as in host_write_limit.cmake)
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
configure_file(${PROJECT} ${OUT}/p.effect COPYONLY)
file(WRITE ${OUT}/save.txt "footage bundled 25\napply\nwait analysis 300\nwait solve 300\nsave p.effect\n")
file(WRITE ${OUT}/open.txt "footage bundled 25\nopen p.effect\nidle 3\n")
# 100 blocks of 512 bytes: the solved state is some 240 KB.
set(limit "ulimit -f 100")
if(TSAN)
  set(limit "trap '' XFSZ; ${limit}")
endif()
execute_process(COMMAND sh -c "${limit} && exec \"$0\" \"$@\"" ${HOST} ${MODULE} ${OUT}/save.txt --out ${OUT} --quiet
                RESULT_VARIABLE ran OUTPUT_VARIABLE out)
message("${out}")
string(FIND "${out}" "fail: cannot write ${OUT}/p.effect: File too large" at)
if(at EQUAL -1 OR NOT ran EQUAL 1)
  message(FATAL_ERROR "the save over the limit did not fail with its reason (${ran})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${PROJECT} ${OUT}/p.effect RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the project that was there changed")
endif()
execute_process(COMMAND ${HOST} ${MODULE} ${OUT}/open.txt --out ${OUT} --quiet RESULT_VARIABLE ran OUTPUT_VARIABLE out)
string(FIND "${out}" "open: command 6 -> 0" opened)
if(NOT ran EQUAL 0 OR opened EQUAL -1)
  message(FATAL_ERROR "the kept project does not open:\n${out}")
endif()
message("the old project kept and opened")
