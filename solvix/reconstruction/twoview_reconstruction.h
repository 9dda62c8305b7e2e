// Two-view reconstructions of the general solve: the relative pose of a pair
// of views with one 3D point per correspondence and the inlier set, from a
// RANSAC start refined by cycles of two-view bundle adjustment and
// re-triangulation.
#pragma once

#include <cstdint>
#include <random>

#include <boost/function.hpp>

#include "solvix/reconstruction/twoview_status.h"

namespace solvix {

// Known intrinsics. Camera 1 is [I | 0] exactly and camera 2 [R | t] with
// |t| = 1 (one unit is the baseline). x1, x2: n interleaved (x, y) pixels;
// flags: n entries, 1 for an inlier; points: n x 3, meaningful where the
// flag is 1 (a caller-supplied entry that never triangulates keeps its value
// up to the pose choice's transform). Returns ok, or after a log line
// ransac_failed (also n < 6), one of the allocation failures, epipoles_failed,
// epipoles_after_adjustment_failed, adjustment_failed or too_few_points (10
// inliers or fewer). Exceptions of the estimator and the progress callback
// pass through.
twoview_status twoview_reconstruction_calibrated(
    double* R1, double* t1, double* R2, double* t2, std::uint32_t* flags, double* points,
    std::uint64_t n, const double* x1, const double* x2, double focal1, double cx1, double cy1,
    double aspect1, double focal2, double cx2, double cy2, double aspect2,
    double ransac_threshold, double ransac_confidence, std::uint64_t ransac_max_trials,
    double outlier_threshold, std::uint64_t max_iterations, std::uint64_t max_cycles,
    std::uint32_t log_level, std::mt19937& rng, const boost::function<void()>& progress);

// The projective twin: cameras [M | m] on normalised coordinates (pixel =
// K (M X + m) dehomogenised); M1 = I, m1 = 0 and |m2| fixed by the canonical
// pair. Codes as above, plus linear_fit_failed and canonical_pair_failed.
twoview_status twoview_reconstruction_projective(
    double* M1, double* m1, double* M2, double* m2, std::uint32_t* flags, double* points,
    std::uint64_t n, const double* x1, const double* x2, double focal1, double cx1, double cy1,
    double aspect1, double focal2, double cx2, double cy2, double aspect2,
    double ransac_threshold, double ransac_confidence, std::uint64_t ransac_max_trials,
    double outlier_threshold, std::uint64_t max_iterations, std::uint64_t max_cycles,
    std::uint32_t log_level, std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
