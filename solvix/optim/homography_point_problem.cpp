/*
 * Supplies a sparse Levenberg-Marquardt engine with closed-form callbacks and runs the fit for one
 * correspondence. The callbacks share state through members: compute_sparse_jacobian leaves the
 * derivatives and J^T J behind, j_norm, jtf and jtj_quadratic read them, and update_pinv_jtj_diag
 * turns J^T J plus damping into the inverse that the two pinv methods apply. They must run in that
 * order at a new point, or they work with the values of an earlier one.
 */
#include "solvix/optim/homography_point_problem.h"

#include <cmath>
#include <cstdio>

#include "solvix/math/log.h"
#include "solvix/optim/sparse_lm_optimizer.h"
#include "solvix/optim/sparse_lm_reports.h"

namespace solvix::optim {

homography_point_problem::homography_point_problem(const std::int32_t& level,
                                                   const boost::function<void()>& progress)
    : log_level(level), progress_callback(progress) {
  control.arm(4, 2);
}

void homography_point_problem::compute_cost(const double* x, double* fvec) {
  const double hz = h[6] * x[0] + h[7] * x[1] + h[8];
  const double px = (h[0] * x[0] + h[1] * x[1] + h[2]) / hz;
  const double py = (h[3] * x[0] + h[4] * x[1] + h[5]) / hz;
  fvec[0] = s1 * (x[0] - x1);
  fvec[1] = s2 * (x[1] - y1);
  fvec[2] = s3 * (px - x2);
  fvec[3] = s4 * (py - y2);
}

void homography_point_problem::report_initial_residual(const double* fvec) {
  report_initial_residual_line(log_level, fvec, 4);
}

void homography_point_problem::monitor_progress() { monitor_progress_twice(progress_callback); }

void homography_point_problem::compute_sparse_jacobian(const double* x, const double*) {
  const double hz = h[6] * x[0] + h[7] * x[1] + h[8];
  const double px = (h[0] * x[0] + h[1] * x[1] + h[2]) / hz;
  const double py = (h[3] * x[0] + h[4] * x[1] + h[5]) / hz;
  // Quotient rule: the derivative of px = N / hz is (N' - hz' * px) / hz, so px and py are reused.
  // With H the identity, hz is 1 and the rows become j3 = (s3, 0) and j4 = (0, s4).
  j3[0] = s3 * (h[0] - h[6] * px) / hz;
  j3[1] = s3 * (h[1] - h[7] * px) / hz;
  j4[0] = s4 * (h[3] - h[6] * py) / hz;
  j4[1] = s4 * (h[4] - h[7] * py) / hz;
  // The first two residuals have the constant rows (s1, 0) and (0, s2), which are not stored. They
  // enter as squares on the diagonal here and as plain factors in jtf.
  n11 = j3[0] * j3[0] + j4[0] * j4[0] + s1 * s1;
  n12 = j3[0] * j3[1] + j4[0] * j4[1];
  n21 = n12;
  n22 = j3[1] * j3[1] + j4[1] * j4[1] + s2 * s2;
}

void homography_point_problem::j_norm(double* out) {
  // The diagonal of J^T J holds the squared column lengths of J, so no pass over the rows is
  // needed.
  out[0] = std::sqrt(n11);
  out[1] = std::sqrt(n22);
}

void homography_point_problem::jtf(const double* fvec, double* g) {
  g[0] = s1 * fvec[0] + j3[0] * fvec[2] + j4[0] * fvec[3];
  g[1] = s2 * fvec[1] + j3[1] * fvec[2] + j4[1] * fvec[3];
}

void homography_point_problem::update_pinv_jtj_diag(double* d) {
  const double a = n11 + d[0];
  const double b = n22 + d[1];
  // Inverts the damped 2 x 2 matrix through its determinant. For n11 = 2, n22 = 3, n12 = 1 and d =
  // 0, det is 5 and the inverse is (0.6, -0.2; -0.2, 0.4). n11 and n22 stay undamped, so another d
  // can be tried without a new jacobian.
  const double det = a * b - n12 * n21;
  k11 = b / det;
  k12 = -n12 / det;
  k21 = -n21 / det;
  k22 = a / det;
}

void homography_point_problem::pinv_jtj_x(const double* b, double* out) {
  // Both inputs are read before out is written, so b and out may be the same array.
  const double b0 = b[0];
  const double b1 = b[1];
  out[0] = k11 * b0 + k12 * b1;
  out[1] = k21 * b0 + k22 * b1;
}

double homography_point_problem::pinv_jtj_quadratic(const double* b) const {
  return b[0] * (k11 * b[0] + k12 * b[1]) + b[1] * (k21 * b[0] + k22 * b[1]);
}

void homography_point_problem::update_unknown(const double* x, const double* p, double* out) {
  out[0] = x[0] + p[0];
  out[1] = x[1] + p[1];
}

double homography_point_problem::jtj_quadratic(const double* p) const {
  return n11 * p[0] * p[0] + 2.0 * n12 * p[0] * p[1] + n22 * p[1] * p[1];
}

void homography_point_problem::report_iteration_residual(std::uint64_t iteration,
                                                         double sum_of_squares) {
  report_iteration_residual_line(log_level, iteration, sum_of_squares);
}

void homography_point_problem::report_final_residual(const double* fvec) {
  report_final_residual_line(log_level, fvec, 4);
}

void homography_point_correction(homography_point_problem& problem, double u0, double v0,
                                 double x1, double y1, double x2, double y2, double s1,
                                 double s2, double s3, double s4, const double* h,
                                 std::uint64_t max_iterations) {
  problem.error_flag = false;
  problem.uv[0] = u0;
  problem.uv[1] = v0;
  problem.x1 = x1;
  problem.y1 = y1;
  problem.x2 = x2;
  problem.y2 = y2;
  problem.s1 = s1;
  problem.s2 = s2;
  problem.s3 = s3;
  problem.s4 = s4;
  for (int i = 0; i < 9; ++i) problem.h[i] = h[i];

  sparse_lm_control& control = problem.control;
  sparse_lm_optimizer::optimize(control, problem, problem.uv, problem.f, max_iterations);
  if (!stopped_normally(control.info)) {
    problem.error_flag = true;
    return;
  }
  char text[128];
  std::snprintf(text, sizeof text, "%d iterations, %d function evaluations, %d jacobian evaluations.",
                static_cast<int>(control.iter), static_cast<int>(control.nfev),
                static_cast<int>(control.njev));
  if (problem.log_level < 3) log_printf("%s\n", text);
}

}  // namespace solvix::optim
