# The whole walk on a rendered shot: lumora-host runs the tracker from
# footage to a keyed camera, timed by the host's own summary and scored
# against the shot's truth.
#   taskset -c N build/bench/e2e_shot [--frames 300 --width 1920 --height 1080] [--dir DIR] [--shot DIR]
# writes under DIR (the shot kept there for later runs), by default under a
# temporary folder removed at the end.
if(TARGET lumora-host AND TARGET VistrelModule AND TARGET test_support_footage)
  vistrel_add_benchmark(NAME e2e_shot
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/e2e_shot.cpp
    LIBS test_support_footage)
  target_compile_definitions(e2e_shot PRIVATE
    LUMORA_HOST_PATH="$<TARGET_FILE:lumora-host>"
    VISTREL_MODULE_PATH="$<TARGET_FILE:VistrelModule>")
  add_dependencies(e2e_shot lumora-host VistrelModule)
endif()
