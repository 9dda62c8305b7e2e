#include "solvix/twoview/e_matrix_est_5point_ransac.h"

#include <algorithm>
#include <cmath>
#include <exception>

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
  } catch (const std::exception&) {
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
  double cost = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double x1 = points.x1[i], y1 = points.y1[i], x2 = points.x2[i], y2 = points.y2[i];
    const normalised p = to_normalised(k1, x1, y1);
    const normalised q = to_normalised(k2, x2, y2);

    // m = (E p)₀₁, m' = (Eᵀ q)₀₁, c = qᵀ E p, Ê the upper-left 2x2 of E.
    const double ep2 = e[6] * p.u + e[7] * p.v + e[8];
    const double m0 = e[0] * p.u + e[1] * p.v + e[2];
    const double m1 = e[3] * p.u + e[4] * p.v + e[5];
    const double n0 = e[0] * q.u + e[3] * q.v + e[6];
    const double n1 = e[1] * q.u + e[4] * q.v + e[7];
    const double c = q.u * m0 + q.v * m1 + ep2;
    const double a = m0 * (e[0] * n0 + e[1] * n1) + m1 * (e[3] * n0 + e[4] * n1);
    const double b = 0.5 * (m0 * m0 + m1 * m1 + n0 * n0 + n1 * n1);
    const double d = std::sqrt(b * b - a * c);
    const double l = c / (b + d);

    // Second step from the first correction.
    const double mm0 = m0 - l * (e[0] * n0 + e[1] * n1);
    const double mm1 = m1 - l * (e[3] * n0 + e[4] * n1);
    const double nn0 = n0 - l * (e[0] * m0 + e[3] * m1);
    const double nn1 = n1 - l * (e[1] * m0 + e[4] * m1);
    const double l2 = l * 2.0 * d / (mm0 * mm0 + mm1 * mm1 + nn0 * nn0 + nn1 * nn1);

    // Corrected points, back in pixels.
    const double cx1 = k1.focal * (p.u - l2 * nn0) + k1.cx;
    const double cy1 = k1.focal * k1.aspect * (p.v - l2 * nn1) + k1.cy;
    const double cx2 = k2.focal * (q.u - l2 * mm0) + k2.cx;
    const double cy2 = k2.focal * k2.aspect * (q.v - l2 * mm1) + k2.cy;
    const double err1 = (x1 - cx1) * (x1 - cx1) + (y1 - cy1) * (y1 - cy1);
    const double err2 = (x2 - cx2) * (x2 - cx2) + (y2 - cy2) * (y2 - cy2);
    cost += msac_cost(err1, err2, squared_threshold, flags[i]);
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
  if (result_.status == 0) e_ = result_.model;
}

}  // namespace solvix
