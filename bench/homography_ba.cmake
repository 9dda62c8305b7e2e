# The homography bundle adjuster of the planar solve on ground-plane truth:
# one iteration by its parts with and without the known null basis, the
# planar adjustment with rejection, allocations per iteration.
if(TARGET solve_setup_support)
  vistrel_add_benchmark(NAME homography_ba
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/homography_ba.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
    LIBS solvix_reconstruction test_support bench_process_report)
endif()
