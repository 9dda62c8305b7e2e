# The stand-in server's feature tracker over rendered footage, decoding
# included, measured against the footage's true corners when it has them.
if(TARGET zentari_tracking AND TARGET test_support_footage)
  vistrel_add_benchmark(NAME track_footage
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/track_footage.cpp ${CMAKE_CURRENT_LIST_DIR}/process_report.cpp
    LIBS zentari_tracking lumora_footage test_support_footage qel_client)
  if(TARGET track_footage)
    vistrel_place_analysis_server(track_footage)
  endif()
endif()
