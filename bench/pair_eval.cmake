# The general solve's initial-pair search on a synthetic shot: time per
# pair and per stage, allocations per evaluation.
if(TARGET solve_setup_support)
  vistrel_add_benchmark(NAME pair_eval
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pair_eval.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
    LIBS solvix_reconstruction solve_setup_support bench_process_report)
endif()
