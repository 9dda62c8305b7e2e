# Minimal solvers and their RANSAC runs: the five-point, seven-point and
# three-point solves per sample, and whole five- and seven-point estimator
# runs; allocations per iteration are counted by a replaced operator new.
if(TARGET test_support)
  vistrel_add_benchmark(NAME minimal_solvers
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/minimal_solvers.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
    LIBS solvix_twoview test_support bench_summary_main)
endif()
