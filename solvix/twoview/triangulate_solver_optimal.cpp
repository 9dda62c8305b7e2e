/*
 * Two-view triangulation that first corrects the two observations and then intersects them
 * linearly. solve() moves each observation to the origin and turns its epipole onto the x axis,
 * which reduces F to four numbers and the search to one parameter t. The roots of a degree-6
 * polynomial give the candidates for t, the cheapest one gives the corrected pair, and that pair
 * goes back to image coordinates and into a 4 x 3 least-squares system. allocate() must run before
 * solve(), since both the root finder and DGELSS work in vectors it sizes.
 */
#include "solvix/twoview/triangulate_solver_optimal.h"

#include "solvix/math/lapack.h"
#include "solvix/math/lapack_workspace.h"
#include "solvix/twoview/cofactor_inverse.h"
#include "solvix/twoview/finite_input.h"

#include <cmath>
#include <limits>

namespace solvix {
namespace {

constexpr double kOnEpipole = 1e-6;  // squared, epipole-scaled image distance

// -M⁻¹ m: the centre of camera (M | m).
void camera_centre(const double* m, const double* q, double* centre) {
  double inverse[9];
  invert3_by_cofactors(m, inverse);
  for (int r = 0; r < 3; ++r)
    centre[r] = -(inverse[3 * r] * q[0] + inverse[3 * r + 1] * q[1] + inverse[3 * r + 2] * q[2]);
}

}  // namespace

// The line in view 1 is (t f1, 1, -t) and its match in view 2 is (-f2 (c t + d), a t + b, c t +
// d); each term is the squared distance of one from the origin. With a = d = 1, b = c = f1 = f2 =
// 0 and t = 1 the cost is 1 + 1 = 2.
double epipolar_pencil::cost(double t) const {
  const double ct = c * t + d, at = a * t + b;
  return t * t / (1.0 + f1 * f1 * t * t) + ct * ct / (at * at + f2 * f2 * ct * ct);
}

// With f1 = 0 the first term is infinite, so infinity cannot be chosen and corrected_points()
// never gets a zero w from it.
double epipolar_pencil::cost_at_infinity() const {
  return 1.0 / (f1 * f1) + c * c / (a * a + f2 * f2 * c * c);
}

double least_cost_parameter(const epipolar_pencil& pencil, const double* roots, int count,
                            bool& at_infinity) {
  double best_t = count > 0 ? roots[0] : 0.0;
  double best = std::numeric_limits<double>::infinity();
  for (int i = 0; i < count; ++i) {
    const double s = pencil.cost(roots[i]);
    // A NaN cost fails this comparison too. If no root has a finite cost, best stays infinite and
    // any finite cost at infinity wins.
    if (s < best) {
      best = s;
      best_t = roots[i];
    }
  }
  at_infinity = pencil.cost_at_infinity() < best;
  return best_t;
}

void corrected_points(const epipolar_pencil& pencil, double t, bool at_infinity, double* xi1,
                      double* xi2) {
  // Binds by declaration order, so reordering the fields of epipolar_pencil would silently swap
  // values here and in the braced initialisation in solve().
  const auto [a, b, c, d, f1, f2] = pencil;
  if (at_infinity) {
    xi1[0] = 1.0, xi1[1] = 0.0, xi1[2] = f1;
    xi2[0] = f2 * c * c, xi2[1] = -a * c, xi2[2] = a * a + f2 * f2 * c * c;
    return;
  }
  // The point of a line (l, m, n) nearest the origin is (-l n, -m n, l² + m²), applied here to the
  // two lines that cost() measures.
  const double ct = c * t + d, at = a * t + b;
  xi1[0] = f1 * t * t, xi1[1] = t, xi1[2] = 1.0 + f1 * f1 * t * t;
  xi2[0] = f2 * ct * ct, xi2[1] = -ct * at, xi2[2] = f2 * f2 * ct * ct + at * at;
}

bool triangulate_lapack_solve(triangulation_least_squares& ls, const double* m1, const double* q1,
                              const double* m2, const double* q2, double x1, double y1, double x2,
                              double y2) {
  // Rows x M[2] - M[0] and y M[2] - M[1] of each camera, column-major 4 x 3.
  const double* rows[2] = {m1, m2};
  const double* offsets[2] = {q1, q2};
  const double xs[2] = {x1, x2}, ys[2] = {y1, y2};
  for (int cam = 0; cam < 2; ++cam) {
    const double* m = rows[cam];
    const double* q = offsets[cam];
    const int r = 2 * cam;
    for (int c = 0; c < 3; ++c) {
      ls.a[r + 4 * c] = xs[cam] * m[6 + c] - m[c];
      ls.a[r + 1 + 4 * c] = ys[cam] * m[6 + c] - m[3 + c];
    }
    ls.b[r] = q[0] - xs[cam] * q[2];
    ls.b[r + 1] = q[1] - ys[cam] * q[2];
  }
  // Non-finite input is stopped before LAPACK and reported through the same flag as a DGELSS
  // failure. Nothing here clears that flag; allocate() does.
  if (!all_finite(ls.a, 12) || !all_finite(ls.b, 4)) {
    ls.lapack_failure = 1;
    return false;
  }

  const int m = 4, n = 3, nrhs = 1, lwork = static_cast<int>(ls.work.size());
  // A negative rcond makes DGELSS use machine precision as its rank threshold. A rank below 3 is
  // not an error: the minimum-norm solution is returned.
  const double rcond = -1.0;
  int rank = 0, info = 0;
  dgelss_(&m, &n, &nrhs, ls.a, &m, ls.b, &m, ls.singular_values, &rcond, &rank, ls.work.data(),
          &lwork, &info);
  if (info != 0) {
    ls.lapack_failure = 1;
    return false;
  }
  return true;
}

void triangulate_solver_optimal::allocate() {
  error = 0;
  root_finder.fail = 0;
  root_work.resize(49, 0.0);
  least_squares.lapack_failure = 0;
  const int m = 4, n = 3, nrhs = 1;
  const double rcond = -1.0;
  double a[12] = {}, b[4] = {}, s[3];
  int rank = 0;
  // The sizes must match those in triangulate_lapack_solve(), as the workspace length depends on
  // them.
  const auto query = math::query_workspace([&](double* work, const int* lwork, int* info) {
    dgelss_(&m, &n, &nrhs, a, &m, b, &m, s, &rcond, &rank, work, lwork, info);
  });
  if (query.info != 0) {
    least_squares.lapack_failure = 1;
    error = 1;
    return;
  }
  least_squares.work.resize(static_cast<std::size_t>(query.lwork), 0.0);
}

void triangulate_solver_optimal::free_work() {
  // Swapping with an empty vector gives the memory back, which clear() would not. allocate() is
  // needed again before the next solve().
  std::vector<double>().swap(least_squares.work);
}

void triangulate_solver_optimal::solve(const double* m1, const double* q1, const double* m2,
                                       const double* q2, const double* f, const double* e1,
                                       const double* e2, double x1, double y1, double x2,
                                       double y2) {
  // Set first so that every early return reports failure; the last line alone clears it.
  error = 1;
  // Each observation moved to the origin, its epipole scaled by its third
  // coordinate.
  const double dx1 = e1[0] - x1 * e1[2], dy1 = e1[1] - y1 * e1[2];
  const double dx2 = e2[0] - x2 * e2[2], dy2 = e2[1] - y2 * e2[2];
  const double d1 = dx1 * dx1 + dy1 * dy1, d2 = dx2 * dx2 + dy2 * dy2;
  const bool on1 = d1 < kOnEpipole, on2 = d2 < kOnEpipole;
  if (on1 && on2) return;
  // The epipole in view 1 is the image of camera 2's centre, hence the other camera's matrix.
  if (on1) {
    camera_centre(m2, q2, point);
    return;
  }
  if (on2) {
    camera_centre(m1, q1, point);
    return;
  }

  // Neither distance is near zero here, so the divisions hold. The rotation (c, s) takes each
  // epipole to (1, 0, f).
  const double rho1 = std::sqrt(d1), rho2 = std::sqrt(d2);
  const double c1 = dx1 / rho1, s1 = dy1 / rho1, f1 = e1[2] / rho1;
  const double c2 = dx2 / rho2, s2 = dy2 / rho2, f2 = e2[2] / rho2;

  // F' = R2 T2⁻ᵀ F T1⁻¹ R1ᵀ; only its lower-right 2x2 block is needed.
  // T1⁻¹ R1ᵀ maps (u, v, w) to (c1 u - s1 v + x1 w, s1 u + c1 v + y1 w, w).
  double g[9];  // F T1⁻¹ R1ᵀ
  for (int r = 0; r < 3; ++r) {
    const double a0 = f[3 * r], a1 = f[3 * r + 1], a2 = f[3 * r + 2];
    g[3 * r] = a0 * c1 + a1 * s1;
    g[3 * r + 1] = -a0 * s1 + a1 * c1;
    g[3 * r + 2] = a0 * x1 + a1 * y1 + a2;
  }
  // R2 T2⁻ᵀ: rows (c2, s2, 0), (-s2, c2, 0), (x2, y2, 1) applied on the left.
  double h[3][3];
  for (int c = 0; c < 3; ++c) {
    h[1][c] = -s2 * g[c] + c2 * g[3 + c];
    h[2][c] = x2 * g[c] + y2 * g[3 + c] + g[6 + c];
  }
  const double a = h[1][1], b = h[1][2], c = h[2][1], d = h[2][2];

  // g(t) = t ((a t + b)² + f2² (c t + d)²)² - (a d - b c) (1 + f1² t²)² (a t + b)(c t + d).
  const double f1s = f1 * f1, f2s = f2 * f2, k = a * d - b * c;
  // (a t + b)² + f2² (c t + d)² is p2 t² + p1 t + p0, and (a t + b)(c t + d) is ac t² + adbc t +
  // bd.
  const double p2 = a * a + f2s * c * c, p1 = 2.0 * (a * b + f2s * c * d), p0 = b * b + f2s * d * d;
  const double ac = a * c, adbc = a * d + b * c, bd = b * d;
  // Highest power first, from t⁶ down to the constant.
  const double coefficients[7] = {
      -k * f1s * f1s * ac,
      p2 * p2 - k * f1s * f1s * adbc,
      2.0 * p2 * p1 - k * (f1s * f1s * bd + 2.0 * f1s * ac),
      p1 * p1 + 2.0 * p2 * p0 - k * 2.0 * f1s * adbc,
      2.0 * p1 * p0 - k * (2.0 * f1s * bd + ac),
      p0 * p0 - k * adbc,
      -k * bd};

  root_finder.point_arrays(root_work.data(), 6);
  root_finder.fail = 0;
  int degree = 6;
  double real[6], imaginary[6];
  root_finder.find_roots(coefficients, degree, real, imaginary);
  // All six entries of real are read below, so fewer roots count as failure. Complex roots need no
  // filter: cost() is valid at any real t, so their real parts are merely extra candidates.
  if (root_finder.fail || degree != 6) return;

  const epipolar_pencil pencil{a, b, c, d, f1, f2};
  bool at_infinity = false;
  const double t = least_cost_parameter(pencil, real, 6, at_infinity);
  double xi1[3], xi2[3];
  corrected_points(pencil, t, at_infinity, xi1, xi2);
  // Undoes the rotation, then the shift. A zero w gives a non-finite value, which the check below
  // catches.
  const double hx1 = x1 + (xi1[0] * c1 - xi1[1] * s1) / xi1[2];
  const double hy1 = y1 + (xi1[0] * s1 + xi1[1] * c1) / xi1[2];
  const double hx2 = x2 + (xi2[0] * c2 - xi2[1] * s2) / xi2[2];
  const double hy2 = y2 + (xi2[0] * s2 + xi2[1] * c2) / xi2[2];
  if (!std::isfinite(hx1) || !std::isfinite(hy1) || !std::isfinite(hx2) || !std::isfinite(hy2))
    return;

  if (!triangulate_lapack_solve(least_squares, m1, q1, m2, q2, hx1, hy1, hx2, hy2)) return;
  const double* x = least_squares.b;
  if (!std::isfinite(x[0]) || !std::isfinite(x[1]) || !std::isfinite(x[2])) return;
  // Copied only once checked, so a failure after the epipole tests leaves the previous point in
  // place.
  point[0] = x[0];
  point[1] = x[1];
  point[2] = x[2];
  error = 0;
}

}  // namespace solvix
