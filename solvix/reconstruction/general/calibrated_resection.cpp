/*
 * Estimates a camera pose from point-to-pixel matches under RANSAC. Three matches become unit
 * bearings and world points, a quartic in one cosine yields up to four poses, and these are packed
 * as hypotheses. The scorer projects the matches through a hypothesis, sums truncated squared
 * pixel errors and flags the inliers. The solver works in normalised coordinates and the scorer in
 * pixels, so both must hold the same intrinsics.
 */
#include "solvix/reconstruction/general/calibrated_resection.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "solvix/math/polynomial_roots.h"
#include "solvix/math/rodrigues.h"
#include "solvix/twoview/finite_input.h"

namespace solvix {

namespace {

struct vec3 {
  double x, y, z;
};

vec3 operator-(const vec3& a, const vec3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
vec3 operator*(double s, const vec3& a) { return {s * a.x, s * a.y, s * a.z}; }
double dot(const vec3& a, const vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(const vec3& a) { return std::sqrt(dot(a, a)); }
vec3 cross(const vec3& a, const vec3& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
// Unit ray through the normalised image point at depth 1. The root is at least 1, so the division
// cannot hit zero.
vec3 bearing(double x, double y) {
  const double l = std::sqrt(x * x + y * y + 1.0);
  return {x / l, y / l, 1.0 / l};
}

// Relative size below which a length counts as vanished.
constexpr double negligible = 1e-12;

// The closed-form quartic loses digits near a double root (two close real
// roots can come back as one conjugate pair): a few Newton steps on the
// real part, each kept only when it lowers the polynomial's magnitude.
double polished_root(const double* a, double c) {
  // Horner form, highest power first, the order in which the coefficients array is filled below.
  auto value = [a](double x) { return (((a[0] * x + a[1]) * x + a[2]) * x + a[3]) * x + a[4]; };
  double pc = value(c);
  for (int step = 0; step < 3 && pc != 0.0; ++step) {
    const double slope = ((4.0 * a[0] * c + 3.0 * a[1]) * c + 2.0 * a[2]) * c + a[3];
    if (slope == 0.0) break;
    const double next = c - pc / slope;
    const double pn = value(next);
    // Written as a negated comparison so that a NaN also ends the loop with the last good value.
    // For x^4 - 1 from c = 1.1, the first step goes to about 1.0128 and the value falls from
    // 0.4641 to about 0.052, so it is kept.
    if (!(std::fabs(pn) < std::fabs(pc))) break;
    c = next;
    pc = pn;
  }
  return c;
}

}  // namespace

// Builds one orthonormal frame from the bearings (e1, e2, e3) and one from the points (n1, n2,
// n3). The remaining unknowns are two angles: the quartic gives the cosine of one, and the other
// follows from it. Array entries whose bit ends up clear are left unwritten.
unsigned pose_est_3point::compute_poses(const double* P1_, const double* P2_, const double* P3_,
                                        double x1, double y1, double x2, double y2, double x3,
                                        double y3, std::array<double, 9>* rotations,
                                        std::array<double, 3>* translations) {
  vec3 P1{P1_[0], P1_[1], P1_[2]}, P2{P2_[0], P2_[1], P2_[2]};
  const vec3 P3{P3_[0], P3_[1], P3_[2]};
  vec3 f1 = bearing(x1, y1), f2 = bearing(x2, y2);
  const vec3 f3 = bearing(x3, y3);
  // Puts f3 on the non-positive side of the plane of f1 and f2, which lets sin_t below take the
  // positive root. Each bearing moves with its point, so the matches stay intact and the resulting
  // pose needs no swap back.
  if (dot(cross(f1, f2), f3) > 0.0) {
    std::swap(f1, f2);
    std::swap(P1, P2);
  }

  const vec3 c12 = cross(f1, f2);
  const double l12 = length(c12);
  if (!(l12 > negligible)) return 0;
  const vec3 e1 = f1, e3 = (1.0 / l12) * c12, e2 = cross(e3, e1);

  const vec3 d = P2 - P1;
  const double d12 = length(d);
  // Relative to the coordinates' size: two points 1e6 from the origin must lie more than 2e-6
  // apart. Two points both at the origin give 0 > 0 and are refused as well.
  if (!(d12 > negligible * (length(P1) + length(P2)))) return 0;
  const vec3 n1 = (1.0 / d12) * d;
  const vec3 q = P3 - P1;
  const vec3 c13 = cross(n1, q);
  const double l13 = length(c13);
  // l13 is the distance of P3 from the line P1P2, so this refuses collinear points, and P3 equal
  // to P1 through 0 > 0.
  if (!(l13 > negligible * length(q))) return 0;
  const vec3 n3 = (1.0 / l13) * c13, n2 = cross(n3, n1);
  // In the point frame P1 is the origin, P2 is (d12, 0, 0) and P3 is (p1, p2, 0).
  const double p1 = dot(n1, q), p2 = dot(n2, q);

  const double e3f3 = dot(e3, f3);
  // The component vanishes when the three bearings lie in one plane; it is the divisor of phi1 and
  // phi2.
  if (!(std::fabs(e3f3) > negligible)) return 0;
  const double phi1 = dot(e1, f3) / e3f3, phi2 = dot(e2, f3) / e3f3;
  if (phi2 == 0.0) return 0;
  const double cos_beta = dot(f1, f2);
  // b is the cotangent of the angle between f1 and f2: a cosine of 0.6 gives sqrt(1 / 0.64 - 1) =
  // 0.75. The root loses the sign, which the next line restores. For nearly parallel bearings the
  // difference can round to zero or below; b is then infinite or NaN and the finiteness test on
  // the coefficients ends the attempt.
  double b = std::sqrt(1.0 / (1.0 - cos_beta * cos_beta) - 1.0);
  if (cos_beta < 0.0) b = -b;

  const double p1_2 = p1 * p1, p1_3 = p1_2 * p1, p1_4 = p1_3 * p1;
  const double p2_2 = p2 * p2, p2_3 = p2_2 * p2, p2_4 = p2_3 * p2;
  const double d12_2 = d12 * d12, b2 = b * b;
  const double phi1_2 = phi1 * phi1, phi2_2 = phi2 * phi2;
  // Coefficients of the quartic in cos_t. a4 equals -p2^4 (phi1^2 + phi2^2 + 1), so it reaches
  // zero just by underflow, as with p2 = 1e-90; the test below catches that before the solve.
  const double a4 = -phi2_2 * p2_4 - p2_4 * phi1_2 - p2_4;
  const double a3 = 2.0 * p2_3 * d12 * b + 2.0 * phi2_2 * p2_3 * d12 * b -
                    2.0 * phi2 * p2_3 * phi1 * d12;
  const double a2 = -phi2_2 * p2_2 * p1_2 - phi2_2 * p2_2 * d12_2 * b2 - phi2_2 * p2_2 * d12_2 +
                    phi2_2 * p2_4 + p2_4 * phi1_2 + 2.0 * p1 * p2_2 * d12 +
                    2.0 * phi1 * phi2 * p1 * p2_2 * d12 * b - p2_2 * p1_2 * phi1_2 +
                    2.0 * p1 * p2_2 * phi2_2 * d12 - p2_2 * d12_2 * b2 - 2.0 * p1_2 * p2_2;
  const double a1 = 2.0 * p1_2 * p2 * d12 * b + 2.0 * phi2 * p2_3 * phi1 * d12 -
                    2.0 * phi2_2 * p2_3 * d12 * b - 2.0 * p1 * p2 * d12_2 * b;
  const double a0 = -2.0 * phi2 * p2_2 * phi1 * p1 * d12 * b + phi2_2 * p2_2 * d12_2 +
                    2.0 * p1_3 * d12 - p1_2 * d12_2 + phi2_2 * p2_2 * p1_2 - p1_4 -
                    2.0 * phi2_2 * p2_2 * p1 * d12 + p2_2 * phi1_2 * p1_2 +
                    phi2_2 * p2_2 * d12_2 * b2;
  const double coefficients[5] = {a4, a3, a2, a1, a0};
  if (!all_finite(coefficients, 5) || a4 == 0.0) return 0;

  double roots[8];
  solve_quartic(a4, a3, a2, a1, a0, roots[0], roots[1], roots[2], roots[3], roots[4], roots[5],
                roots[6], roots[7]);

  unsigned mask = 15;
  for (int i = 0; i < 4; ++i) {
    // Real parts sit at the even positions. The imaginary parts are not consulted, so a conjugate
    // pair can also yield candidates, which scoring then has to rank.
    const double c = polished_root(coefficients, roots[2 * i]);
    // Also refuses a NaN root. A cosine slightly beyond 1 is dropped, not clamped, and the square
    // root below stays real.
    if (!(c >= -1.0 && c <= 1.0)) {
      mask &= ~(1u << i);
      continue;
    }
    const double cos_t = c, sin_t = std::sqrt(1.0 - c * c);
    const double cot_a = (-phi1 * p1 / phi2 - c * p2 + d12 * b) / (-phi1 * c * p2 / phi2 + p1 - d12);
    // The angle lies between 0 and pi, so its sine is non-negative and the cosine takes the sign
    // of the cotangent: cot_a = -0.75 gives sin_a = 0.8 and cos_a = -0.6.
    const double sin_a = std::sqrt(1.0 / (cot_a * cot_a + 1.0));
    double cos_a = std::sqrt(1.0 - sin_a * sin_a);
    if (cot_a < 0.0) cos_a = -cos_a;
    // Distance from P1 to the camera centre, by the law of sines in the triangle of P1, P2 and the
    // centre. Op is that centre in the point frame.
    const double k = d12 * (b * sin_a + cos_a);
    const vec3 Op{k * cos_a, k * cos_t * sin_a, k * sin_t * sin_a};
    // O = P1 + N^T O'.
    const vec3 O{P1.x + n1.x * Op.x + n2.x * Op.y + n3.x * Op.z,
                 P1.y + n1.y * Op.x + n2.y * Op.y + n3.y * Op.z,
                 P1.z + n1.z * Op.x + n2.z * Op.y + n3.z * Op.z};
    const double Q[9] = {-cos_a,     -sin_a * cos_t, -sin_a * sin_t,  //
                         sin_a,      -cos_a * cos_t, -cos_a * sin_t,  //
                         0.0,        -sin_t,         cos_t};
    // R = T^T Q N, with T's rows e1, e2, e3 and N's rows n1, n2, n3.
    const double T[9] = {e1.x, e1.y, e1.z, e2.x, e2.y, e2.z, e3.x, e3.y, e3.z};
    const double N[9] = {n1.x, n1.y, n1.z, n2.x, n2.y, n2.z, n3.x, n3.y, n3.z};
    double QN[9], R[9];
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) {
        double v = 0.0;
        for (int j = 0; j < 3; ++j) v += Q[3 * r + j] * N[3 * j + s];
        QN[3 * r + s] = v;
      }
    for (int r = 0; r < 3; ++r)
      for (int s = 0; s < 3; ++s) {
        double v = 0.0;
        for (int j = 0; j < 3; ++j) v += T[3 * j + r] * QN[3 * j + s];
        R[3 * r + s] = v;
      }
    // O is the camera centre in world coordinates, and a centre maps to zero under R X + t, hence
    // t = -R O.
    const double t[3] = {-(R[0] * O.x + R[1] * O.y + R[2] * O.z),
                         -(R[3] * O.x + R[4] * O.y + R[5] * O.z),
                         -(R[6] * O.x + R[7] * O.y + R[8] * O.z)};
    // Catches what the divisions in cot_a can produce, such as 0/0, before the pose reaches the
    // caller.
    if (!all_finite(R, 9) || !all_finite(t, 3)) {
      mask &= ~(1u << i);
      continue;
    }
    std::copy(R, R + 9, rotations[i].begin());
    std::copy(t, t + 3, translations[i].begin());
  }
  return mask;
}

// Uses the first three rows of the sample and packs the surviving poses without gaps, so a
// position in poses is not a root index. It stops early when poses is full.
std::size_t pose_est_3point::solve(std::span<const resection_row> sample,
                                   std::span<pose_hypothesis> poses) const {
  if (sample.size() < 3) return 0;
  const auto [f, cx, cy, a] = intrinsics;
  double x[3], y[3], P[3][3];
  for (int i = 0; i < 3; ++i) {
    x[i] = (sample[i].u - cx) / f;
    // The vertical focal length is f * a. With f = 1000 and a = 1.2, a pixel 600 below cy becomes
    // 0.5.
    y[i] = (sample[i].v - cy) / (f * a);
    P[i][0] = sample[i].X;
    P[i][1] = sample[i].Y;
    P[i][2] = sample[i].Z;
  }
  std::array<double, 9> rotations[4];
  std::array<double, 3> translations[4];
  const unsigned mask =
      compute_poses(P[0], P[1], P[2], x[0], y[0], x[1], y[1], x[2], y[2], rotations, translations);
  std::size_t written = 0;
  for (int i = 0; i < 4 && written < poses.size(); ++i) {
    if (!(mask & (1u << i))) continue;
    pose_hypothesis& h = poses[written++];
    inverse_rodrigues(rotations[i].data(), h.data());
    std::copy(translations[i].begin(), translations[i].end(), h.begin() + 3);
  }
  return written;
}

// Writes one flag per match as it sums, so flags needs room for n entries. With f = 1000, cx =
// 500, Xc = 0.1 and Zc = 2 the prediction is 550; an observed u of 553 adds 9 to the squared
// error, which is compared with the squared threshold.
double calibrated_resection::residual(const pose_hypothesis& pose, std::uint64_t n,
                                      const resection_matches& matches,
                                      std::span<std::uint32_t> flags) const {
  double R[9];
  rodrigues(pose.data(), R);
  const auto [f, cx, cy, a] = intrinsics;
  double cost = 0.0;
  for (std::uint64_t i = 0; i < n; ++i) {
    const double X = matches.X(i), Y = matches.Y(i), Z = matches.Z(i);
    const double Xc = R[0] * X + R[1] * Y + R[2] * Z + pose[3];
    const double Yc = R[3] * X + R[4] * Y + R[5] * Z + pose[4];
    const double Zc = R[6] * X + R[7] * Y + R[8] * Z + pose[5];
    const double du = matches.u(i) - (f * Xc / Zc + cx);
    const double dv = matches.v(i) - (f * a * Yc / Zc + cy);
    cost += msac_cost(du * du + dv * dv, squared_threshold, flags[i]);
  }
  return cost;
}

std::uint64_t calibrated_resection_result::outlier_count() const {
  return static_cast<std::uint64_t>(std::count(inliers.begin(), inliers.end(), 0u));
}

calibrated_resection_result calibrated_resection_ransac(std::uint64_t n,
                                                        const resection_matches& matches,
                                                        const camera_intrinsics& intrinsics,
                                                        double threshold,
                                                        std::uint64_t max_trials,
                                                        double confidence, std::mt19937& rng) {
  calibrated_resection_result result;
  if (n <= 4) return result;
  const pose_est_3point solver{intrinsics};
  const calibrated_resection scorer{intrinsics, threshold * threshold};
  // The solver reads three rows per sample and can return four poses, matching the 3 and 4 here.
  ransac_result<pose_hypothesis> search = ransac_estimate(
      n, matches, 3, 4, solver, scorer, max_trials, confidence, rng, resection_row_builder{});
  // Copied before the status test, so a failed search still reports its trials.
  result.trials = search.trials;
  if (search.status != ransac_status::success) return result;
  result.failed = false;
  result.inliers = std::move(search.inliers);
  result.best = search.model;
  result.cost = search.cost;
  // Rotation and translation are derived from best, so the three fields describe one pose.
  rodrigues(result.best.data(), result.rotation.data());
  std::copy(result.best.begin() + 3, result.best.end(), result.translation.begin());
  return result;
}

}  // namespace solvix
