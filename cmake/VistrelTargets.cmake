# Helpers shared by every folder's CMakeLists.txt.

# Headers are included by their path from the repository root
# (#include "solvix/math/lapack.h") or, for the platform stand-ins, from
# platform/ (#include "teskcore/utility/Guid.h").
set(VISTREL_INCLUDE_ROOT ${PROJECT_SOURCE_DIR})
set(VISTREL_PLATFORM_INCLUDE_ROOT ${PROJECT_SOURCE_DIR}/platform)

# The project's warnings, as an interface target: every helper below links
# it, and vistrel_warn_every_target hands it to the targets a folder makes
# itself, so our code compiles with them and nothing else does. -Wshadow
# because an inner name that hides an outer one reads as the outer one.
# VISTREL_WERROR turns them into errors (CI builds so).
add_library(vistrel_warnings INTERFACE)
target_compile_options(vistrel_warnings INTERFACE -Wall -Wextra -Wshadow -Werror=format
  $<$<BOOL:${VISTREL_WERROR}>:-Werror>)

# Every target made in `dir` and the folders below it.
function(vistrel_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(children DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(child ${children})
    vistrel_targets_below(${child} below)
    list(APPEND targets ${below})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Links vistrel_warnings into every compiled target made in `dir` and the
# folders below it.
function(vistrel_warn_every_target dir)
  vistrel_targets_below(${dir} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      target_link_libraries(${target} PRIVATE vistrel_warnings)
    endif()
  endforeach()
endfunction()

# The folders of `group` (platform, solvix, ...) that add themselves: each
# that holds a CMakeLists.txt, unless a folder between it and the group
# holds one too (that folder adds it). Sorted, relative to the source root.
function(vistrel_group_folders group out)
  file(GLOB_RECURSE lists RELATIVE ${PROJECT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/${group}/*/CMakeLists.txt)
  set(folders)
  foreach(list ${lists})
    get_filename_component(folder ${list} DIRECTORY)
    set(owned TRUE)
    get_filename_component(above ${folder} DIRECTORY)
    while(NOT above STREQUAL group AND NOT above STREQUAL "")
      if(EXISTS ${PROJECT_SOURCE_DIR}/${above}/CMakeLists.txt)
        set(owned FALSE)
      endif()
      get_filename_component(above ${above} DIRECTORY)
    endwhile()
    if(owned)
      list(APPEND folders ${folder})
    endif()
  endforeach()
  list(SORT folders)
  set(${out} ${folders} PARENT_SCOPE)
endfunction()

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
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads
                        vistrel_warnings)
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
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} Threads::Threads vistrel_warnings)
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
    target_link_libraries(${name} PUBLIC ${L_PUBLIC_LIBS} PRIVATE ${L_PRIVATE_LIBS} vistrel_warnings)
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${L_INCLUDE})
    target_link_libraries(${name} INTERFACE ${L_PUBLIC_LIBS} ${L_PRIVATE_LIBS})
  endif()
endfunction()
