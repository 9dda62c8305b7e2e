# Automatic deletion across time over a full-size table, against the walk as
# written, and the whole delete action through the simulated host against one
# application of the deleted points.
vistrel_add_benchmark(NAME autodelete
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/autodelete.cpp
  LIBS overlay_support bench_process_report)
