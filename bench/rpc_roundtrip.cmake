# Round trips to the stand-in analysis server through the Manager and the
# Client: blocking status reads, and the results of a 2,000-track x 300-frame
# job from request to AllFeatures.
vistrel_add_benchmark(NAME rpc_roundtrip
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/rpc_roundtrip.cpp
  LIBS qel_client test_support_rpc bench_summary)
if(TARGET rpc_roundtrip)
  vistrel_place_analysis_server(rpc_roundtrip)
endif()
