// Upgrade of a projective reconstruction to a metric one by nonlinear least
// squares: one focal factor shared by every camera and the plane at
// infinity, from two start points (the two signs of one completion of the
// second reference camera), the better run kept.
#pragma once

#include <array>
#include <cstdint>

#include <boost/function.hpp>

#include "solvix/math/nview_reconstruction.h"
#include "solvix/reconstruction/self_calibration/self_calib_lm3.h"

namespace solvix {

// 0 with the reconstruction upgraded (mode 0, every focal multiplied by
// the factor, rotations and translations metric, points moved), or -1 with
// it untouched: both runs failed, a division by zero, or anything non-finite.
int self_calibration_nonlinear(nview_reconstruction& reconstruction,
                               std::uint64_t max_iterations, std::uint32_t log_level,
                               const boost::function<void()>& progress);

// How one of the two runs ended.
struct self_calibration_run {
  bool usable = false;     // finite unknowns and sum of squares (a start never run is not)
  bool succeeded = false;  // stop code 1 to 9
  double sum = 0.0;        // sum of squares of its residuals
};

// The run kept: -1 when neither is both usable and succeeded; otherwise
// the first unless it is unusable or the second succeeded with a strictly
// smaller sum (a failed but usable first run beats a worse second one).
int choose_self_calibration_run(const self_calibration_run& first,
                                const self_calibration_run& second);

// The two start points p(1), p(2) from the normalised second reference
// camera (block A1, vector a1) with focal factors for both references.
// False when the vector is zero or the shortest-arc rotation is undefined.
bool initial_plane_candidates(const double* A1, const double* a1, double reference_focal,
                              double second_focal, double* first_start, double* second_start);

// The 4n start unknowns for plane p: p, start_focal, then per non-reference
// camera 1/lambda and the Rodrigues vector of the decomposition of
// K^-1 (A K + a p^T). False, unknowns partly written, when a camera is not
// finite or its scale is zero.
bool initial_cameras(const self_calib_lm3& problem, const double* p, double start_focal,
                     double* unknowns);

// Metric cameras of a solution (camera r0 at [I | 0], camera r1's
// translation of unit length), into metric (12n). sigma receives the length
// divided by. False when it is zero or not finite.
bool metric_cameras_from_unknowns(std::uint64_t n, const double* cameras, double focal,
                                  std::uint64_t r0, std::uint64_t r1, const double* unknowns,
                                  double* metric, double& sigma);

}  // namespace solvix
