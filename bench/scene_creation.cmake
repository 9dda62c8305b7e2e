# Scene creation's cost against the host's: the tracker camera of a 3,000-frame
# solve and 500 nulls, each beside the time the simulated host spent in it.
vistrel_add_benchmark(NAME scene_creation
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/scene_creation.cpp
  LIBS bench_tracker_instance teskui)
