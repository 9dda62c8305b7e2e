/*
 * Supplies the residuals and analytic derivatives of one point's reprojection error and drives the
 * dense optimizer over them. refine_point_nview packs the views into flat arrays, hands the
 * problem itself to the engine, and returns that same problem with the refined point, the
 * residuals and the finished run. Both callbacks index the packed arrays without bounds checks, so
 * observations and cameras must be filled before optimize starts.
 */
#include "solvix/reconstruction/nonkeyframe/point_refinement.h"

#include <algorithm>
#include <cstdio>

#include "solvix/math/log.h"

namespace solvix {

void point_refinement_problem::compute_cost(const double* X, double* fvec) {
  const std::size_t n = observations.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    // Each view takes 12 doubles, so view 2 starts at entry 24 and its q at entry 33.
    const double* M = &cameras[12 * i];
    const double* q = M + 9;
    const double u = M[0] * X[0] + M[1] * X[1] + M[2] * X[2] + q[0];
    const double v = M[3] * X[0] + M[4] * X[1] + M[5] * X[2] + q[1];
    const double w = M[6] * X[0] + M[7] * X[1] + M[8] * X[2] + q[2];
    fvec[2 * i] = u / w - observations[2 * i];
    fvec[2 * i + 1] = v / w - observations[2 * i + 1];
  }
}

void point_refinement_problem::compute_jacobian(const double* X, const double*,
                                                math::block_view j) {
  const std::size_t n = observations.size() / 2;
  for (std::size_t i = 0; i < n; ++i) {
    const double* M = &cameras[12 * i];
    const double* q = M + 9;
    const double u = M[0] * X[0] + M[1] * X[1] + M[2] * X[2] + q[0];
    const double v = M[3] * X[0] + M[4] * X[1] + M[5] * X[2] + q[1];
    const double w = M[6] * X[0] + M[7] * X[1] + M[8] * X[2] + q[2];
    // Two rows per view, x then y, in the order compute_cost fills fvec: view 3 owns rows 6 and 7.
    double* r0 = j.row + 2 * i * j.stride;
    double* r1 = r0 + j.stride;
    for (int c = 0; c < 3; ++c) {
      // Quotient rule with one division by w factored out. For M[c] = 3, M[6 + c] = 1, u = 4 and w
      // = 2 it gives (3 - 2) / 2 = 0.5.
      r0[c] = (M[c] - M[6 + c] * u / w) / w;
      r1[c] = (M[3 + c] - M[6 + c] * v / w) / w;
    }
  }
}

point_refinement_problem refine_point_nview(std::size_t n, double x, double y, double z,
                                            const double* observations,
                                            const double* const* blocks,
                                            const double* const* vectors,
                                            std::uint64_t max_iterations, std::uint32_t log_level,
                                            const boost::function<void()>& progress) {
  point_refinement_problem p;
  p.progress_callback = progress;
  p.log_level = static_cast<std::int32_t>(log_level);
  // One view gives two equations for three unknowns. The early return leaves point at zero rather
  // than at (x, y, z), so test failed before reading it.
  if (n < 2) return p;
  p.point[0] = x;
  p.point[1] = y;
  p.point[2] = z;
  p.observations.assign(observations, observations + 2 * n);
  p.residuals.assign(2 * n, 0.0);
  p.cameras.resize(12 * n);
  for (std::size_t i = 0; i < n; ++i) {
    std::copy(blocks[i], blocks[i] + 9, p.cameras.begin() + 12 * i);
    std::copy(vectors[i], vectors[i] + 3, p.cameras.begin() + 12 * i + 9);
  }
  optim::dense_lm_optimizer engine(2 * n, 3);
  engine.optimize(p, p.point, p.residuals.data(), max_iterations);
  // The engine is local, so its finished state is swapped into the problem, where the counts and
  // the stop code are read below.
  engine.swap(p.optimizer);
  char text[128];
  std::snprintf(text, sizeof text, "%d iterations, %d function evaluations, %d jacobian evaluations.",
                static_cast<int>(p.optimizer.iter), static_cast<int>(p.optimizer.nfev),
                static_cast<int>(p.optimizer.njev));
  if (p.log_level < 3) log_printf("%s\n", text);
  p.failed = !optim::stopped_normally(p.optimizer.info);
  return p;
}

}  // namespace solvix
