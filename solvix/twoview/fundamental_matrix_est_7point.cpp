/*
 * Estimates a fundamental matrix by RANSAC over seven-point samples, with the whole run made in
 * the constructor of the last class. For each sample, solve() normalises both views, takes the two
 * null vectors of the 9 x 7 system, lets solve_cubic() find the mixtures with zero determinant and
 * maps each one back to pixels. score() then rates a candidate over all n correspondences.
 * allocate() must come before solve(), which hands the workspace straight to LAPACK.
 */
#include "solvix/twoview/fundamental_matrix_est_7point.h"

#include "solvix/math/polynomial_roots.h"
#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/twoview/finite_input.h"
#include "solvix/twoview/normalised_fundamental.h"

#include <cmath>
#include <stdexcept>

namespace solvix {
namespace {

double det3(const double* m) {
  return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) +
         m[2] * (m[3] * m[7] - m[4] * m[6]);
}

// det of the matrix whose columns are taken from a where `from_a` has a bit
// set and from b elsewhere (bit j = column j).
double mixed_det(const double* a, const double* b, unsigned from_a) {
  double m[9];
  // Mask 5 (binary 101) takes columns 0 and 2 from a and column 1 from b.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] = (from_a >> c & 1u) ? a[3 * r + c] : b[3 * r + c];
  return det3(m);
}

// Mean and scale of one view's seven points: mean distance √2 after
// u = (x - mx) / s, v = (y - my) / (aspect s).
struct view_normalisation {
  double mx = 0.0, my = 0.0, s = 0.0;
};

view_normalisation normalise_view(const double* xs, const double* ys, double aspect) {
  view_normalisation n;
  for (int i = 0; i < 7; ++i) {
    n.mx += xs[i];
    n.my += ys[i];
  }
  n.mx /= 7.0;
  n.my /= 7.0;
  double sum = 0.0;
  for (int i = 0; i < 7; ++i) {
    // Dividing by the aspect puts dy in the same units as dx, so the distance treats both
    // directions alike.
    const double dx = xs[i] - n.mx, dy = (ys[i] - n.my) / aspect;
    sum += std::sqrt(dx * dx + dy * dy);
  }
  // Dividing the summed distance by 7 √2 makes the new mean √2. A mean distance of 14.142 gives a
  // sum of 98.995 and s = 10, and 14.142 / 10 is 1.4142.
  n.s = sum / 9.899494936611665;  // 7 √2
  return n;
}

}  // namespace

void fundamental_matrix_est_7point::allocate() {
  const int m = 9, n = 7;
  double dummy = 0.0;
  const auto query = math::query_workspace([&](double* work, const int* lwork, int* info) {
    dgesvd_("A", "N", &m, &n, &dummy, &m, &dummy, &dummy, &m, &dummy, &n, work, lwork, info, 1, 1);
  });
  if (query.info != 0)
    throw std::runtime_error("fundamental_matrix_est_7point::allocate(): LAPACK call failed");
  workspace.resize(static_cast<std::size_t>(query.lwork), 0.0);
}

int fundamental_matrix_est_7point::solve_cubic(const double* f1, const double* f2, double* roots) {
  // det(F2 + a D) with D = F1 - F2, expanded column by column.
  double d[9];
  for (int i = 0; i < 9; ++i) d[i] = f1[i] - f2[i];
  // A determinant is linear in each column, so the coefficient of aᵏ sums the determinants with k
  // columns from D and the rest from F2. Masks 1, 2, 4 pick one column and 3, 5, 6 pick two. With
  // D and F2 both the identity the coefficients are 1, 3, 3, 1, which is (1 + a)³.
  const double c0 = det3(f2);
  const double c1 = mixed_det(d, f2, 1u) + mixed_det(d, f2, 2u) + mixed_det(d, f2, 4u);
  const double c2 = mixed_det(d, f2, 3u) + mixed_det(d, f2, 5u) + mixed_det(d, f2, 6u);
  const double c3 = det3(d);
  return cubic_roots_real(c3, c2, c1, c0, roots);
}

std::size_t fundamental_matrix_est_7point::solve(std::span<const point_correspondence> rows,
                                                 std::span<matrix3> out) {
  double x1[7], y1[7], x2[7], y2[7];
  for (int i = 0; i < 7; ++i) {
    x1[i] = rows[i].x1;
    y1[i] = rows[i].y1;
    x2[i] = rows[i].x2;
    y2[i] = rows[i].y2;
  }
  // A NaN coordinate carries through the mean into s. The negated comparisons below are true for
  // NaN, so such a sample is dropped there too.
  const view_normalisation n1 = normalise_view(x1, y1, aspect1);
  const view_normalisation n2 = normalise_view(x2, y2, aspect2);
  // Coincident points in a view leave no scale to normalise by.
  if (!(n1.s > 0.0) || !(n2.s > 0.0) || !std::isfinite(n1.s) || !std::isfinite(n2.s)) return 0;

  double a[63];
  for (int i = 0; i < 7; ++i) {
    const double u = (x1[i] - n1.mx) / n1.s, v = (y1[i] - n1.my) / (aspect1 * n1.s);
    const double u2 = (x2[i] - n2.mx) / n2.s, v2 = (y2[i] - n2.my) / (aspect2 * n2.s);
    // Each correspondence is a column, not a row, so the solutions for F appear among the left
    // singular vectors.
    epipolar_design_column(u, v, u2, v2, a + 9 * i);
  }

  if (!all_finite(a, 63)) return 0;

  const int m = 9, n = 7, lwork = static_cast<int>(workspace.size());
  // l has room for all nine left vectors because the two needed here lie beyond the seven that
  // have singular values.
  double singular[7], l[81], unused_vt = 0.0;
  int info = 0;
  dgesvd_("A", "N", &m, &n, a, &m, singular, l, &m, &unused_vt, &n, workspace.data(), &lwork,
          &info, 1, 1);
  if (info != 0) return 0;
  const double* f1 = l + 63;  // column 8, read row by row
  const double* f2 = l + 72;  // column 9

  double roots[3];
  const int count = solve_cubic(f1, f2, roots);
  double t1[9], t2[9];
  normalising_transform(n1.mx, n1.my, n1.s, aspect1, t1);
  normalising_transform(n2.mx, n2.my, n2.s, aspect2, t2);

  std::size_t written = 0;
  for (int j = 0; j < count && written < out.size(); ++j) {
    double fn[9];
    // This is the same mixture as F2 + a (F1 - F2) in solve_cubic(), so a root found there makes
    // fn singular up to rounding.
    for (int i = 0; i < 9; ++i) fn[i] = roots[j] * f1[i] + (1.0 - roots[j]) * f2[i];
    double* f = candidates + 9 * written;
    denormalise_fundamental(fn, t1, t2, f);
    for (int i = 0; i < 9; ++i) out[written][i] = f[i];
    ++written;
  }
  return written;
}

double fundamental_matrix_7point_score::score(const matrix3& f, std::uint64_t n,
                                              const correspondence_columns& points,
                                              std::span<std::uint32_t> flags) const {
  double cost = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double x1 = points.x1[i], y1 = points.y1[i], x2 = points.x2[i], y2 = points.y2[i];
    // g is F x1 and h holds the first two entries of Fᵀ x2. The third entry of h is not needed,
    // since only derivatives by pixel coordinates enter the denominator.
    const double g0 = f[0] * x1 + f[1] * y1 + f[2];
    const double g1 = f[3] * x1 + f[4] * y1 + f[5];
    const double g2 = f[6] * x1 + f[7] * y1 + f[8];
    const double h0 = f[0] * x2 + f[3] * y2 + f[6];
    const double h1 = f[1] * x2 + f[4] * y2 + f[7];
    const double r = x2 * g0 + y2 * g1 + g2;
    // Both parts grow with the square of F's scale: r = 2 over a sum of 8 gives 4 / 8 = 0.5, and
    // doubling F gives 16 / 32, again 0.5.
    const double e = r * r / (g0 * g0 + g1 * g1 + h0 * h0 + h1 * h1);
    // flags is indexed by correspondence, so it needs at least n entries.
    cost += msac_cost(e, squared_threshold, flags[i]);
  }
  return cost;
}

fundamental_matrix_est_7point_ransac::fundamental_matrix_est_7point_ransac(
    std::uint64_t n, const correspondence_columns& points, double aspect1, double aspect2,
    double threshold, std::uint64_t max_trials, double confidence, std::mt19937& rng) {
  score_.squared_threshold = threshold * threshold;
  sample_solver_.aspect1 = aspect1;
  sample_solver_.aspect2 = aspect2;
  sample_solver_.allocate();
  // Seven and three match the rows solve() reads and the most real roots its cubic can have.
  result_ = ransac_estimate(n, points, 7, 3, sample_solver_, score_, max_trials, confidence, rng);
}

}  // namespace solvix
