/*
 * Refines a projective camera against pixel matches by least squares over eleven parameters, and
 * converts a pixel camera to the normalised form the refinement works in. The selected matches and
 * their residuals share one buffer inside the problem object, which the optimizer calls back for
 * the cost. Intrinsics are applied inside the cost, so the camera stays normalised while the
 * errors are in pixels. A start given in pixel form has to go through the normalisation first.
 */
#include "solvix/reconstruction/general/projective_camera_refinement.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "solvix/optim/robust_loss.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

namespace {

// The result has length one for any pair of angles, so the optimizer can change them freely
// without a constraint on scale.
void unit_vector(double elevation, double azimuth, double* t) {
  t[0] = std::cos(azimuth) * std::cos(elevation);
  t[1] = std::sin(azimuth) * std::cos(elevation);
  t[2] = std::sin(elevation);
}

}  // namespace

void projective_camera_problem::compute_cost(const double* x, double* fvec) {
  double t[3];
  unit_vector(x[9], x[10], t);
  // The binding goes by position, so these names must follow the field order of the intrinsics
  // struct.
  const auto [f, cx, cy, a] = intrinsics;
  const std::uint64_t n = match_count();
  const double* row = data.data();
  for (std::uint64_t i = 0; i < n; ++i, row += 5) {
    const double X = row[2], Y = row[3], Z = row[4];
    const double w = x[6] * X + x[7] * Y + x[8] * Z + t[2];
    double ex = f * (x[0] * X + x[1] * Y + x[2] * Z + t[0]) / w + cx - row[0];
    double ey = f * a * (x[3] * X + x[4] * Y + x[5] * Z + t[1]) / w + cy - row[1];
    // Both components of a match go through the loss together, before they are stored, so that
    // fvec receives the pair as the loss leaves it.
    optim::huber_weight_pair(squared_sigma, ex, ey, nullptr);
    fvec[2 * i] = ex;
    fvec[2 * i + 1] = ey;
  }
}

projective_camera_problem refine_projective_camera(
    std::uint64_t n, const resection_matches& matches, const std::uint32_t* flags,
    const camera_intrinsics& intrinsics, const double* block, const double* vector,
    double squared_sigma, std::uint64_t max_iterations, const boost::function<void()>& progress,
    std::uint32_t log_level) {
  projective_camera_problem problem;
  const std::uint64_t m = selected_count(n, flags);
  // Sized once, so the residual pointer handed to the optimizer stays valid. With 10 selected
  // matches the buffer holds 70 values and the residuals start at 50.
  problem.data.assign(7 * m, 0.0);
  double* row = problem.data.data();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!is_selected(flags, i)) continue;
    row[0] = matches.u(i);
    row[1] = matches.v(i);
    row[2] = matches.X(i);
    row[3] = matches.Y(i);
    row[4] = matches.Z(i);
    row += 5;
  }
  problem.intrinsics = intrinsics;
  std::copy(block, block + 9, problem.block.begin());
  std::copy(vector, vector + 3, problem.vector.begin());
  problem.squared_sigma = squared_sigma;
  problem.progress_callback = progress;
  problem.log_level = static_cast<std::int32_t>(log_level);

  const double r = std::sqrt(vector[0] * vector[0] + vector[1] * vector[1] + vector[2] * vector[2]);
  // The negated test catches a NaN length as well as zero; dividing by either would spoil every
  // parameter.
  if (!(r > 0.0) || !std::isfinite(r) || !all_finite(block, 9)) {
    problem.failed = true;
    return problem;
  }
  double x[11];
  // Block and vector are divided by the same length, which cancels in the projection. A vector (0,
  // 0, 2) gives r = 2, a halved block and an elevation of pi / 2.
  for (int j = 0; j < 9; ++j) x[j] = block[j] / r;
  const double sine = vector[2] / r;
  // Near the poles the azimuth has no effect, so it is set to zero. A sine rounded slightly past 1
  // also lands here and never reaches asin.
  if (1.0 - sine * sine < 1e-12) {
    x[9] = sine >= 0.0 ? std::numbers::pi / 2 : -std::numbers::pi / 2;
    x[10] = 0.0;
  } else {
    x[9] = std::asin(sine);
    x[10] = std::atan2(vector[1], vector[0]);
  }

  optim::dense_lm_optimizer run(2 * m, 11);
  run.optimize(problem, x, problem.residuals(), max_iterations);
  run.swap(problem.optimizer);

  double t[3];
  unit_vector(x[9], x[10], t);
  // Checked before the copies, so a failed run keeps the starting camera in the result.
  if (!all_finite(x, 11) || !all_finite(t, 3)) {
    problem.failed = true;
    return problem;
  }
  std::copy(x, x + 9, problem.block.begin());
  std::copy(t, t + 3, problem.vector.begin());
  return problem;
}

// Subtracts the principal point's share of the third row, then divides by the focal lengths, which
// must not be zero. With fx 1000 and cx 320, a first row (1000, 0, 320) over a third row (0, 0, 1)
// becomes (1, 0, 0). The third row is unchanged.
void normalise_projective_camera(const camera_intrinsics& k, const double* block,
                                 const double* vector, double* normalised_block,
                                 double* normalised_vector) {
  const double fx = k.focal, fy = k.focal * k.aspect;
  for (int c = 0; c < 3; ++c) {
    normalised_block[c] = (block[c] - k.cx * block[6 + c]) / fx;
    normalised_block[3 + c] = (block[3 + c] - k.cy * block[6 + c]) / fy;
    normalised_block[6 + c] = block[6 + c];
  }
  normalised_vector[0] = (vector[0] - k.cx * vector[2]) / fx;
  normalised_vector[1] = (vector[1] - k.cy * vector[2]) / fy;
  normalised_vector[2] = vector[2];
}

}  // namespace solvix
