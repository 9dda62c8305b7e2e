/*
 * Fits a plane homography to point pairs by linear least squares and returns it in normalised
 * camera coordinates. Both point sets are first centred and scaled, each pair adds two rows to a
 * system A h = 0, and the SVD of A gives the h of least residual. The result is then taken back
 * through the point scaling and the two camera matrices, and scaled to a fixed trace.
 */
#include "tests/support/planar_fit_dlt.h"

#include <cmath>
#include <vector>

#include "solvix/math/lapack.h"

namespace vistrel::support {

namespace {

// Similarity taking the points to mean 0 and mean distance sqrt 2.
bool normalisation(std::uint64_t n, const std::pair<double, double>* p, double* T) {
  double mx = 0.0, my = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) mx += p[i].first, my += p[i].second;
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double d = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) d += std::hypot(p[i].first - mx, p[i].second - my);
  d /= static_cast<double>(n);
  // Coincident points give d = 0, which would divide by zero below. Writing the test as !(d > 0)
  // also catches NaN.
  if (!(d > 0.0) || !std::isfinite(d)) return false;
  const double s = std::sqrt(2.0) / d;
  // For the points (0, 0) and (2, 0) the mean is (1, 0) and the mean distance 1, so s = sqrt 2 and
  // they land at -sqrt 2 and +sqrt 2.
  const double t[9] = {s, 0, -s * mx, 0, s, -s * my, 0, 0, 1};
  for (int i = 0; i < 9; ++i) T[i] = t[i];
  return true;
}

void multiply(const double* a, const double* b, double* out) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += a[3 * r + k] * b[3 * k + c];
      out[3 * r + c] = s;
    }
}

}  // namespace

int planar_fit_dlt(double* homography, std::uint64_t n, const std::pair<double, double>* pa,
                   const std::pair<double, double>* pb, double focal_a, double cx_a, double cy_a,
                   double aspect_a, double focal_b, double cx_b, double cy_b, double aspect_b,
                   double, double, std::uint64_t, std::uint64_t, std::uint32_t, std::mt19937&,
                   const boost::function<void()>&) {
  // A homography has eight degrees of freedom and a pair gives two equations, so four pairs are
  // the least that can fix it.
  if (n < 4) return -1;
  double Ta[9], Tb[9];
  if (!normalisation(n, pa, Ta) || !normalisation(n, pb, Tb)) return -1;
  const int rows = static_cast<int>(2 * n), cols = 9;
  std::vector<double> A(static_cast<std::size_t>(rows) * cols);  // column-major
  auto at = [&](int r, int c) -> double& { return A[static_cast<std::size_t>(c) * rows + r]; };
  for (std::uint64_t i = 0; i < n; ++i) {
    const double x = Ta[0] * pa[i].first + Ta[2], y = Ta[4] * pa[i].second + Ta[5];
    const double u = Tb[0] * pb[i].first + Tb[2], v = Tb[4] * pb[i].second + Tb[5];
    const int r = static_cast<int>(2 * i);
    // The two rows come from (u, v, 1) x H (x, y, 1) = 0, with H's entries taken row by row; the
    // third component depends on these two.
    const double row0[9] = {0, 0, 0, -x, -y, -1, v * x, v * y, v};
    const double row1[9] = {x, y, 1, 0, 0, 0, -u * x, -u * y, -u};
    for (int c = 0; c < 9; ++c) at(r, c) = row0[c], at(r + 1, c) = row1[c];
  }
  double s[9], vt[81], query = 0.0;
  int lwork = -1, info = 0, ld = 9, one = 1;
  double* none = nullptr;
  // With lwork = -1 LAPACK only reports the best workspace size in query. "A" asks for the full
  // 9x9 V^T: four pairs give just 8 rows, and the ninth vector is the one needed.
  dgesvd_("N", "A", &rows, &cols, A.data(), &rows, s, none, &one, vt, &ld, &query, &lwork, &info,
          1, 1);
  if (info != 0) return -1;
  lwork = static_cast<int>(query);
  std::vector<double> work(static_cast<std::size_t>(lwork));
  dgesvd_("N", "A", &rows, &cols, A.data(), &rows, s, none, &one, vt, &ld, work.data(), &lwork,
          &info, 1, 1);
  if (info != 0) return -1;
  double Hn[9];
  // Singular values come in descending order, so the last row belongs to the smallest.
  for (int c = 0; c < 9; ++c) Hn[c] = vt[c * 9 + 8];  // last row of V^T, column-major
  // H = Tb^-1 Hn Ta in pixels, then G = Kb^-1 H Ka.
  const double sb = Tb[0];
  const double Tb_inv[9] = {1 / sb, 0, -Tb[2] / sb, 0, 1 / sb, -Tb[5] / sb, 0, 0, 1};
  const double Ka[9] = {focal_a, 0, cx_a, 0, focal_a * aspect_a, cy_a, 0, 0, 1};
  const double fb = focal_b, gb = focal_b * aspect_b;
  const double Kb_inv[9] = {1 / fb, 0, -cx_b / fb, 0, 1 / gb, -cy_b / gb, 0, 0, 1};
  double t0[9], H[9], t1[9], G[9];
  multiply(Hn, Ta, t0);
  multiply(Tb_inv, t0, H);
  multiply(H, Ka, t1);
  multiply(Kb_inv, t1, G);
  const double trace = G[0] + G[4] + G[8];
  if (!std::isfinite(trace) || std::fabs(trace) < 1e-12) return -1;
  // The SVD leaves scale and sign open, and dividing by the signed trace settles both: a diagonal
  // of -2, -2, -2 has trace -6 and becomes 1, 1, 1.
  for (int i = 0; i < 9; ++i) homography[i] = 3.0 * G[i] / trace;
  return 0;
}

}  // namespace vistrel::support
