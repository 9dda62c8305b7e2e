// Dense oracles for the sparse bundle adjusters' tests: the Jacobian by
// central differences of the cost through the adjuster's own step, J^T J
// as the adjuster holds it (read back by polarisation of jtj_quadratic),
// and a pseudo-inverse solve in the unknowns' own scales.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include <Eigen/Dense>

#include "tests/support/jacobian_check.h"
#include "tests/support/sba_test_peer.h"

namespace solvix::optim {

// The adjuster's cost over its compact unknowns, differenced through its
// own step. Evaluating moves the adjuster's cameras: evaluate the cost at x
// again before reading them.
template <class Model>
vistrel::support::central_differences adjuster_differences(sparse_bundle_adjuster5<Model>& a) {
  return vistrel::support::central_differences(
      a.residual_count(), [&a](const double* x, double* f) { peer_of(a).compute_cost(x, f); },
      [&a](const double* x, const double* dx, double* out) {
        peer_of(a).update_unknown(x, dx, out);
      });
}

// The dense J at x (compact unknowns); leaves the cost evaluated at x in f.
template <class Model>
Eigen::MatrixXd dense_jacobian(sparse_bundle_adjuster5<Model>& a, const std::vector<double>& x,
                               std::vector<double>& f) {
  const std::size_t n = a.unknown_count(), m = a.residual_count();
  Eigen::MatrixXd J(m, n);
  const vistrel::support::central_differences differences = adjuster_differences(a);
  for (std::size_t j = 0; j < n; ++j) {
    const std::vector<double> column =
        differences.column(x, j, 1e-6 * std::max(1.0, std::fabs(x[j])));
    for (std::size_t i = 0; i < m; ++i) J(i, j) = column[i];
  }
  peer_of(a).compute_cost(x.data(), f.data());
  return J;
}

// J^T J of the last Jacobian. Unit-scaled pairs keep the cancellation at
// the rounding of the result.
template <class Model>
Eigen::MatrixXd stored_normal_matrix(sparse_bundle_adjuster5<Model>& a) {
  const std::size_t n = a.unknown_count();
  Eigen::MatrixXd H(n, n);
  std::vector<double> v(n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = 1.0;
    H(i, i) = peer_of(a).jtj_quadratic(v.data());
    v[i] = 0.0;
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = i + 1; j < n; ++j) {
      const double s = H(i, i) > 0.0 ? 1.0 / std::sqrt(H(i, i)) : 1.0;
      const double t = H(j, j) > 0.0 ? 1.0 / std::sqrt(H(j, j)) : 1.0;
      v[i] = s;
      v[j] = t;
      const double q = peer_of(a).jtj_quadratic(v.data());
      H(i, j) = H(j, i) = (q - s * s * H(i, i) - t * t * H(j, j)) / (2.0 * s * t);
      v[i] = v[j] = 0.0;
    }
  return H;
}

// A^+ b, singular values below `threshold` of the largest treated as zero.
inline Eigen::VectorXd pseudo_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b,
                                    double threshold = 1e-10) {
  Eigen::JacobiSVD<Eigen::MatrixXd> svd(A, Eigen::ComputeFullU | Eigen::ComputeFullV);
  svd.setThreshold(threshold);
  return svd.solve(b);
}

// The same taken on D A D with D = diag(A)^-1/2 (A's diagonal positive):
// the unknowns' scales differ by orders of magnitude, which an unscaled
// threshold would read as rank.
inline Eigen::VectorXd scaled_pseudo_solve(const Eigen::MatrixXd& A, const Eigen::VectorXd& b,
                                           double threshold = 1e-10) {
  const Eigen::VectorXd d = A.diagonal().cwiseSqrt().cwiseInverse();
  return d.asDiagonal() * pseudo_solve(d.asDiagonal() * A * d.asDiagonal(), d.asDiagonal() * b, threshold);
}

}  // namespace solvix::optim
