# The solve tools: the tripod, ground and general shot makers, the solve as the effect runs it, the
# scorer of solved cameras, the rotation bundle adjuster on its own, and the sweep of single cells moved off
# the image of the tripod shot.
if(TARGET solve_setup_support)
  vistrel_add_benchmark(NAME make_tripod_shot
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_tripod_shot.cpp ${CMAKE_CURRENT_LIST_DIR}/shot_maker.cpp
    LIBS test_support)
  vistrel_add_benchmark(NAME make_planar_shot
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_planar_shot.cpp ${CMAKE_CURRENT_LIST_DIR}/shot_maker.cpp
    LIBS test_support)
  vistrel_add_benchmark(NAME make_general_shot
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/make_general_shot.cpp ${CMAKE_CURRENT_LIST_DIR}/shot_maker.cpp
    LIBS test_support)
  vistrel_add_benchmark(NAME solve_shot
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/solve_shot.cpp
    LIBS solvix_reconstruction solve_setup_support bench_process_report)
  vistrel_add_benchmark(NAME score_cameras
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/score_cameras.cpp
    LIBS test_support)
  vistrel_add_benchmark(NAME off_image_sweep
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/off_image_sweep.cpp
    LIBS solve_setup_support bench_process_report)
  vistrel_add_benchmark(NAME rotation_ba
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/rotation_ba.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
    LIBS solvix_optim bench_process_report)
endif()
