// The estimators, solvers and adjusters the two-view reconstructions are
// built from. The reconstructions are templates over these parts so that a
// test can swap in parts that fail on demand; the library instantiates them
// once with the real ones.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/sba_calibrated_camera.h"
#include "solvix/optim/sba_projective_camera.h"
#include "solvix/twoview/e_matrix_decompose.h"
#include "solvix/twoview/f_matrix_decompose_canonical.h"
#include "solvix/twoview/f_matrix_epipole_solver.h"
#include "solvix/twoview/triangulate_solver_optimal.h"

namespace solvix {

// x1, x2: n interleaved (x, y) pixels per view.
struct calibrated_twoview_parts {
  using decomposition = e_matrix_decompose;
  using epipole_solver = f_matrix_epipole_solver;
  using triangulator = triangulate_solver_optimal;

  // Five-point RANSAC; true with the essential matrix in e.
  bool estimate(std::uint64_t n, const double* x1, const double* x2,
                const camera_intrinsics& k1, const camera_intrinsics& k2, double threshold,
                std::uint64_t max_trials, double confidence, std::mt19937& rng, double* e);

  // One adjustment by a fresh adjuster; true with the adjusted cameras
  // written back to cameras[0..1].
  bool adjust(const optim::twoview_sba_points& points, const shared_intrinsics& shared,
              optim::sba_calibrated_camera* cameras, std::uint64_t max_iterations,
              const std::int32_t* log_level, const boost::function<void()>& progress);
};

struct projective_twoview_parts {
  using canonical = f_matrix_decompose_canonical;
  using epipole_solver = f_matrix_epipole_solver;
  using triangulator = triangulate_solver_optimal;

  // Seven-point RANSAC; true with F in f and its inlier flags in `inliers`.
  bool estimate(std::uint64_t n, const double* x1, const double* x2, double aspect1,
                double aspect2, double threshold, std::uint64_t max_trials, double confidence,
                std::mt19937& rng, double* f, std::vector<std::uint32_t>& inliers);

  // Linear refit over the flagged correspondences; true with F in f.
  bool refit(std::uint64_t n, const double* x1, const double* x2, const std::uint32_t* flags,
             double aspect1, double aspect2, double* f);

  bool adjust(const optim::twoview_sba_points& points, optim::sba_projective_camera* cameras,
              std::uint64_t max_iterations, const std::int32_t* log_level,
              const boost::function<void()>& progress);
};

}  // namespace solvix
