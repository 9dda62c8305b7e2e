# The BLAS and LAPACK the vision library and the host's utility library call.
#
# OpenBLAS (Debian's pthread build) by default; -DBLA_VENDOR=Generic gives the
# reference BLAS and LAPACK, for results that are bit for bit the reference
# ones. Either is linked from its own directory, so the loader takes that copy
# (through the run path) whatever the system alternatives point at.
#
# Defines the interface target vistrel_lapack and VISTREL_BLAS_VENDOR
# (openblas or reference).

set(BLA_VENDOR OpenBLAS CACHE STRING "BLAS/LAPACK vendor: OpenBLAS or Generic (the reference)")
set_property(CACHE BLA_VENDOR PROPERTY STRINGS OpenBLAS Generic)
# Generic under the bare "BLAS/LAPACK vendor" description is a cached default,
# not a choice: it moves to OpenBLAS once.
get_property(vendor_help CACHE BLA_VENDOR PROPERTY HELPSTRING)
if(vendor_help STREQUAL "BLAS/LAPACK vendor" AND BLA_VENDOR STREQUAL "Generic")
  set(BLA_VENDOR OpenBLAS CACHE STRING "BLAS/LAPACK vendor: OpenBLAS or Generic (the reference)" FORCE)
endif()

set(multiarch_dir /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
set(saved_library_path ${CMAKE_LIBRARY_PATH})
if(BLA_VENDOR STREQUAL "OpenBLAS")
  set(VISTREL_BLAS_VENDOR openblas)
  list(PREPEND CMAKE_LIBRARY_PATH ${multiarch_dir}/openblas-pthread)
elseif(BLA_VENDOR STREQUAL "Generic")
  set(VISTREL_BLAS_VENDOR reference)
  list(PREPEND CMAKE_LIBRARY_PATH ${multiarch_dir}/lapack ${multiarch_dir}/blas)
else()
  message(FATAL_ERROR "BLA_VENDOR must be OpenBLAS or Generic, not ${BLA_VENDOR}")
endif()
find_package(LAPACK REQUIRED)
set(CMAKE_LIBRARY_PATH ${saved_library_path})
message(STATUS "BLAS/LAPACK (${VISTREL_BLAS_VENDOR}): ${LAPACK_LIBRARIES}")

add_library(vistrel_lapack INTERFACE)
if(VISTREL_BLAS_VENDOR STREQUAL "reference")
  # The reference LAPACK finds its BLAS by name, not through our run path: the
  # program names that BLAS itself, so the loader has it before LAPACK asks.
  # One linker argument, which CMake neither splits nor drops as a duplicate.
  list(JOIN BLAS_LIBRARIES "," blas_files)
  target_link_libraries(vistrel_lapack INTERFACE "-Wl,--push-state,--no-as-needed,${blas_files},--pop-state")
endif()
target_link_libraries(vistrel_lapack INTERFACE ${LAPACK_LIBRARIES})
if(VISTREL_BLAS_VENDOR STREQUAL "openblas")
  # OpenBLAS's own libblas.so.3 and liblapack.so.3 (thin layers over it),
  # named after it so its symbols come first; they stand in for the names
  # that libraries such as CHOLMOD ask for (see below).
  list(GET BLAS_LIBRARIES 0 openblas_library)
  get_filename_component(openblas_dir "${openblas_library}" DIRECTORY)
  target_link_libraries(vistrel_lapack INTERFACE
    "-Wl,--push-state,--no-as-needed,${openblas_dir}/libblas.so,${openblas_dir}/liblapack.so,--pop-state")
endif()

# CHOLMOD, the supernodal sparse Cholesky of the reduced camera systems.
# Debian's CHOLMOD names libblas.so.3 and liblapack.so.3, which it would look
# up by the system alternatives (its own run path hides ours); the programs
# name those of the BLAS linked above themselves, so they are the ones loaded
# and the process holds one BLAS. (CHOLMOD's static archives are not
# position-independent, so the module could not take them.)
find_path(CHOLMOD_INCLUDE_DIR cholmod.h PATH_SUFFIXES suitesparse REQUIRED)
find_library(CHOLMOD_LIBRARY NAMES cholmod REQUIRED)
add_library(vistrel_cholmod INTERFACE)
target_include_directories(vistrel_cholmod SYSTEM INTERFACE ${CHOLMOD_INCLUDE_DIR})
target_link_libraries(vistrel_cholmod INTERFACE ${CHOLMOD_LIBRARY} vistrel_lapack)
