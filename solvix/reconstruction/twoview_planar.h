// The planar start of a pair: a homography between two views by four-point
// RANSAC and a homography bundle adjustment.
#pragma once

#include <cstdint>
#include <random>
#include <utility>

#include <boost/function.hpp>

namespace solvix {

// homography: 3x3 row-major, first view to second in normalised
// coordinates, its diagonal averaging 1, written only on success. Four-point
// RANSAC on the pixels (threshold in pixels), then a two-view homography
// adjustment of the inliers with the first view held. Returns 0, -1 (no
// RANSAC model, no log line) or -2 (the adjustment failed, logged, or a
// homography whose diagonal vanishes). Exceptions of the adjustment (a
// LAPACK failure, a throwing progress callback) pass through.
int twoview_computation_planar(double* homography, std::uint64_t n,
                               const std::pair<double, double>* points_a,
                               const std::pair<double, double>* points_b, double focal_a,
                               double cx_a, double cy_a, double aspect_a, double focal_b,
                               double cx_b, double cy_b, double aspect_b, double threshold,
                               double confidence, std::uint64_t max_trials,
                               std::uint64_t max_iterations, std::uint32_t log_level,
                               std::mt19937& rng, const boost::function<void()>& progress);

}  // namespace solvix
