# The sparse Levenberg-Marquardt engine and its problems. Every
# sparse_lm*.cpp beside this file joins the one binary, so new benchmarks
# need no edit here; sparse_lm.cpp holds main; allocation_counter.cpp counts allocations.
file(GLOB sparse_lm_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_LIST_DIR}/sparse_lm*.cpp)
vistrel_add_benchmark(NAME sparse_lm
  SOURCES ${sparse_lm_sources} ${CMAKE_CURRENT_LIST_DIR}/allocation_counter.cpp
  LIBS solvix_optim bench_summary_main)
