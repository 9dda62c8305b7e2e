/*
 * Fits one fundamental matrix to all n flagged correspondences with a single SVD. solve()
 * normalises each view through hartley_normalization(), fills a 9 x n design matrix, takes its
 * last left singular vector and maps that back to pixels. The buffer holds both the matrix and
 * LAPACK's scratch space, and only its capacity carries over from one call to the next.
 */
#include "solvix/twoview/fundamental_matrix_est_linear.h"

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/twoview/finite_input.h"
#include "solvix/twoview/normalised_fundamental.h"

#include <cmath>
#include <stdexcept>

namespace solvix {
namespace {

[[noreturn]] void lapack_failed() {
  throw std::runtime_error("fundamental_matrix_est_linear: LAPACK call failed");
}

}  // namespace

void hartley_normalization(std::uint64_t n, masked_iterator points, double aspect,
                           double& mean_x, double& mean_y, double& scale) {
  if (n == 0) return;
  double sx = 0.0, sy = 0.0;
  masked_iterator it = points;
  for (std::uint64_t i = 0; i < n; ++i, ++it) {
    const auto [x, y] = *it;
    sx += x;
    sy += y;
  }
  const double mx = sx / static_cast<double>(n), my = sy / static_cast<double>(n);
  double distances = 0.0;
  // The second pass needs the finished mean, so the walk restarts from the untouched iterator.
  it = points;
  for (std::uint64_t i = 0; i < n; ++i, ++it) {
    const auto [x, y] = *it;
    const double dx = x - mx, dy = (y - my) / aspect;
    distances += std::sqrt(dx * dx + dy * dy);
  }
  mean_x = mx;
  mean_y = my;
  // For (0,0), (2,0), (0,2), (2,2) with aspect 1 the mean is (1,1), each distance is √2, and the
  // scale is 4 √2 / (4 √2) = 1.
  scale = distances / (static_cast<double>(n) * 1.4142135623730951);
}

void fundamental_matrix_est_linear::solve(std::uint64_t n, masked_iterator view1,
                                          masked_iterator view2, double aspect1, double aspect2) {
  buffer.clear();
  status = 1;
  if (n < 8) return;

  double mx1 = 0.0, my1 = 0.0, s1 = 0.0, mx2 = 0.0, my2 = 0.0, s2 = 0.0;
  hartley_normalization(n, view1, aspect1, mx1, my1, s1);
  hartley_normalization(n, view2, aspect2, mx2, my2, s2);
  // Coincident points in a view leave nothing to normalise by.
  if (!(s1 > 0.0) || !(s2 > 0.0) || !std::isfinite(s1) || !std::isfinite(s2)) return;
  status = 0;

  const int m = 9, cols = static_cast<int>(n);
  double dummy = 0.0;
  // The matrix width depends on n, so the workspace size is asked for in each fit rather than once
  // beforehand.
  const auto query = math::query_workspace([&](double* work, const int* lwork, int* info) {
    dgesvd_("A", "N", &m, &cols, &dummy, &m, &dummy, &dummy, &m, &dummy, &cols, work, lwork, info,
            1, 1);
  });
  if (query.info != 0) lapack_failed();
  const std::size_t design = 9 * static_cast<std::size_t>(n);
  // With n = 100 the design matrix takes the first 900 doubles and DGESVD's scratch space starts
  // at a + 900.
  buffer.resize(design + static_cast<std::size_t>(query.lwork), 0.0);
  const int lwork = query.lwork;
  int info = 0;

  double* a = buffer.data();
  for (std::uint64_t i = 0; i < n; ++i, ++view1, ++view2) {
    const auto [x1, y1] = *view1;
    const auto [x2, y2] = *view2;
    const double u = (x1 - mx1) / s1, v = (y1 - my1) / (aspect1 * s1);
    const double u2 = (x2 - mx2) / s2, v2 = (y2 - my2) / (aspect2 * s2);
    epipolar_design_column(u, v, u2, v2, a + 9 * i);
  }

  // Checked before DGESVD sees the matrix; status goes back to 1 and f keeps its earlier value.
  if (!all_finite(a, design)) {
    status = 1;
    buffer.clear();
    return;
  }

  // With n = 8 there are only eight singular values, so the ninth left vector exists only because
  // the full set is requested. From n = 9 on it belongs to the smallest singular value and is the
  // least-squares answer of unit norm.
  double singular[9], l[81], unused_vt = 0.0;
  dgesvd_("A", "N", &m, &cols, a, &m, singular, l, &m, &unused_vt, &cols, a + design, &lwork,
          &info, 1, 1);
  if (info != 0) lapack_failed();

  // F = T2ᵀ Fn T1 with Fn the last left singular vector, row by row.
  const double* fn = l + 72;
  double t1[9], t2[9];
  normalising_transform(mx1, my1, s1, aspect1, t1);
  normalising_transform(mx2, my2, s2, aspect2, t2);
  denormalise_fundamental(fn, t1, t2, f.data());
  buffer.clear();
}

}  // namespace solvix
