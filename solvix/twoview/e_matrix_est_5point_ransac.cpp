/*
 * Estimates an essential matrix from pixel correspondences by running the whole RANSAC loop inside
 * the constructor. The constructor gives the sample solver both intrinsics and sizes its
 * workspace, because solve() relies on both. solve() then turns one sample of five rows into
 * candidate matrices, and the score judges them against the squared threshold.
 */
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
    // View 1 fills slots 0 to 9 and view 2 slots 10 to 19, as (u, v) pairs: row 2 goes to 4, 5 and
    // 14, 15.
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
  // The smaller of the two limits keeps the copy inside out.
  const std::size_t count = std::min<std::size_t>(solver.solution_count, out.size());
  for (std::size_t c = 0; c < count; ++c) std::copy_n(solver.candidate(c), 9, out[c].begin());
  return count;
}

e_matrix_est_5point_ransac::e_matrix_est_5point_ransac(
    std::uint64_t n, const correspondence_columns& points, const camera_intrinsics& intrinsics1,
    const camera_intrinsics& intrinsics2, double threshold, std::uint64_t max_trials,
    double confidence, std::mt19937& rng) {
  sample_solver_.intrinsics1 = intrinsics1;
  sample_solver_.intrinsics2 = intrinsics2;
  // Leaving before allocate() means that too few correspondences cannot raise the LAPACK error.
  if (n < 6) return;
  sample_solver_.solver.allocate();
  const e_matrix_5point_score parameters{intrinsics1, intrinsics2, threshold * threshold};
  const normalised_correspondences normalised(n, points, intrinsics1, intrinsics2);
  result_ = ransac_estimate(n, normalised, 5, 10, sample_solver_, parameters, max_trials,
                            confidence, rng, normalised_row_builder{});
  if (result_.status == ransac_status::success) e_ = result_.model;
}

}  // namespace solvix
