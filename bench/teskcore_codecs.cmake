# The core library's digest and binary-text codec: the per-key cost of a
# deleted-points identifier and the decode rate of an analysis results payload.
vistrel_add_benchmark(NAME teskcore_codecs
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/teskcore_codecs.cpp
  LIBS teskcore bench_summary_main)
