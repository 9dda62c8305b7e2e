# Opens a project that an earlier build of the host and the effect saved
# (the README's walk on the bundled shot) and checks that it comes back as it
# was saved: the same cameras from Create Camera and the same frames, with
# the source's 2D points and the solved scene's points drawn, byte for byte.
# Nothing the project holds names the host's interface, so what the
# interface's names are never changes what a saved project opens to.
set(script ${OUT}/open.txt)
file(MAKE_DIRECTORY ${OUT})
file(WRITE ${script} "footage bundled 25
open ${PROJECT}
idle 5
param 6 1
time 10
param 5 1
render smart file frame10_2d.pam
param 5 2
render smart file frame10_3d.pam
button 9
write cameras cameras.json
")
execute_process(COMMAND ${HOST} ${MODULE} ${script} --out ${OUT}
                RESULT_VARIABLE ran OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT ran EQUAL 0)
  message(FATAL_ERROR "lumora-host failed (${ran})")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUT}/cameras.json ${CAMERAS} RESULT_VARIABLE differ)
if(NOT differ EQUAL 0)
  message(FATAL_ERROR "the opened project's cameras differ from those it was saved with")
endif()
# The frames the earlier build rendered from the same project.
set(expected_2d 71a5d7603965a2195e1425fad8bf809721fa9b1d2d59fedcacab2867393bd8ba)
set(expected_3d fb8b3dcce2de2f87e30f538ae6980ce855e062174844e082089b3de9a1eeea1c)
foreach(kind 2d 3d)
  file(SHA256 ${OUT}/frame10_${kind}.pam got)
  if(NOT got STREQUAL "${expected_${kind}}")
    message(FATAL_ERROR "frame 10 with the ${kind} points renders differently: ${got}")
  endif()
endforeach()
message("opened as saved")
