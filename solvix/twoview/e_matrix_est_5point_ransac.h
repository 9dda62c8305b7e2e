// Essential matrix of a calibrated pair from pixel correspondences: five-point
// minimal samples under the adaptive RANSAC loop, scored by the pixel error
// of a two-step optimal correction of both points onto the epipolar
// constraint (MSAC).
#pragma once

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/matrix3.h"
#include "solvix/math/ransac.h"
#include "solvix/twoview/e_matrix_5point_score.h"
#include "solvix/twoview/e_matrix_est_5point.h"

#include <cstdint>
#include <random>
#include <span>

namespace solvix {

// The minimal solver the loop runs, on its own copy: pixel rows are
// normalised with each view's intrinsics and solved by the five-point solve.
struct e_matrix_est_5point_sample_solver {
  using model_type = matrix3;

  camera_intrinsics intrinsics1{};
  camera_intrinsics intrinsics2{};
  e_matrix_est_5point solver;

  // Writes up to ten candidates (x2ᵀ E x1 = 0 in normalised coordinates) and
  // returns their number; a sample whose solve fails gives none.
  std::size_t solve(std::span<const point_correspondence> rows, std::span<matrix3> out);
};

class e_matrix_est_5point_ransac {
 public:
  // Runs the estimator on n correspondences in pixels. threshold in pixels;
  // rng is advanced only when samples are drawn at random. Throws
  // std::runtime_error "e_matrix_est_5point::allocate(): LAPACK failure" when
  // the workspace queries fail. With fewer than 6 correspondences nothing is
  // computed (failure).
  e_matrix_est_5point_ransac(std::uint64_t n, const correspondence_columns& points,
                             const camera_intrinsics& intrinsics1,
                             const camera_intrinsics& intrinsics2, double threshold,
                             std::uint64_t max_trials, double confidence, std::mt19937& rng);

  // 0 when an estimate was accepted.
  ransac_status status() const { return result_.status; }
  const ransac_result<matrix3>& result() const { return result_; }
  // The estimate; meaningful only when status() is success.
  const matrix3& e() const { return e_; }

 private:
  e_matrix_est_5point_sample_solver sample_solver_;
  ransac_result<matrix3> result_;
  matrix3 e_{};
};

}  // namespace solvix
