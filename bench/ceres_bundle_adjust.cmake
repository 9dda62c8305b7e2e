# The peer of bundle_adjust: the same BAL file through Ceres, for time and
# accuracy comparisons. Built only where Ceres is installed; nothing changes
# elsewhere.
#   build/bench/ceres_bundle_adjust FILE.bal [SPARSE_SCHUR|ITERATIVE_SCHUR]
find_package(Ceres QUIET)
if(Ceres_FOUND)
  # Debian's Ceres and CHOLMOD find their BLAS and LAPACK by name, through the
  # system alternatives. The program names ours first, so every factorisation
  # of the peer runs on the BLAS bundle_adjust runs on (vistrel_lapack sets
  # the run path); solvix_math brings the same one-thread default.
  set(peer_lapack ${LAPACK_LIBRARIES})
  list(REMOVE_DUPLICATES peer_lapack)
  list(JOIN peer_lapack "," peer_lapack_files)
  vistrel_add_benchmark(NAME ceres_bundle_adjust
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/ceres_bundle_adjust.cpp ${CMAKE_CURRENT_LIST_DIR}/bal_file.cpp
    LIBS "-Wl,--push-state,--no-as-needed,${peer_lapack_files},--pop-state" vistrel_lapack
         solvix_math Ceres::ceres bench_process_report)
endif()
