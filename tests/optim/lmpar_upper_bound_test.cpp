// The two LM-parameter searches bound their parameter from above
// differently, and each keeps its own rule: the dense kernel divides the
// scaled gradient by diag, the sparse engine multiplies it. One unknown
// with R = 1e-3, Q^T f = 1, diag 2 and radius 1 shows which rule ran,
// since the search starts from a parameter larger than both bounds.
#include <boost/function.hpp>
#include <gtest/gtest.h>

#include <vector>

#include "solvix/optim/dense_lm_kernels.h"
#include "solvix/optim/sparse_lm_optimizer.h"

namespace {

constexpr double rho = 1e-3, qtf = 1.0, scale = 2.0, radius = 1.0;

TEST(LmparUpperBound, DenseDividesByDiag) {
  std::vector<double> r{rho};
  std::vector<std::size_t> ipvt{0};
  const double diag[1] = {scale}, qtb[1] = {qtf};
  double par = 1e300, x[1], sdiag[1], w1[1], w2[1];
  solvix::optim::lmpar(1, r.data(), ipvt.data(), diag, qtb, radius, par, x, sdiag, w1, w2);
  // The first trial, at the bound rho qtf / (diag radius), already lands
  // within 10 % of the radius.
  EXPECT_DOUBLE_EQ(par, rho * qtf / (scale * radius));
  EXPECT_NEAR(scale * x[0], radius, 0.1 * radius);
}

// J = [rho], f = [qtf]: J^T J = rho^2, g = rho qtf.
struct one_unknown {
  bool error_flag = false;
  boost::function<void()> progress_callback = [] {};
  double damping = 0.0;
  std::vector<double> dampings;

  void compute_cost(const double*, double*) {}
  void report_initial_residual(const double*) {}
  void monitor_progress() {}
  void compute_sparse_jacobian(const double*, const double*) {}
  void j_norm(double* out) { out[0] = rho; }
  void jtf(const double*, double* g) { g[0] = rho * qtf; }
  void update_pinv_jtj_diag(double* d) {
    damping = d[0];
    dampings.push_back(d[0]);
  }
  void pinv_jtj_x(const double* b, double* out) { out[0] = b[0] / (rho * rho + damping); }
  bool j_fullrank() { return true; }
  double pinv_jtj_quadratic(const double* b) { return b[0] * b[0] / (rho * rho + damping); }
  void update_unknown(const double* x, const double* p, double* out) { out[0] = x[0] + p[0]; }
  double jtj_quadratic(const double* p) { return rho * rho * p[0] * p[0]; }
  void report_iteration_residual(std::uint64_t, double) {}
  void report_final_residual(const double*) {}
};

TEST(LmparUpperBound, SparseMultipliesByDiag) {
  one_unknown problem;
  solvix::optim::sparse_lm_control control;
  control.arm(1, 1);
  const double diag[1] = {scale}, g[1] = {rho * qtf};
  double par = 1e300, out[1];
  const solvix::optim::lm_stop code =
      solvix::optim::sparse_lm_optimizer::lmpar(control, problem, diag, g, radius, par, out);
  EXPECT_EQ(code, solvix::optim::lm_stop::none);
  // The Gauss-Newton solve, then the first trial at the bound
  // diag rho qtf / radius, given to the problem as par diag^2.
  ASSERT_GE(problem.dampings.size(), 2u);
  EXPECT_EQ(problem.dampings[0], 0.0);
  EXPECT_DOUBLE_EQ(problem.dampings[1] / (scale * scale), scale * rho * qtf / radius);
  EXPECT_NEAR(scale * out[0], radius, 0.1 * radius);
}

}  // namespace
