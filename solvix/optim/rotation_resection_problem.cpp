#include "solvix/optim/rotation_resection_problem.h"

#include <cmath>

#include "solvix/math/matrix3.h"
#include "solvix/math/rodrigues.h"

namespace solvix::optim {

namespace {

// Camera-frame coordinates of direction d under the rotation vector r.
struct projected {
  double u, v;  // X/Z, Y/Z
};

projected project(const double* R, const double* d) {
  const double X = R[0] * d[0] + R[1] * d[1] + R[2] * d[2];
  const double Y = R[3] * d[0] + R[4] * d[1] + R[5] * d[2];
  const double Z = R[6] * d[0] + R[7] * d[1] + R[8] * d[2];
  return {X / Z, Y / Z};
}

// Writes rows (2i, 2i+1) of the Jacobian: the derivative of the pixel
// (f u, f a v) under a left rotation step, then the focal column when
// `with_focal`, each multiplied by the Huber derivative at e.
void jacobian_rows(double tau, double f, double a, projected p, double ex, double ey,
                   bool with_focal, double* row0, double* row1) {
  const double u = p.u, v = p.v;
  double jx[4] = {-f * u * v, f * (1.0 + u * u), -f * v, u};
  double jy[4] = {-f * a * (1.0 + v * v), f * a * u * v, f * a * u, a * v};
  double m[4];
  huber_weight_pair(tau, ex, ey, m);
  const int cols = with_focal ? 4 : 3;
  for (int c = 0; c < cols; ++c) {
    row0[c] = m[0] * jx[c] + m[1] * jy[c];
    row1[c] = m[2] * jx[c] + m[3] * jy[c];
  }
}

// x_new = inverse_rodrigues(R(step) R(x)) over the first three unknowns.
void compose_rotation(const double* x, const double* step, double* x_new) {
  double R[9], S[9], N[9];
  rodrigues(x, R);
  rodrigues(step, S);
  mat3_mul(S, R, N, 0.0);
  inverse_rodrigues(N, x_new);
}

// The pixel error of observation `o`: against the pixel as observed, or
// for the focal variant against the observation relative to the principal
// point.
template <bool FreeFocal>
void residual_pair(double f, const camera_intrinsics& k, projected p, const double* o,
                   double& ex, double& ey) {
  if constexpr (FreeFocal) {
    ex = f * p.u - o[0];
    ey = k.aspect * f * p.v - o[1];
  } else {
    ex = f * p.u + k.cx - o[0];
    ey = f * k.aspect * p.v + k.cy - o[1];
  }
}

// Calls visit(i, f, p, ex, ey) for every observation i at the unknowns x:
// the focal f, the projection p of its direction and its unweighted error.
template <bool FreeFocal, class Problem, class Visit>
void for_each_error(Problem& problem, const double* x, Visit visit) {
  double R[9];
  rodrigues(x, R);
  const std::size_t n = problem.observation_count();
  const double* d = problem.directions();
  const double* obs = problem.observations();
  const double f = FreeFocal ? x[3] : problem.intrinsics.focal;
  for (std::size_t i = 0; i < n; ++i) {
    const projected p = project(R, d + 3 * i);
    double ex, ey;
    residual_pair<FreeFocal>(f, problem.intrinsics, p, obs + 2 * i, ex, ey);
    visit(i, f, p, ex, ey);
  }
}

}  // namespace

template <bool FreeFocal>
basic_rotation_resection_problem<FreeFocal>::basic_rotation_resection_problem(
    std::size_t observations, const camera_intrinsics& camera, double threshold,
    const boost::function<void()>& progress, std::int32_t level)
  requires(!FreeFocal)
    : intrinsics(camera),
      huber_threshold(threshold),
      data(7 * observations, 0.0),
      progress_callback(progress),
      log_level(level) {}

template <bool FreeFocal>
basic_rotation_resection_problem<FreeFocal>::basic_rotation_resection_problem(
    std::size_t observations, double pixel_aspect, double threshold,
    const boost::function<void()>& progress, std::int32_t level)
  requires(FreeFocal)
    : intrinsics{0.0, 0.0, 0.0, pixel_aspect},
      huber_threshold(threshold),
      data(7 * observations, 0.0),
      progress_callback(progress),
      log_level(level) {}

template <bool FreeFocal>
void basic_rotation_resection_problem<FreeFocal>::compute_cost(const double* x, double* fvec) {
  for_each_error<FreeFocal>(*this, x, [&](std::size_t i, double, projected, double ex, double ey) {
    huber_weight_pair(huber_threshold, ex, ey, nullptr);
    fvec[2 * i] = ex;
    fvec[2 * i + 1] = ey;
  });
}

template <bool FreeFocal>
void basic_rotation_resection_problem<FreeFocal>::compute_jacobian(const double* x, const double*,
                                                                   math::block_view j) {
  for_each_error<FreeFocal>(*this, x, [&](std::size_t i, double f, projected p, double ex, double ey) {
    jacobian_rows(huber_threshold, f, intrinsics.aspect, p, ex, ey, FreeFocal,
                  j.row + 2 * i * j.stride, j.row + (2 * i + 1) * j.stride);
  });
}

template <bool FreeFocal>
void basic_rotation_resection_problem<FreeFocal>::update_unknown(const double* x,
                                                                 const double* step,
                                                                 double* x_new) {
  compose_rotation(x, step, x_new);
  if constexpr (FreeFocal) x_new[3] = x[3] + step[3];
}

template <bool FreeFocal>
void basic_rotation_resection_problem<FreeFocal>::solve(const double* start_rotation,
                                                        std::size_t max_iterations)
  requires(!FreeFocal)
{
  double x[unknowns];
  inverse_rodrigues(start_rotation, x);
  run(x, max_iterations);
}

template <bool FreeFocal>
void basic_rotation_resection_problem<FreeFocal>::solve(const double* start_rotation,
                                                        double start_focal,
                                                        std::size_t max_iterations)
  requires(FreeFocal)
{
  double x[unknowns];
  inverse_rodrigues(start_rotation, x);
  x[3] = start_focal;
  run(x, max_iterations);
  intrinsics.focal = x[3];
}

template <bool FreeFocal>
void basic_rotation_resection_problem<FreeFocal>::run(double* x, std::size_t max_iterations) {
  dense_lm_optimizer engine(2 * observation_count(), unknowns);
  engine.optimize(*this, x, residuals(), max_iterations);
  engine.swap(optimizer);
  rodrigues(x, R);
  // Too few observations (or any other refusal) must not read as success.
  error_flag = !stopped_normally(optimizer.info);
}

template struct basic_rotation_resection_problem<false>;
template struct basic_rotation_resection_problem<true>;

}  // namespace solvix::optim
