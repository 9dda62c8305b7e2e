# Flatten and restore of a full-size tracker state through the commands,
# plain and compressed, beside zlib's one-shot calls on the same body.
find_package(ZLIB REQUIRED)
vistrel_add_benchmark(NAME saved_state
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/saved_state.cpp $<TARGET_OBJECTS:heap_meter_support>
  LIBS vistrel_state_support ZLIB::ZLIB)
