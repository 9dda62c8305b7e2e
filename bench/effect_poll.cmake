# The tracker's idle poll through the command entry, with no work, with an idle state,
# with a collected solve and with a job whose server never answers, and a banner image served from
# the cache.
vistrel_add_benchmark(NAME effect_poll
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/effect_poll.cpp
  LIBS bench_tracker_instance bench_summary_main)
