#include "solvix/twoview/e_matrix_est_5point_ransac.h"

#include <algorithm>
#include <cmath>

namespace solvix {
namespace {

struct normalised {
  double u, v;
};

normalised to_normalised(const camera_intrinsics& k, double x, double y) {
  return {(x - k.cx) / k.focal, (y - k.cy) / (k.focal * k.aspect)};
}

}  // namespace

std::size_t e_matrix_est_5point_sample_solver::solve(std::span<const point_correspondence> rows,
                                                     std::span<matrix3> out) {
  double points[20];
  for (std::size_t i = 0; i < 5; ++i) {
    const normalised p = to_normalised(intrinsics1, rows[i].x1, rows[i].y1);
    const normalised q = to_normalised(intrinsics2, rows[i].x2, rows[i].y2);
    points[2 * i] = p.u;
    points[2 * i + 1] = p.v;
    points[10 + 2 * i] = q.u;
    points[10 + 2 * i + 1] = q.v;
  }
  try {
    solver.solve(points);
  } catch (...) {  // a failed sample costs only its candidates
    return 0;
  }
  const std::size_t count = std::min<std::size_t>(solver.solution_count, out.size());
  for (std::size_t c = 0; c < count; ++c) std::copy_n(solver.candidate(c), 9, out[c].begin());
  return count;
}

double e_matrix_5point_score::score(const matrix3& e, std::uint64_t n,
                                    const correspondence_columns& points,
                                    std::span<std::uint32_t> flags) const {
  const camera_intrinsics& k1 = intrinsics1;
  const camera_intrinsics& k2 = intrinsics2;
  // Reciprocals once per candidate: the loop runs for every correspondence
  // of every candidate of every trial.
  const double inv_fx1 = 1.0 / k1.focal, inv_fy1 = 1.0 / (k1.focal * k1.aspect);
  const double inv_fx2 = 1.0 / k2.focal, inv_fy2 = 1.0 / (k2.focal * k2.aspect);
  const double fy1 = k1.focal * k1.aspect, fy2 = k2.focal * k2.aspect;
  double cost = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double x1 = points.x1[i], y1 = points.y1[i], x2 = points.x2[i], y2 = points.y2[i];
    const double pu = (x1 - k1.cx) * inv_fx1, pv = (y1 - k1.cy) * inv_fy1;
    const double qu = (x2 - k2.cx) * inv_fx2, qv = (y2 - k2.cy) * inv_fy2;

    // m = (E p)₀₁, m' = (Eᵀ q)₀₁, c = qᵀ E p, Ê the upper-left 2x2 of E.
    const double m0 = e[0] * pu + e[1] * pv + e[2];
    const double m1 = e[3] * pu + e[4] * pv + e[5];
    const double m2 = e[6] * pu + e[7] * pv + e[8];
    const double n0 = e[0] * qu + e[3] * qv + e[6];
    const double n1 = e[1] * qu + e[4] * qv + e[7];
    const double c = qu * m0 + qv * m1 + m2;
    const double en0 = e[0] * n0 + e[1] * n1, en1 = e[3] * n0 + e[4] * n1;  // Ê m'
    const double em0 = e[0] * m0 + e[3] * m1, em1 = e[1] * m0 + e[4] * m1;  // Êᵀ m
    const double a = m0 * en0 + m1 * en1;
    const double b = 0.5 * (m0 * m0 + m1 * m1 + n0 * n0 + n1 * n1);
    const double d = std::sqrt(b * b - a * c);
    const double l = c / (b + d);

    // Second step from the first correction.
    const double mm0 = m0 - l * en0, mm1 = m1 - l * en1;
    const double nn0 = n0 - l * em0, nn1 = n1 - l * em1;
    const double l2 = l * 2.0 * d / (mm0 * mm0 + mm1 * mm1 + nn0 * nn0 + nn1 * nn1);

    // Pixel offsets of the corrected points from the observed ones.
    const double dx1 = k1.focal * l2 * nn0, dy1 = fy1 * l2 * nn1;
    const double dx2 = k2.focal * l2 * mm0, dy2 = fy2 * l2 * mm1;
    cost += msac_cost(dx1 * dx1 + dy1 * dy1, dx2 * dx2 + dy2 * dy2, squared_threshold, flags[i]);
  }
  return cost;
}

e_matrix_est_5point_ransac::e_matrix_est_5point_ransac(
    std::uint64_t n, const correspondence_columns& points, const camera_intrinsics& intrinsics1,
    const camera_intrinsics& intrinsics2, double threshold, std::uint64_t max_trials,
    double confidence, std::mt19937& rng) {
  sample_solver_.intrinsics1 = intrinsics1;
  sample_solver_.intrinsics2 = intrinsics2;
  if (n < 6) return;
  sample_solver_.solver.allocate();
  const e_matrix_5point_score parameters{intrinsics1, intrinsics2, threshold * threshold};
  result_ = ransac_estimate(n, points, 5, 10, sample_solver_, parameters, max_trials, confidence,
                            rng);
  if (result_.status == ransac_status::success) e_ = result_.model;
}

}  // namespace solvix
