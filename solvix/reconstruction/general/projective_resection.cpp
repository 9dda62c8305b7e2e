/*
 * Fits a 3x4 camera to point and pixel matches by solving a homogeneous linear system, and scores
 * cameras by a truncated reprojection error. The RANSAC driver draws six-match samples, which are
 * copied into small arrays and passed to the same linear solver that later refits on all inliers.
 * The refit is scored over all matches, as the basis for choosing between it and the camera of the
 * search. The estimator holds only the squared threshold and keeps nothing between calls.
 */
#include "solvix/reconstruction/general/projective_resection.h"

#include <algorithm>
#include <cmath>

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/math/masked_iterator.h"
#include "solvix/twoview/finite_input.h"
#include "solvix/twoview/fundamental_matrix_est_linear.h"

namespace solvix {

bool projective_resection::dlt(std::uint64_t n, const resection_matches& matches,
                               const std::uint32_t* flags, projective_camera& camera) {
  const std::uint64_t m = selected_count(n, flags);
  // Each match gives two equations, and a camera has twelve entries fixed up to scale, so eleven
  // unknowns need at least six points.
  if (m < 6) return false;

  // Hartley's 2D normalisation walks flagged points; without flags every one.
  std::vector<std::uint32_t> all;
  // From here on flags is never null; `all` has to live as long as the loops below that read
  // through it.
  if (flags == nullptr) {
    all.assign(n, 1u);
    flags = all.data();
  }
  double mu = 0.0, mv = 0.0, s2 = 0.0;
  hartley_normalization(m, masked_iterator(matches.observations, matches.observations + 2 * n,
                                           flags, flags + n),
                        1.0, mu, mv, s2);

  const auto dm = static_cast<double>(m);
  double mX = 0.0, mY = 0.0, mZ = 0.0;
  for (std::uint64_t i = 0; i < n; ++i)
    if (flags[i]) {
      mX += matches.X(i);
      mY += matches.Y(i);
      mZ += matches.Z(i);
    }
  mX /= dm;
  mY /= dm;
  mZ /= dm;
  double s3 = 0.0;
  for (std::uint64_t i = 0; i < n; ++i)
    if (flags[i]) {
      const double dX = matches.X(i) - mX, dY = matches.Y(i) - mY, dZ = matches.Z(i) - mZ;
      s3 += std::sqrt(dX * dX + dY * dY + dZ * dZ);
    }
  // Dividing by this scale brings the mean distance from the centroid to sqrt 2. A mean distance
  // of 2.828 gives s3 = 2, and 2.828 / 2 = 1.414.
  s3 /= dm * 1.4142135623730951;
  // Written as negated comparisons so that a NaN scale also returns false; both scales are
  // divisors below.
  if (!(s2 >= 1e-10) || !(s3 >= 1e-10)) return false;

  // Design matrix transposed: 12 x 2m, column-major, one equation a column.
  const int rows = 12, cols = static_cast<int>(2 * m);
  double dummy = 0.0;
  // Asks DGESVD for its workspace size first, so that one allocation can hold everything.
  const auto query = math::query_workspace([&](double* work, const int* lwork, int* info) {
    dgesvd_("A", "N", &rows, &cols, &dummy, &rows, &dummy, &dummy, &rows, &dummy, &cols, work,
            lwork, info, 1, 1);
  });
  if (query.info != 0) return false;
  // Layout of the buffer: 24 doubles per match for the design matrix, 144 for the 12 x 12 matrix
  // U, then the LAPACK workspace. Six matches put U at offset 144.
  const std::size_t design = 24 * static_cast<std::size_t>(m);
  std::vector<double> work(design + 144 + static_cast<std::size_t>(query.lwork), 0.0);
  double* a = work.data();
  double* u = a + design;
  for (std::uint64_t i = 0; i < n; ++i) {
    if (!flags[i]) continue;
    const double x = (matches.u(i) - mu) / s2, y = (matches.v(i) - mv) / s2;
    const double X = (matches.X(i) - mX) / s3, Y = (matches.Y(i) - mY) / s3,
                 Z = (matches.Z(i) - mZ) / s3;
    // Multiplying x = (row 0 of P times X) / (row 2 of P times X) by its denominator gives x *
    // (row 2) - (row 0) = 0, which is linear in P. r1 is the same for y and row 1.
    const double r0[12] = {-X, -Y, -Z, -1.0, 0.0, 0.0, 0.0, 0.0, x * X, x * Y, x * Z, x};
    const double r1[12] = {0.0, 0.0, 0.0, 0.0, -X, -Y, -Z, -1.0, y * X, y * Y, y * Z, y};
    std::copy(r0, r0 + 12, a);
    std::copy(r1, r1 + 12, a + 12);
    a += 24;
  }
  // The loop moved the pointer past the last match; it must go back to the start for the check and
  // the solver.
  a = work.data();
  if (!all_finite(a, design)) return false;

  double singular[12];
  const int lwork = query.lwork;
  int info = 0;
  // With the matrix transposed, the solution is a left singular vector, so the right ones, which
  // grow with m, are not requested. The call overwrites the design matrix.
  dgesvd_("A", "N", &rows, &cols, a, &rows, singular, u, &rows, &dummy, &cols, u + 144, &lwork,
          &info, 1, 1);
  if (info != 0) return false;

  // P = T2^-1 Pn T3 with Pn the last left singular vector, row by row.
  const double* p = u + 132;
  projective_camera P;
  double row[3][4];
  for (int r = 0; r < 3; ++r) {
    const double* q = p + 4 * r;
    row[r][0] = q[0] / s3;
    row[r][1] = q[1] / s3;
    row[r][2] = q[2] / s3;
    // Moves the 3D centroid back into the fourth column. With q[0] = 2, q[3] = 5, mX = 3, s3 = 2
    // and the other terms zero, this is 5 - 6 / 2 = 2.
    row[r][3] = q[3] - (q[0] * mX + q[1] * mY + q[2] * mZ) / s3;
  }
  for (int c = 0; c < 4; ++c) {
    // Undoes the pixel normalisation x = (u - mu) / s2, that is u = s2 * x + mu, on the
    // homogeneous rows.
    const double r0 = s2 * row[0][c] + mu * row[2][c];
    const double r1 = s2 * row[1][c] + mv * row[2][c];
    const double r2 = row[2][c];
    // Switches from 3x4 rows to the stored order: columns 0 to 2 form the row-major block, and
    // column 3 becomes entries 9 to 11.
    if (c < 3) {
      P[c] = r0;
      P[3 + c] = r1;
      P[6 + c] = r2;
    } else {
      P[9] = r0;
      P[10] = r1;
      P[11] = r2;
    }
  }
  camera = P;
  return true;
}

std::size_t projective_resection::fit(std::span<const resection_row> sample,
                                      std::span<projective_camera> out) const {
  double points[18], observations[12];
  // A shorter sample is passed on with its own size and turned down by dlt; rows after the sixth
  // are ignored.
  const std::size_t k = std::min<std::size_t>(sample.size(), 6);
  for (std::size_t i = 0; i < k; ++i) {
    points[3 * i] = sample[i].X;
    points[3 * i + 1] = sample[i].Y;
    points[3 * i + 2] = sample[i].Z;
    observations[2 * i] = sample[i].u;
    observations[2 * i + 1] = sample[i].v;
  }
  if (out.empty()) return 0;
  return dlt(k, {points, observations}, nullptr, out[0]) ? 1 : 0;
}

double projective_resection::residual(const projective_camera& P, std::uint64_t n,
                                      const resection_matches& matches,
                                      std::span<std::uint32_t> flags) const {
  double cost = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double X = matches.X(i), Y = matches.Y(i), Z = matches.Z(i);
    // A w of zero makes the error infinite or NaN, which the cost function counts as an outlier.
    const double w = P[6] * X + P[7] * Y + P[8] * Z + P[11];
    const double x = (P[0] * X + P[1] * Y + P[2] * Z + P[9]) / w;
    const double y = (P[3] * X + P[4] * Y + P[5] * Z + P[10]) / w;
    const double du = x - matches.u(i), dv = y - matches.v(i);
    cost += msac_cost(du * du + dv * dv, squared_threshold, flags[i]);
  }
  return cost;
}

std::uint64_t projective_resection_result::outlier_count() const {
  return static_cast<std::uint64_t>(std::count(inliers.begin(), inliers.end(), 0u));
}

projective_resection_result projective_resection_ransac(std::uint64_t n,
                                                        const resection_matches& matches,
                                                        double threshold,
                                                        std::uint64_t max_trials,
                                                        double confidence, std::mt19937& rng) {
  projective_resection_result result;
  // On a failed search these zeros stay, so outlier_count() then equals n.
  result.inliers.assign(n, 0u);
  result.squared_threshold = threshold * threshold;
  const projective_resection estimator{result.squared_threshold};
  result.search = ransac_estimate(n, matches, 6, 1, estimator, estimator, max_trials, confidence,
                                  rng, resection_row_builder{});
  if (result.search.status != ransac_status::success) return result;

  // Set before the refit, because a refit that cannot be solved still leaves the camera of the
  // search as a valid result.
  result.failed = false;
  result.camera = result.search.model;
  result.inliers = result.search.inliers;
  const std::uint64_t m =
      static_cast<std::uint64_t>(std::count(result.inliers.begin(), result.inliers.end(), 1u));
  projective_camera refit;
  if (!projective_resection::refit_inliers(n, matches, result.inliers.data(), refit))
    return result;
  std::vector<std::uint32_t> flags(n, 0u);
  // Scored over all n matches rather than the inliers alone, so that cost and count compare with
  // those of the search.
  const double cost = estimator.residual(refit, n, matches, flags);
  const auto count = static_cast<std::uint64_t>(std::count(flags.begin(), flags.end(), 1u));
  // If the search has 40 inliers at cost 90, a refit with 40 at 85 wins, while 41 at 90 or 39 at
  // 80 does not.
  if (refit_replaces(count, cost, m, result.search.cost)) {
    result.camera = refit;
    result.inliers.swap(flags);
  }
  return result;
}

}  // namespace solvix
