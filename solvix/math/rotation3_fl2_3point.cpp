/*
 * Finds the rotation between two views together with one focal factor per view from three matched
 * points, and runs that solver under RANSAC. solve_sample normalises the pixels and calls solve,
 * which eliminates x = s1^2 from three pair equations and hands the resulting quintic in y = s2^2
 * to the root finder. Accepted roots lead to a quadratic in x and then to a rotation for a
 * positive pair. solve leaves its candidates in s1, s2 and rotations, which the next call
 * overwrites, so solve_sample copies them out at once.
 */
#include "solvix/math/rotation3_fl2_3point.h"

#include "solvix/math/lapack_error.h"
#include "solvix/math/project_rotation3.h"
#include "solvix/math/polynomial_roots.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace solvix {
namespace {

// Polynomials in y, lowest power first.
struct poly {
  // Six coefficients hold degree 5, the highest reached here: alpha has degree 1, beta and gamma
  // 2, so alpha times a minor of degree 4 gives 5. times has no bounds check.
  double c[6] = {};
  int degree = 0;
};

poly times(const poly& a, const poly& b) {
  poly r;
  r.degree = a.degree + b.degree;
  for (int i = 0; i <= a.degree; ++i)
    for (int j = 0; j <= b.degree; ++j) r.c[i + j] += a.c[i] * b.c[j];
  return r;
}

poly plus(const poly& a, const poly& b, double sb = 1.0) {
  poly r;
  r.degree = std::max(a.degree, b.degree);
  for (int i = 0; i <= r.degree; ++i) r.c[i] = (i <= a.degree ? a.c[i] : 0) + sb * (i <= b.degree ? b.c[i] : 0);
  return r;
}

poly scaled(const poly& a, double s) {
  poly r = a;
  for (int i = 0; i <= r.degree; ++i) r.c[i] *= s;
  return r;
}

double at(const poly& a, double y) {
  double v = 0.0;
  for (int i = a.degree; i >= 0; --i) v = v * y + a.c[i];
  return v;
}

struct pt2 {
  double x, y;
};

double dot(pt2 a, pt2 b) { return a.x * b.x + a.y * b.y; }
double cross(pt2 a, pt2 b) { return a.x * b.y - a.y * b.x; }
pt2 minus(pt2 a, pt2 b) { return {a.x - b.x, a.y - b.y}; }

// One pair equation E_ij = alpha x^2 + beta x + gamma with x = s1^2 and
// coefficients polynomial in y = s2^2.
struct pair_equation {
  poly alpha, beta, gamma;
};

// Equates the squared sines of the angle in both views: (qc^2 + y |dq|^2)(pii + x)(pjj + x) =
// (pc^2 + x |dp|^2) n. Sorting by powers of x gives alpha, beta and gamma. For p = q = (1, 0), (0,
// 1): alpha = 1 + 2y, beta = -2y^2, gamma = -y^2, and x = y = 1 gives 3 - 2 - 1 = 0.
pair_equation pair_equation_of(pt2 pi, pt2 pj, pt2 qi, pt2 qj) {
  const double qc = cross(qi, qj), pc = cross(pi, pj);
  const pt2 dq = minus(qi, qj), dp = minus(pi, pj);
  const double pii = dot(pi, pi), pjj = dot(pj, pj);
  pair_equation e;
  e.alpha.degree = 1;
  e.alpha.c[0] = qc * qc;
  e.alpha.c[1] = dot(dq, dq);
  poly n;  // (|q_i|^2 + y)(|q_j|^2 + y)
  n.degree = 2;
  n.c[0] = dot(qi, qi) * dot(qj, qj);
  n.c[1] = dot(qi, qi) + dot(qj, qj);
  n.c[2] = 1.0;
  e.beta = plus(scaled(e.alpha, pii + pjj), n, -dot(dp, dp));
  e.gamma = plus(scaled(e.alpha, pii * pjj), n, -(pc * pc));
  return e;
}

// The loop's solver contract over solve_sample.
struct sample_solver {
  using model_type = rotation3_fl2_est_2view_3point::model_type;
  rotation3_fl2_est_2view_3point solver;
  // Forwards under the name the loop calls, since the class's own solve takes bare coordinates.
  std::size_t solve(std::span<const point_correspondence> sample, std::span<model_type> out) {
    return solver.solve_sample(sample, out);
  }
};

}  // namespace

// The 42 doubles for the root finder are seven arrays of 5 + 1 coefficients.
rotation3_fl2_est_2view_3point::rotation3_fl2_est_2view_3point(const projection_scales& view1,
                                                               const projection_scales& view2)
    : view1_(view1), view2_(view2), roots_work_(42, 0.0) {
  const std::uint64_t optimal = project_rotation3(nullptr, nullptr, -1, nullptr);
  lapack_work_.assign(std::max<std::uint64_t>(1, optimal), 0.0);
}

std::size_t rotation3_fl2_est_2view_3point::solve_sample(std::span<const point_correspondence> s,
                                                         std::span<model_type> out) {
  double points[12];
  for (int k = 0; k < 3; ++k) {
    points[2 * k] = (s[k].x1 - view1_.cx) / view1_.focal;
    points[2 * k + 1] = (s[k].y1 - view1_.cy) / view1_.focal_aspect;
    points[6 + 2 * k] = (s[k].x2 - view2_.cx) / view2_.focal;
    points[6 + 2 * k + 1] = (s[k].y2 - view2_.cy) / view2_.focal_aspect;
  }
  const std::size_t count = std::min(solve(points), out.size());
  for (std::size_t i = 0; i < count; ++i) {
    out[i][0] = s1[i];
    out[i][1] = s2[i];
    std::copy(rotations[i].begin(), rotations[i].end(), out[i].begin() + 2);
  }
  return count;
}

std::size_t rotation3_fl2_est_2view_3point::solve(const double* points) {
  const pt2 p[3] = {{points[0], points[1]}, {points[2], points[3]}, {points[4], points[5]}};
  const pt2 q[3] = {{points[6], points[7]}, {points[8], points[9]}, {points[10], points[11]}};
  std::size_t count = 0;
  // Two rows on one ray make their pair equation vanish and the quintic
  // meaningless.
  for (int i = 0; i < 3; ++i)
    for (int j = i + 1; j < 3; ++j)
      if ((p[i].x == p[j].x && p[i].y == p[j].y) || (q[i].x == q[j].x && q[i].y == q[j].y))
        return 0;

  // Pairs (a, b), (b, c), (a, c) share the solution (x^2, x, 1), so the
  // determinant of their coefficient rows, a quintic in y, vanishes.
  const int pairs[3][2] = {{0, 1}, {1, 2}, {0, 2}};
  pair_equation e[3];
  for (int r = 0; r < 3; ++r) {
    const int i = pairs[r][0], j = pairs[r][1];
    e[r] = pair_equation_of(p[i], p[j], q[i], q[j]);
  }
  // Cofactors for the row of e[0]; det adds them up with alternating signs.
  const poly minor0 = plus(times(e[1].beta, e[2].gamma), times(e[1].gamma, e[2].beta), -1.0);
  const poly minor1 = plus(times(e[1].alpha, e[2].gamma), times(e[1].gamma, e[2].alpha), -1.0);
  const poly minor2 = plus(times(e[1].alpha, e[2].beta), times(e[1].beta, e[2].alpha), -1.0);
  const poly det = plus(plus(times(e[0].alpha, minor0), times(e[0].beta, minor1), -1.0),
                        times(e[0].gamma, minor2));
  double coefficients[6];
  // The root finder reads the highest power first, the reverse of poly.
  for (int i = 0; i <= 5; ++i) coefficients[i] = det.c[5 - i];

  // The pointers are set again on each call because this object may have been copied or moved
  // since the last one, and they must refer to its present buffer.
  roots_.point_arrays(roots_work_.data(), 5);
  roots_.fail = 0;
  int degree = 5;
  double re[5], im[5];
  roots_.find_roots(coefficients, degree, re, im);
  if (roots_.fail) return 0;

  for (int r = 0; r < degree; ++r) {
    // Rounding can split a double real root into a close complex pair, so a tiny imaginary part is
    // accepted: re = 2 passes with im = 1e-6 but not with 1e-5.
    if (!(im[r] == 0.0 || std::fabs(re[r]) > 1e6 * std::fabs(im[r]))) continue;
    const double y = re[r];
    if (!(y > 0.0) || !std::isfinite(y)) continue;
    const double f2 = std::sqrt(y), y2 = f2 * f2;
    double k2 = 0, k1 = 0, k0 = 0;
    // At an exact root y the three quadratics share a root x, so their sum has it too. The sum's
    // second root need not satisfy the single equations; it goes out as a candidate as well and is
    // left to the scoring.
    for (const pair_equation& eq : e) {
      k2 += at(eq.alpha, y2);
      k1 += at(eq.beta, y2);
      k0 += at(eq.gamma, y2);
    }
    double x_roots[2];
    int real_roots = 0;
    try {
      real_roots = quadratic_roots_real(k2, k1, k0, x_roots[0], x_roots[1]);
    } catch (const std::runtime_error&) {
      continue;
    }
    if (real_roots != 2) continue;
    for (const double x : x_roots) {
      if (!(x > 0.0) || !std::isfinite(x)) continue;
      const double f1 = std::sqrt(x);
      double m[9] = {};
      for (int k = 0; k < 3; ++k) {
        const double lu = std::sqrt(p[k].x * p[k].x + p[k].y * p[k].y + f1 * f1);
        const double lw = std::sqrt(q[k].x * q[k].x + q[k].y * q[k].y + f2 * f2);
        const double u[3] = {p[k].x / lu, p[k].y / lu, f1 / lu};
        const double w[3] = {q[k].x / lw, q[k].y / lw, f2 / lw};
        for (int a = 0; a < 3; ++a)
          for (int b = 0; b < 3; ++b) m[3 * a + b] += w[a] * u[b];
      }
      try {
        project_rotation3(m, rotations[count].data(), static_cast<std::int64_t>(lapack_work_.size()),
                          lapack_work_.data());
      } catch (const math::lapack_error&) {
        continue;
      }
      if (!std::all_of(rotations[count].begin(), rotations[count].end(),
                       [](double v) { return std::isfinite(v); }))
        continue;
      s1[count] = f1;
      s2[count] = f2;
      // Five values of y with two of x make at most 10, which is max_candidates, so the writes
      // stay in range. A candidate dropped above leaves its slot to the next.
      ++count;
    }
  }
  return count;
}

rotation3_fl2_est_2view_3point_ransac::rotation3_fl2_est_2view_3point_ransac(
    const rotation_estimation_input& in, std::mt19937& rng) {
  const rotation_scorer base{in.threshold * in.threshold,
                             {in.focal1, in.focal1 * in.aspect1, in.cx1, in.cy1},
                             {in.focal2, in.focal2 * in.aspect2, in.cx2, in.cy2}};
  sample_solver solver{rotation3_fl2_est_2view_3point(base.view1, base.view2)};
  result = ransac_estimate(in.n, correspondence_columns{in.x1, in.y1, in.x2, in.y2}, 3,
                           rotation3_fl2_est_2view_3point::max_candidates, std::move(solver),
                           rotation_model_scorer<focal_factors::each_view>{base}, in.max_trials,
                           in.confidence, rng);
  if (result.status == ransac_status::success) {
    focal_factor1 = result.model[0];
    focal_factor2 = result.model[1];
    std::copy(result.model.begin() + 2, result.model.end(), rotation.begin());
  }
}

}  // namespace solvix
