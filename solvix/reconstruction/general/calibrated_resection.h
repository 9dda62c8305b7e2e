// The pose of a calibrated camera from matches of reconstructed points and
// their pixels: three-point samples solved by the absolute-pose
// parametrisation of Kneip, Scaramuzza and Siegwart (2011), up to four poses
// each from the real roots of one quartic, under RANSAC.
//
// A pose hypothesis is (r0, r1, r2, t0, t1, t2): a Rodrigues vector and a
// translation taking a world point X to camera coordinates R X + t.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>

#include "solvix/math/camera_intrinsics.h"
#include "solvix/math/ransac.h"
#include "solvix/reconstruction/general/resection_matches.h"

namespace solvix {

using pose_hypothesis = std::array<double, 6>;

struct pose_est_3point {
  using model_type = pose_hypothesis;

  camera_intrinsics intrinsics;

  // World points P1..P3 and their normalised observations (x_i, y_i). Writes
  // solution i (rotation row-major, translation) for every bit i set in the
  // returned mask. A degenerate sample (coincident or collinear points,
  // coincident or coplanar bearings) or a non-finite coefficient, root or
  // pose gives no solution.
  static unsigned compute_poses(const double* P1, const double* P2, const double* P3, double x1,
                                double y1, double x2, double y2, double x3, double y3,
                                std::array<double, 9>* rotations,
                                std::array<double, 3>* translations);

  // The hypotheses of one sample, in the order of the mask's bits.
  std::size_t solve(std::span<const resection_row> sample, std::span<pose_hypothesis> poses) const;
};

struct calibrated_resection {
  camera_intrinsics intrinsics;
  double squared_threshold = 0.0;  // pixels squared

  // Truncated quadratic cost of the hypothesis over n matches (msac_cost; a
  // non-finite error is an outlier); the sign of the depth is not tested.
  double residual(const pose_hypothesis& pose, std::uint64_t n, const resection_matches& matches,
                  std::span<std::uint32_t> flags) const;

  double score(const pose_hypothesis& pose, std::uint64_t n, const resection_matches& matches,
               std::span<std::uint32_t> flags) const {
    return residual(pose, n, matches, flags);
  }
};

struct calibrated_resection_result {
  bool failed = true;
  std::vector<std::uint32_t> inliers;  // one flag per match, 1 inlier
  std::uint64_t trials = 0;
  pose_hypothesis best{};
  double cost = 0.0;
  std::array<double, 9> rotation{};  // of the best hypothesis, on success
  std::array<double, 3> translation{};

  std::uint64_t outlier_count() const;
};

// Fails at once with 4 matches or fewer; threshold in pixels.
calibrated_resection_result calibrated_resection_ransac(std::uint64_t n,
                                                        const resection_matches& matches,
                                                        const camera_intrinsics& intrinsics,
                                                        double threshold,
                                                        std::uint64_t max_trials,
                                                        double confidence, std::mt19937& rng);

}  // namespace solvix
