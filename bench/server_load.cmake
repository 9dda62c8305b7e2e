# The stand-in analysis server under hostile loads: idle connections,
# half-sent greetings, a client that never reads, many jobs; its resident
# memory and another client's status round trip meanwhile.
vistrel_add_benchmark(NAME server_load
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/server_load.cpp ${PROJECT_SOURCE_DIR}/tests/server/raw_connection.cpp
  LIBS trk_codec tesktransport teskcore)
if(TARGET server_load)
  vistrel_place_analysis_server(server_load)
endif()
