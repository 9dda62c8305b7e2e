/*
 * Refines a camera pose by Levenberg-Marquardt over pixel residuals. The entry packs the selected
 * matches into one buffer, hands the problem to the dense engine as a set of callbacks, and turns
 * the final parameters back into a matrix and a translation. The Jacobian and the update must
 * share one rotation convention, since the derivatives are taken with respect to the step that the
 * update applies.
 */
#include "solvix/reconstruction/general/camera_resection_euclidean.h"

#include <algorithm>

#include "solvix/math/matrix3.h"
#include "solvix/math/rodrigues.h"

namespace solvix {

// Residuals are predicted minus observed, two per match. The Jacobian holds derivatives of the
// prediction, so reversing this sign alone would send the steps the wrong way.
void resection_problem::compute_cost(const double* x, double* fvec) {
  double R[9];
  rodrigues(x, R);
  const auto [f, cx, cy, a] = intrinsics;
  const std::uint64_t n = match_count();
  const double* row = data.data();
  for (std::uint64_t i = 0; i < n; ++i, row += 5) {
    const double Xc = R[0] * row[0] + R[1] * row[1] + R[2] * row[2] + x[3];
    const double Yc = R[3] * row[0] + R[4] * row[1] + R[5] * row[2] + x[4];
    const double Zc = R[6] * row[0] + R[7] * row[1] + R[8] * row[2] + x[5];
    fvec[2 * i] = f * Xc / Zc + cx - row[3];
    fvec[2 * i + 1] = f * a * Yc / Zc + cy - row[4];
  }
}

void resection_problem::compute_jacobian(const double* x, const double*, math::block_view j) {
  double R[9];
  rodrigues(x, R);
  const double f = intrinsics.focal, fa = intrinsics.focal * intrinsics.aspect;
  const std::uint64_t n = match_count();
  const double* row = data.data();
  for (std::uint64_t i = 0; i < n; ++i, row += 5) {
    // q is the rotated point before translation. A small left step w moves it by w x q and leaves
    // the translation alone, so the rotation columns use q, not the full camera point. For q = (0,
    // 0, 2), t = (0, 0, 2) and f = 1000, ju[1] is 1000 * 2 / 4 = 500.
    const double q0 = R[0] * row[0] + R[1] * row[1] + R[2] * row[2];
    const double q1 = R[3] * row[0] + R[4] * row[1] + R[5] * row[2];
    const double q2 = R[6] * row[0] + R[7] * row[1] + R[8] * row[2];
    const double Zc = q2 + x[5];
    const double xi = (q0 + x[3]) / Zc, eta = (q1 + x[4]) / Zc;
    double* ju = j.row + 2 * i * j.stride;
    double* jv = ju + j.stride;
    ju[0] = f * (-xi * q1 / Zc);
    ju[1] = f * ((q2 + xi * q0) / Zc);
    ju[2] = f * (-q1 / Zc);
    ju[3] = f / Zc;
    // The zero entries are written too, so the block need not arrive cleared.
    ju[4] = 0.0;
    ju[5] = f * (-xi / Zc);
    jv[0] = fa * (-(q2 + eta * q1) / Zc);
    jv[1] = fa * (eta * q0 / Zc);
    jv[2] = fa * (q0 / Zc);
    jv[3] = 0.0;
    jv[4] = fa / Zc;
    jv[5] = fa * (-eta / Zc);
  }
}

void resection_problem::update_unknown(const double* x, const double* step, double* x_new) {
  double R[9], S[9], N[9];
  rodrigues(x, R);
  rodrigues(step, S);
  // Rotation vectors do not add, so the step is composed as a matrix on the left, in line with the
  // Jacobian; the translation does add.
  mat3_mul(S, R, N, 0.0);
  inverse_rodrigues(N, x_new);
  for (int k = 3; k < 6; ++k) x_new[k] = x[k] + step[k];
}

resection_problem camera_resection_euclidean(std::uint64_t n, const resection_matches& matches,
                                             const std::uint32_t* flags,
                                             const camera_intrinsics& intrinsics,
                                             const double* R0, const double* t0,
                                             std::uint64_t max_iterations,
                                             std::uint32_t log_level,
                                             const boost::function<void()>& progress) {
  resection_problem problem;
  const std::uint64_t m = selected_count(n, flags);
  // Six unknowns need at least six residuals, which is three matches. An early return leaves
  // failed set.
  if (m < 3) return problem;
  // match_count() and residuals() derive the layout from this size: 4 matches give 28 doubles, 20
  // for the rows and the last 8 for residuals. The engine is given a pointer into the buffer, so
  // it must not be resized during the run.
  problem.data.assign(7 * m, 0.0);
  double* row = problem.data.data();
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!is_selected(flags, i)) continue;
    row[0] = matches.X(i);
    row[1] = matches.Y(i);
    row[2] = matches.Z(i);
    row[3] = matches.u(i);
    row[4] = matches.v(i);
    row += 5;
  }
  problem.intrinsics = intrinsics;
  problem.log_level = static_cast<std::int32_t>(log_level);
  problem.progress_callback = progress;

  double x[6];
  inverse_rodrigues(R0, x);
  std::copy(t0, t0 + 3, x + 3);
  optim::dense_lm_optimizer run(2 * m, 6);
  run.optimize(problem, x, problem.residuals(), max_iterations);
  // Moves the finished run into the problem before its stop code is read, and keeps it for the
  // caller on failure too.
  run.swap(problem.optimizer);
  if (!optim::stopped_normally(problem.optimizer.info)) return problem;
  problem.failed = false;
  rodrigues(x, problem.rotation.data());
  std::copy(x + 3, x + 6, problem.translation.begin());
  return problem;
}

}  // namespace solvix
