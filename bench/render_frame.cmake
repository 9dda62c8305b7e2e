# A rendered frame of the tracker (solved points or surfels) at every depth
# through the simulated host, and the host's own copy, fill, premultiply and
# transfer at 1080p.
vistrel_add_benchmark(NAME render_frame
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/render_frame.cpp
  LIBS render_scene_support vistrel_effect bench_summary)
