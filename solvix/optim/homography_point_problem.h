// Correction of one point correspondence under a fixed homography H (first
// image to second): the point (u, v) of the first image that minimises
// s1^2 (u - x1)^2 + s2^2 (v - y1)^2 + s3^2 (px - x2)^2 + s4^2 (py - y2)^2,
// (px, py) being H (u, v) dehomogenised. The four weighted residuals left at
// the optimum measure how well H explains the correspondence.
//
// A sparse Levenberg-Marquardt problem of two unknowns and four residuals,
// every callback written out in closed form so that a run allocates nothing
// and one object serves all correspondences of a caller.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "solvix/optim/sparse_lm_control.h"

namespace solvix::optim {

struct homography_point_problem {
  // True until a run has ended with a stop code of 9 or less.
  bool error_flag = true;
  double uv[2] = {};                 // unknowns: the corrected point (u, v)
  double j3[2] = {};                 // d f3 / d(u, v) at the current point
  double j4[2] = {};                 // d f4 / d(u, v)
  double x1 = 0.0, y1 = 0.0;         // observation in the first image
  double x2 = 0.0, y2 = 0.0;         // observation in the second image
  double s1 = 0.0, s2 = 0.0, s3 = 0.0, s4 = 0.0;  // residual weights
  double f[4] = {};                  // residuals f1 ... f4
  double h[9] = {};                  // H, row-major
  std::int32_t log_level = 0;        // the summary line prints below 3
  boost::function<void()> progress_callback;
  double n11 = 0.0, n12 = 0.0, n21 = 0.0, n22 = 0.0;  // J^T J
  double k11 = 0.0, k12 = 0.0, k21 = 0.0, k22 = 0.0;  // (J^T J + diag d)^-1
  sparse_lm_control control;         // m = 4, n = 2, 14 doubles of work

  homography_point_problem(const std::int32_t& log_level,
                           const boost::function<void()>& progress);

  // Callbacks of the sparse engine.
  void compute_cost(const double* x, double* fvec);
  void report_initial_residual(const double* fvec);
  void monitor_progress();
  void compute_sparse_jacobian(const double* x, const double* fvec);
  void j_norm(double* out);
  void jtf(const double* fvec, double* g);
  void update_pinv_jtj_diag(double* d);
  void pinv_jtj_x(const double* b, double* out);
  bool j_fullrank() const { return true; }
  double pinv_jtj_quadratic(const double* b) const;
  void update_unknown(const double* x, const double* p, double* out);
  double jtj_quadratic(const double* p) const;
  void report_iteration_residual(std::uint64_t iteration, double sum_of_squares);
  void report_final_residual(const double* fvec);
};

// Corrects (x1, y1) <-> (x2, y2) under h starting from (u0, v0): the result
// is in problem.uv, the residuals in problem.f, and
// problem.error_flag is set when the run ended with a stop code above 9.
// max_iterations limits the accepted steps (0: none). Cancellation thrown by
// the progress function passes through.
void homography_point_correction(homography_point_problem& problem, double u0, double v0,
                                 double x1, double y1, double x2, double y2, double s1,
                                 double s2, double s3, double s4, const double* h,
                                 std::uint64_t max_iterations);

}  // namespace solvix::optim
