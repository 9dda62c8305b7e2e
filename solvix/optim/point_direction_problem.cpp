/*
 * Refines a single two-parameter point by handing this object to the dense optimizer as its cost,
 * Jacobian and update rule. The caller sizes and fills the observation, matrix and intrinsics
 * vectors before solve, which takes the problem size from observations alone. The result is
 * written back to x and y, and the finished run stays in optimizer for its counts and stop code.
 */
#include "solvix/optim/point_direction_problem.h"

#include <cstdio>

#include "solvix/math/log.h"

namespace solvix::optim {

point_direction_problem::point_direction_problem(std::int32_t level,
                                                 const boost::function<void()>& progress)
    : log_level(level), progress_callback(progress) {}

// An observation takes two residuals and nine matrix entries, so n = 3 gives 6 and 27. Changing
// observations without the others would break the indexing in compute_cost.
void point_direction_problem::resize(std::size_t n) {
  observations.resize(n);
  residuals.resize(2 * n);
  matrices.resize(9 * n);
  intrinsics.resize(n);
}

namespace {

struct ray {
  double X, Y, Z;
};

// The camera-frame ray h (x, y, 1) of the point (x, y).
ray ray_of(const double* h, const double* xy) {
  return {h[0] * xy[0] + h[1] * xy[1] + h[2], h[3] * xy[0] + h[4] * xy[1] + h[5],
          h[6] * xy[0] + h[7] * xy[1] + h[8]};
}

}  // namespace

void point_direction_problem::compute_cost(const double* xy, double* fvec) {
  const std::size_t n = observations.size();
  for (std::size_t i = 0; i < n; ++i) {
    const view_intrinsics& k = intrinsics[i];
    const auto [X, Y, Z] = ray_of(&matrices[9 * i], xy);
    fvec[2 * i] = k.focal * (X / Z) + k.cx - observations[i].first;
    fvec[2 * i + 1] = k.focal * k.aspect * (Y / Z) + k.cy - observations[i].second;
  }
}

void point_direction_problem::compute_jacobian(const double* xy, const double*,
                                               math::block_view j) {
  const std::size_t n = observations.size();
  for (std::size_t i = 0; i < n; ++i) {
    const double* h = &matrices[9 * i];
    const view_intrinsics& k = intrinsics[i];
    const auto [X, Y, Z] = ray_of(h, xy);
    const double u = X / Z;
    const double v = Y / Z;
    const double fa = k.focal * k.aspect;
    // Observation i owns rows 2i and 2i + 1, and rows lie j.stride apart, which need not equal the
    // two columns filled here.
    double* r0 = j.row + 2 * i * j.stride;
    double* r1 = r0 + j.stride;
    // Quotient rule on X / Z. For focal 100, an identity matrix except h[6] = 0.5, and the point
    // (2, 0), Z = 2 and u = 1, so the entry is 100 (1 - 0.5) / 2 = 25.
    r0[0] = k.focal * (h[0] - h[6] * u) / Z;
    r0[1] = k.focal * (h[1] - h[7] * u) / Z;
    r1[0] = fa * (h[3] - h[6] * v) / Z;
    r1[1] = fa * (h[4] - h[7] * v) / Z;
  }
}

void point_direction_problem::update_unknown(const double* xy, const double* step,
                                             double* xy_new) {
  xy_new[0] = xy[0] + step[0];
  xy_new[1] = xy[1] + step[1];
}

void point_direction_problem::solve(double x0, double y0, std::size_t max_iterations) {
  error_flag = false;
  // The start is stored before the size check, so a refused solve leaves x and y at the start
  // values.
  x = x0;
  y = y0;
  const std::size_t n = observations.size();
  if (n < 2) {
    error_flag = true;
    return;
  }
  double xy[2] = {x, y};
  dense_lm_optimizer run(2 * n, 2);
  run.optimize(*this, xy, residuals.data(), max_iterations);
  // The swap has to precede the report, which reads its counts from the member.
  run.swap(optimizer);
  x = xy[0];
  y = xy[1];

  char text[128];
  std::snprintf(text, sizeof text,
                "%d iterations, %d function evaluations, %d jacobian evaluations.",
                static_cast<int>(optimizer.iter), static_cast<int>(optimizer.nfev),
                static_cast<int>(optimizer.njev));
  if (log_level < 3) log_printf("%s\n", text);
  // An abnormal stop sets the flag but keeps the refined x and y already stored.
  if (!stopped_normally(optimizer.info)) error_flag = true;
}

}  // namespace solvix::optim
