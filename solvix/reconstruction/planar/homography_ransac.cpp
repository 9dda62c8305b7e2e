/*
 * Fits a homography to four pixel pairs in closed form and hands the fit and its scorer to the
 * shared RANSAC loop. The fit builds a projective basis per view and chains the second with the
 * adjugate of the first. The scorer then maps first-view points into the second view and sums a
 * cost of each squared miss.
 */
#include "solvix/reconstruction/planar/homography_ransac.h"

#include <cmath>

namespace solvix {

namespace {

// The arguments are the columns of the matrix; swapping two flips the sign, which Cramer's rule
// below relies on.
double det3(const double* a, const double* b, const double* c) {
  return a[0] * (b[1] * c[2] - b[2] * c[1]) - b[0] * (a[1] * c[2] - a[2] * c[1]) +
         c[0] * (a[1] * b[2] - a[2] * b[1]);
}

double norm3(const double* a) { return std::sqrt(a[0] * a[0] + a[1] * a[1] + a[2] * a[2]); }

// M = [l0 a0, l1 a1, l2 a2] (columns) with [a0 a1 a2] l = a3 by Cramer's
// rule; false when a triple of the four points is degenerate.
bool projective_basis(const double (&p)[4][3], double* M) {
  // Each triple matters: the one without p[3] is the divisor d, and the other three are, up to
  // sign, the numerators of l. A zero numerator would blank a column of M and make it singular.
  for (int skip = 0; skip < 4; ++skip) {
    const double* t[3];
    int k = 0;
    for (int i = 0; i < 4; ++i)
      if (i != skip) t[k++] = p[i];
    const double d = det3(t[0], t[1], t[2]);
    if (!(std::fabs(d) > 1e-12 * norm3(t[0]) * norm3(t[1]) * norm3(t[2]))) return false;
  }
  const double d = det3(p[0], p[1], p[2]);
  // For (0,0), (1,0), (0,1), (1,1): d = 1 and l = (-1, 1, 1), and indeed -p0 + p1 + p2 = (1, 1, 1)
  // = p3.
  const double l[3] = {det3(p[3], p[1], p[2]) / d, det3(p[0], p[3], p[2]) / d,
                       det3(p[0], p[1], p[3]) / d};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) M[3 * r + c] = l[c] * p[c][r];
  return true;
}

// Equals the inverse times the determinant. A homography is defined only up to scale, so the
// division can be left out.
void adjugate(const double* m, double* out) {
  out[0] = m[4] * m[8] - m[5] * m[7];
  out[1] = m[2] * m[7] - m[1] * m[8];
  out[2] = m[1] * m[5] - m[2] * m[4];
  out[3] = m[5] * m[6] - m[3] * m[8];
  out[4] = m[0] * m[8] - m[2] * m[6];
  out[5] = m[2] * m[3] - m[0] * m[5];
  out[6] = m[3] * m[7] - m[4] * m[6];
  out[7] = m[1] * m[6] - m[0] * m[7];
  out[8] = m[0] * m[4] - m[1] * m[3];
}

}  // namespace

std::size_t homography_est_4point::solve(std::span<const point_correspondence> sample,
                                         std::span<matrix3> out) const {
  double a[4][3], b[4][3];
  for (int i = 0; i < 4; ++i) {
    a[i][0] = sample[i].x1;
    a[i][1] = sample[i].y1;
    a[i][2] = 1.0;
    b[i][0] = sample[i].x2;
    b[i][1] = sample[i].y2;
    b[i][2] = 1.0;
  }
  double M1[9], M2[9], A[9];
  if (!projective_basis(a, M1) || !projective_basis(b, M2)) return 0;
  adjugate(M1, A);
  matrix3& H = out[0];
  // M1 takes the unit vectors and (1, 1, 1) to the first view's points, up to scale. A undoes that
  // and M2 leads on to the second view's points.
  mat3_mul(M2, A, H.data(), 0.0);
  double largest = 0.0;
  for (const double h : H) largest = std::max(largest, std::fabs(h));
  for (double& h : H) h /= largest;
  return 1;
}

double homography_est_4point_scorer::score(const matrix3& h, std::uint64_t n,
                                           const correspondence_columns& c,
                                           std::span<std::uint32_t> flags) const {
  double cost = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double x = c.x1[i], y = c.y1[i];
    // A point mapped to infinity has w = 0; the division then gives a non-finite error instead of
    // needing a branch.
    const double w = h[6] * x + h[7] * y + h[8];
    const double u = (h[0] * x + h[1] * y + h[2]) / w;
    const double v = (h[3] * x + h[4] * y + h[5]) / w;
    const double du = c.x2[i] - u, dv = c.y2[i] - v;
    cost += msac_cost(du * du + dv * dv, squared_threshold, flags[i]);
  }
  return cost;
}

ransac_result<matrix3> homography_est_4point_ransac(std::uint64_t n, const double* view1,
                                                    const double* view2, double squared_threshold,
                                                    std::uint64_t max_trials, double confidence,
                                                    std::mt19937& rng) {
  // The 4 and 1 match solve(), which reads four pairs and writes at most one model.
  return ransac_estimate(n, make_correspondence_columns(view1, view2), 4, 1,
                         homography_est_4point{}, homography_est_4point_scorer{squared_threshold},
                         max_trials, confidence, rng);
}

}  // namespace solvix
