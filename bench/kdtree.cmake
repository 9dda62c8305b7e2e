# The overlay's 2D k-d tree (build, queries against a brute-force scan, the
# blocks they allocate) and one rubber-band update with a large lasso.
vistrel_add_benchmark(NAME kdtree
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/kdtree.cpp ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
  LIBS test_analysis_effect bench_process_report)
