# The euclidean n-view adjustment on a bundle-adjustment file (BAL text):
# build/bench/bundle_adjust FILE.bal [max_iterations=100].
vistrel_add_benchmark(NAME bundle_adjust
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/bundle_adjust.cpp ${CMAKE_CURRENT_LIST_DIR}/bal_file.cpp
  LIBS solvix_optim bench_process_report log_capture_support)
