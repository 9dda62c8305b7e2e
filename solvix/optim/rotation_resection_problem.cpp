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

}  // namespace

rotation_resection_problem::rotation_resection_problem(std::size_t observations,
                                                       const camera_intrinsics& camera,
                                                       double threshold,
                                                       const boost::function<void()>& progress,
                                                       std::int32_t level)
    : intrinsics(camera),
      huber_threshold(threshold),
      data(7 * observations, 0.0),
      progress_callback(progress),
      log_level(level) {}

void rotation_resection_problem::compute_cost(const double* x, double* fvec) {
  double R[9];
  rodrigues(x, R);
  const std::size_t n = observation_count();
  const double* d = directions();
  const double* obs = observations();
  const auto [f, cx, cy, a] = intrinsics;
  for (std::size_t i = 0; i < n; ++i) {
    const projected p = project(R, d + 3 * i);
    double ex = f * p.u + cx - obs[2 * i];
    double ey = f * a * p.v + cy - obs[2 * i + 1];
    huber_weight_pair(huber_threshold, ex, ey, nullptr);
    fvec[2 * i] = ex;
    fvec[2 * i + 1] = ey;
  }
}

void rotation_resection_problem::compute_jacobian(const double* x, const double*,
                                                  math::block_view j) {
  double R[9];
  rodrigues(x, R);
  const std::size_t n = observation_count();
  const double* d = directions();
  const double* obs = observations();
  const auto [f, cx, cy, a] = intrinsics;
  for (std::size_t i = 0; i < n; ++i) {
    const projected p = project(R, d + 3 * i);
    const double ex = f * p.u + cx - obs[2 * i];
    const double ey = f * a * p.v + cy - obs[2 * i + 1];
    jacobian_rows(huber_threshold, f, a, p, ex, ey, false, j.row + 2 * i * j.stride,
                  j.row + (2 * i + 1) * j.stride);
  }
}

void rotation_resection_problem::update_unknown(const double* x, const double* step,
                                                double* x_new) {
  compose_rotation(x, step, x_new);
}

void rotation_resection_problem::solve(const double* start_rotation,
                                       std::size_t max_iterations) {
  double x[3];
  inverse_rodrigues(start_rotation, x);
  dense_lm_optimizer run(2 * observation_count(), 3);
  run.optimize(*this, x, residuals(), max_iterations);
  run.swap(optimizer);
  rodrigues(x, R);
  // Too few observations (or any other refusal) must not read as success.
  error_flag = !stopped_normally(optimizer.info);
}

rotation_focal_resection_problem::rotation_focal_resection_problem(
    std::size_t observations, double pixel_aspect, double threshold,
    const boost::function<void()>& progress, std::int32_t level)
    : aspect(pixel_aspect),
      huber_threshold(threshold),
      data(7 * observations, 0.0),
      progress_callback(progress),
      log_level(level) {}

void rotation_focal_resection_problem::compute_cost(const double* x, double* fvec) {
  double R[9];
  rodrigues(x, R);
  const std::size_t n = observation_count();
  const double* d = directions();
  const double* obs = observations();
  const double f = x[3];
  for (std::size_t i = 0; i < n; ++i) {
    const projected p = project(R, d + 3 * i);
    double ex = f * p.u - obs[2 * i];
    double ey = aspect * f * p.v - obs[2 * i + 1];
    huber_weight_pair(huber_threshold, ex, ey, nullptr);
    fvec[2 * i] = ex;
    fvec[2 * i + 1] = ey;
  }
}

void rotation_focal_resection_problem::compute_jacobian(const double* x, const double*,
                                                        math::block_view j) {
  double R[9];
  rodrigues(x, R);
  const std::size_t n = observation_count();
  const double* d = directions();
  const double* obs = observations();
  const double f = x[3];
  for (std::size_t i = 0; i < n; ++i) {
    const projected p = project(R, d + 3 * i);
    const double ex = f * p.u - obs[2 * i];
    const double ey = aspect * f * p.v - obs[2 * i + 1];
    jacobian_rows(huber_threshold, f, aspect, p, ex, ey, true, j.row + 2 * i * j.stride,
                  j.row + (2 * i + 1) * j.stride);
  }
}

void rotation_focal_resection_problem::update_unknown(const double* x, const double* step,
                                                      double* x_new) {
  compose_rotation(x, step, x_new);
  x_new[3] = x[3] + step[3];
}

void rotation_focal_resection_problem::solve(const double* start_rotation, double start_focal,
                                             std::size_t max_iterations) {
  double x[4];
  inverse_rodrigues(start_rotation, x);
  x[3] = start_focal;
  dense_lm_optimizer run(2 * observation_count(), 4);
  run.optimize(*this, x, residuals(), max_iterations);
  run.swap(optimizer);
  rodrigues(x, R);
  focal = x[3];
  // Too few observations (or any other refusal) must not read as success.
  error_flag = !stopped_normally(optimizer.info);
}

}  // namespace solvix::optim
