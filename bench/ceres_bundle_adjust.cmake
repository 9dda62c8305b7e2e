# The peer of bundle_adjust: the same BAL file through Ceres, for time and
# accuracy comparisons. Built only where Ceres is installed; nothing changes
# elsewhere.
#   build/bench/ceres_bundle_adjust FILE.bal [SPARSE_SCHUR|ITERATIVE_SCHUR]
find_package(Ceres QUIET)
if(Ceres_FOUND)
  # Debian's Ceres links ATLAS's BLAS by name. Our libblas comes first so the
  # peer's factorisations run on the same BLAS as bundle_adjust.
  find_package(BLAS QUIET)
  set(peer_blas)
  if(BLAS_FOUND)
    set(peer_blas -Wl,--push-state,--no-as-needed ${BLAS_LIBRARIES} -Wl,--pop-state)
  endif()
  vistrel_add_benchmark(NAME ceres_bundle_adjust
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ceres_bundle_adjust.cpp ${CMAKE_CURRENT_LIST_DIR}/bal_file.cpp ${CMAKE_CURRENT_LIST_DIR}/process_report.cpp
    LIBS ${peer_blas} Ceres::ceres)
endif()
