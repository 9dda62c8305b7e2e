/*
 * Solves for the rotation between two views, optionally with a focal factor, from two matched
 * points, and runs these solvers inside the RANSAC loop. A solver turns pixels into normalised
 * coordinates; the two focal variants then find lambda from the condition that a rotation
 * preserves the angle between two rays. With lambda known, rotation_from_ray_pairs fits a matrix
 * to the ray pairs. The constructors at the end pass solver and scorer through estimate and unpack
 * the winning model.
 */
#include "solvix/math/rotation3_2point.h"

#include "solvix/math/polynomial_roots.h"
#include "solvix/math/nearest_rotation.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace solvix {
namespace {

struct vec3 {
  double x, y, z;
};

vec3 unit(double x, double y, double z) {
  const double len = std::sqrt(x * x + y * y + z * z);
  return {x / len, y / len, z / len};
}

vec3 cross(const vec3& a, const vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// The rotation carrying the unit rays u1, u2 of view 1 onto w1, w2 of view 2
// (with their cross products), written row-major to R. False, with R
// unwritten, when a sample's two rays coincide in a view or the decomposition
// fails.
bool rotation_from_ray_pairs(const vec3& u1, const vec3& u2, const vec3& w1, const vec3& w2,
                             std::vector<double>& work, double* R) {
  // Two ray pairs give a matrix of rank 2, which leaves the third axis open; the cross products
  // supply a third pair.
  vec3 u3 = cross(u1, u2), w3 = cross(w1, w2);
  const double lu = std::sqrt(u3.x * u3.x + u3.y * u3.y + u3.z * u3.z);
  const double lw = std::sqrt(w3.x * w3.x + w3.y * w3.y + w3.z * w3.z);
  // The lengths are the sines of the angles between the rays. Written as !(l > 0), the test also
  // refuses NaN, and it has to come before the divisions below.
  if (!(lu > 0.0) || !(lw > 0.0) || !std::isfinite(lu) || !std::isfinite(lw)) return false;
  u3 = {u3.x / lu, u3.y / lu, u3.z / lu};
  w3 = {w3.x / lw, w3.y / lw, w3.z / lw};
  const vec3 u[3] = {u1, u2, u3}, w[3] = {w1, w2, w3};
  double m[9] = {};  // row-major: row = view-2 component, column = view-1 component
  // Sums the outer products w_k u_k^T. For exact data the sum is R S with S symmetric, and S is
  // the identity when u1 and u2 are perpendicular; taking the nearest rotation removes S.
  for (int k = 0; k < 3; ++k) {
    const double wk[3] = {w[k].x, w[k].y, w[k].z}, uk[3] = {u[k].x, u[k].y, u[k].z};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) m[3 * i + j] += wk[i] * uk[j];
  }
  // A nonzero status becomes an exception so that it shares one exit with what the call itself
  // throws; a bad sample then yields no model instead of ending the loop.
  try {
    if (nearest_rotation_detail::nearest_rotation(m, R, "A", work.data(),
                                                  static_cast<int>(work.size())) != 0)
      throw std::runtime_error("rotation3_est_2view_2point::solve(): LAPACK call failed");
  } catch (const std::exception&) {
    return false;
  }
  for (int i = 0; i < 9; ++i)
    if (!std::isfinite(R[i])) return false;
  return true;
}

struct normalised {
  double x, y;
};

normalised normalise(const projection_scales& k, double x, double y) {
  return {(x - k.cx) / k.focal, (y - k.cy) / k.focal_aspect};
}

// A negative size reports a failed query. At least one element is allocated, so data() points at
// real storage even for an answer of 0.
std::vector<double> rotation_workspace() {
  const double optimal = nearest_rotation_detail::nearest_rotation_workspace("A");
  if (optimal < 0)
    throw std::runtime_error("rotation3_est_2view_2point::allocate(): LAPACK call failed");
  return std::vector<double>(std::max<std::size_t>(1, static_cast<std::size_t>(optimal)), 0.0);
}

rotation_scorer scorer_for(const rotation_estimation_input& in) {
  return {in.threshold * in.threshold,
          {in.focal1, in.focal1 * in.aspect1, in.cx1, in.cy1},
          {in.focal2, in.focal2 * in.aspect2, in.cx2, in.cy2}};
}

correspondence_columns columns_of(const rotation_estimation_input& in) {
  return {in.x1, in.y1, in.x2, in.y2};
}

// Builds the solver, runs the loop and keeps its result.
template <class Solver, focal_factors F>
ransac_result<typename Solver::model_type> estimate(const rotation_estimation_input& in,
                                                   std::uint64_t max_models, std::mt19937& rng) {
  const rotation_scorer base = scorer_for(in);
  Solver solver{base.view1, base.view2, rotation_workspace()};
  return ransac_estimate(in.n, columns_of(in), 2, max_models, std::move(solver),
                         rotation_model_scorer<F>{base}, in.max_trials, in.confidence, rng);
}

// Writes the model (factor, R) for view-1 rays (p, s1) and view-2 rays (q, s2).
bool factor_model(const normalised p[2], double s1, const normalised q[2], double s2,
                  double factor, std::vector<double>& work, rotation_model<1>& out) {
  const vec3 u1 = unit(p[0].x, p[0].y, s1), u2 = unit(p[1].x, p[1].y, s1);
  const vec3 w1 = unit(q[0].x, q[0].y, s2), w2 = unit(q[1].x, q[1].y, s2);
  if (!rotation_from_ray_pairs(u1, u2, w1, w2, work, out.data() + 1)) return false;
  out[0] = factor;
  return true;
}

}  // namespace

std::size_t rotation3_est_2view_2point::solve(std::span<const point_correspondence> s,
                                              std::span<model_type> out) {
  const normalised p1 = normalise(view1, s[0].x1, s[0].y1), p2 = normalise(view1, s[1].x1, s[1].y1);
  const normalised q1 = normalise(view2, s[0].x2, s[0].y2), q2 = normalise(view2, s[1].x2, s[1].y2);
  return rotation_from_ray_pairs(unit(p1.x, p1.y, 1), unit(p2.x, p2.y, 1), unit(q1.x, q1.y, 1),
                                 unit(q2.x, q2.y, 1), work, out[0].data())
             ? 1
             : 0;
}

// A factor lambda on view 2's focal length turns its ray into (x / lambda, y / lambda, 1), a
// multiple of (x, y, lambda), so lambda enters as the third component while view 1 keeps 1. out
// needs room for two models.
std::size_t rotation3_fl1_est_2view_2point::solve(std::span<const point_correspondence> s,
                                                  std::span<model_type> out) {
  const normalised p[2] = {normalise(view1, s[0].x1, s[0].y1), normalise(view1, s[1].x1, s[1].y1)};
  const normalised q[2] = {normalise(view2, s[0].x2, s[0].y2), normalise(view2, s[1].x2, s[1].y2)};
  // Equal angles between the two rays in both views, a quadratic in t = factor^2.
  const double p12 = p[0].x * p[1].x + p[0].y * p[1].y;
  const double pp1 = p[0].x * p[0].x + p[0].y * p[0].y, pp2 = p[1].x * p[1].x + p[1].y * p[1].y;
  const double q12 = q[0].x * q[1].x + q[0].y * q[1].y;
  const double qq1 = q[0].x * q[0].x + q[0].y * q[0].y, qq2 = q[1].x * q[1].x + q[1].y * q[1].y;
  // With t = lambda^2 the squared cosines are G / K in view 1 and (q12 + t)^2 / ((qq1 + t)(qq2 +
  // t)) in view 2. Cross-multiplying gives a t^2 + b t + c = 0.
  const double G = (p12 + 1) * (p12 + 1), K = (pp1 + 1) * (pp2 + 1);
  const double a = G - K;
  const double b = G * (qq1 + qq2) - 2 * K * q12;
  const double c = G * qq1 * qq2 - K * q12 * q12;
  const double D = b * b - 4 * a * c;
  if (!(D > 0)) return 0;
  // Giving the square root b's own sign avoids cancellation; the second root follows from the
  // product c / a. For a = -1, b = 3, c = 4: D = 25, r = -4, roots 4 and -1, so 4 passes and
  // lambda = 2.
  const double r = -(b + (b > 0 ? 1.0 : -1.0) * std::sqrt(D)) / 2;
  const double roots[2] = {r / a, c / r};
  std::size_t m = 0;
  for (const double t : roots) {
    if (!(t > 0) || !std::isfinite(t)) continue;  // also a = 0 or r = 0
    const double lambda = std::sqrt(t);
    // m advances on success, so the slot of a failed candidate is reused.
    if (factor_model(p, 1.0, q, lambda, lambda, work, out[m])) ++m;
  }
  return m;
}

// Here lambda scales both focal lengths and is the third component in both views. Both sides of
// the angle condition then start with t^4, which cancels and leaves a cubic with up to three
// models.
std::size_t rotation3_fl_est_2view_2point::solve(std::span<const point_correspondence> s,
                                                 std::span<model_type> out) {
  const normalised p[2] = {normalise(view1, s[0].x1, s[0].y1), normalise(view1, s[1].x1, s[1].y1)};
  const normalised q[2] = {normalise(view2, s[0].x2, s[0].y2), normalise(view2, s[1].x2, s[1].y2)};
  const double A = p[0].x * p[0].x + p[0].y * p[0].y, B = p[1].x * p[1].x + p[1].y * p[1].y;
  const double P = p[0].x * p[1].x + p[0].y * p[1].y;
  const double E = q[0].x * q[0].x + q[0].y * q[0].y, F = q[1].x * q[1].x + q[1].y * q[1].y;
  const double Q = q[0].x * q[1].x + q[0].y * q[1].y;
  // (P + t)^2 (E + t)(F + t) = (Q + t)^2 (A + t)(B + t) without its t^4 term.
  const double c3 = 2 * P - A - B + E - 2 * Q + F;
  const double c2 = 2 * P * E - A * B + (2 * P + E) * F + P * P - Q * Q - 2 * Q * (A + B);
  const double c1 = (P * P + 2 * E * P) * F - (A + B) * Q * Q + E * P * P - 2 * A * B * Q;
  const double c0 = E * P * P * F - A * B * Q * Q;
  double roots[3];
  const int count = cubic_roots_real(c3, c2, c1, c0, roots);
  std::size_t m = 0;
  for (int i = 0; i < count; ++i) {
    const double t = roots[i];
    // With A = B = 1, E = F = 4 and P = Q = 0 the cubic is 6 t^3 + 15 t^2, whose roots 0 and -2.5
    // are both dropped here.
    if (!(t > 0) || !std::isfinite(t)) continue;
    const double lambda = std::sqrt(t);
    if (factor_model(p, lambda, q, lambda, lambda, work, out[m])) ++m;
  }
  return m;
}

// At most one model per sample. It carries no leading factor, so it is copied whole; without
// success rotation stays zero.
rotation3_est_2view_2point_ransac::rotation3_est_2view_2point_ransac(
    const rotation_estimation_input& in, std::mt19937& rng)
    : result(estimate<rotation3_est_2view_2point, focal_factors::none>(in, 1, rng)) {
  if (result.status == ransac_status::success) rotation = result.model;
}

rotation3_fl1_est_2view_2point_ransac::rotation3_fl1_est_2view_2point_ransac(
    const rotation_estimation_input& in, std::mt19937& rng)
    : result(estimate<rotation3_fl1_est_2view_2point, focal_factors::view2>(in, 2, rng)) {
  if (result.status == ransac_status::success) {
    focal_factor = result.model[0];
    std::copy(result.model.begin() + 1, result.model.end(), rotation.begin());
  }
}

rotation3_fl_est_2view_2point_ransac::rotation3_fl_est_2view_2point_ransac(
    const rotation_estimation_input& in, std::mt19937& rng)
    : result(estimate<rotation3_fl_est_2view_2point, focal_factors::common>(in, 3, rng)) {
  if (result.status == ransac_status::success) {
    focal_factor = result.model[0];
    std::copy(result.model.begin() + 1, result.model.end(), rotation.begin());
  }
}

}  // namespace solvix
