// A stand-in planar fit with the planar start's interface: a
// Hartley-normalised direct linear transform over every correspondence, no
// RANSAC and no adjustment.
#pragma once

#include <cstdint>
#include <random>
#include <utility>

#include <boost/function.hpp>

namespace vistrel::support {

// homography: G = K2^-1 H K1 (first view to second in normalised
// coordinates), scaled to trace 3. Returns 0, or -1 with fewer than four
// correspondences, coincident points, a failed SVD or a vanishing trace.
// The generator and the progress callback are not used.
int planar_fit_dlt(double* homography, std::uint64_t n, const std::pair<double, double>* points_a,
                   const std::pair<double, double>* points_b, double focal_a, double cx_a,
                   double cy_a, double aspect_a, double focal_b, double cx_b, double cy_b,
                   double aspect_b, double threshold, double confidence,
                   std::uint64_t max_trials, std::uint64_t max_iterations,
                   std::uint32_t log_level, std::mt19937& rng,
                   const boost::function<void()>& progress);

}  // namespace vistrel::support
