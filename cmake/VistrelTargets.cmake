# Helpers shared by every folder's CMakeLists.txt.

# Headers are included by their path from the repository root
# (#include "solvix/math/lapack.h") or, for the platform stand-ins, from
# platform/ (#include "teskcore/utility/Guid.h").
set(VISTREL_INCLUDE_ROOT ${PROJECT_SOURCE_DIR})
set(VISTREL_PLATFORM_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/platform)

# vistrel_add_test(NAME name SOURCES a.cpp ... LIBS lib ... LABEL area
#                  [PROPERTIES name value ...])
# One GoogleTest executable; every test case it holds carries the area label,
# so `ctest -L area` runs exactly that area, and the further test properties
# given (fixtures the cases need, for one). This is how every test executable
# is registered, one call each; a *_test.cpp that no call names stops the
# configuration (tests/CMakeLists.txt).
function(vistrel_add_test)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT T_NAME OR NOT T_LABEL OR NOT T_SOURCES)
    message(FATAL_ERROR "vistrel_add_test needs NAME, SOURCES and LABEL")
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  foreach(source ${T_SOURCES})
    get_filename_component(path ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY VISTREL_TEST_SOURCES ${path})
  endforeach()
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${T_NAME} PRIVATE ${VISTREL_INCLUDE_ROOT} ${VISTREL_PLATFORM_INCLUDE_ROOT})
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${T_LABEL} TIMEOUT 600 ${T_PROPERTIES})
endfunction()

# vistrel_add_benchmark(NAME name SOURCES a.cpp ... LIBS lib ...)
# Benchmarks land in build/bench/<name> and stay out of the sanitizer build.
function(vistrel_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT VISTREL_BUILD_BENCH)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} Threads::Threads)
  target_include_directories(${B_NAME} PRIVATE ${VISTREL_INCLUDE_ROOT} ${VISTREL_PLATFORM_INCLUDE_ROOT})
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# vistrel_add_library(name STATIC|SHARED INCLUDE dir PUBLIC_LIBS ... PRIVATE_LIBS ...)
# One library per folder, from every .cpp below that folder. A folder that holds
# only headers so far becomes an interface library, so dependants already build.
function(vistrel_add_library name kind)
  cmake_parse_arguments(L "RECURSE" "INCLUDE" "PUBLIC_LIBS;PRIVATE_LIBS" ${ARGN})
  if(L_RECURSE)
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  else()
    file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  endif()
  if(sources)
    add_library(${name} ${kind} ${sources})
    target_include_directories(${name} PUBLIC ${L_INCLUDE})
    target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${L_INCLUDE})
    target_link_libraries(${name} INTERFACE ${L_PUBLIC_LIBS} ${L_PRIVATE_LIBS})
  endif()
endfunction()
