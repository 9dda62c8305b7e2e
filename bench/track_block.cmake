# The saved track block and the deleted-points rewrite over a full-size table:
# 2,000 slots x 3,000 frames (6 M cells, 96 MB).
vistrel_add_benchmark(NAME track_block
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/track_block.cpp
  LIBS qel_analysis bench_summary_main)
