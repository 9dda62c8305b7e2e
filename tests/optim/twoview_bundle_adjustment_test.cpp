// The two-view adjusters: calibrated (rotation and direction of the second
// camera) and projective (M and the direction of the second camera's
// 3-vector), with their restart after bad points and their failures.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_adjusters.h"
#include "tests/support/log_capture.h"

namespace solvix::optim {
namespace {

using vistrel::support::LogCapture;

// Observations are generated with these values, so solving with kK starts from the true
// intrinsics. The order is focal, cx, cy, aspect, as k7 and the projective k arrays repeat.
const camera_intrinsics kK{1000.0, 320.0, 240.0, 1.0};

struct pair_scene {
  double R1[9];
  double t1[3];
  // One flat array holds all X, Y, Z triples, then all pixel pairs of camera 0, then those of
  // camera 1.
  twoview_sba_points points;
};

// Camera 0 at [I | 0], camera 1 rotated and moved by |t| = norm. `far`
// points lie so deep that their depth is not determined.
pair_scene make_pair(int count, const std::vector<int>& far, double norm, double noise,
                     unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> n(0.0, noise);
  pair_scene s;
  const double w[3] = {0.02, -0.15, 0.01};
  rodrigues(w, s.R1);
  // The factors form a unit vector, since 0.95² + 0.1² + 0.0875 = 1, so |t1| equals norm.
  s.t1[0] = -norm * 0.95;
  s.t1[1] = norm * 0.1;
  s.t1[2] = norm * std::sqrt(1.0 - 0.95 * 0.95 - 0.01);
  s.points.count = static_cast<std::uint64_t>(count);
  // Seven doubles per point: three coordinates and two pixels in each of two views. With 40
  // points, o0 starts at index 120 and o1 at 200.
  s.points.data.assign(7 * static_cast<std::size_t>(count), 0.0);
  double* X = s.points.data.data();
  double* o0 = X + 3 * count;
  double* o1 = o0 + 2 * count;
  for (int i = 0; i < count; ++i) {
    // Depths lie between 4 and 8. A braced list is evaluated left to right, so the draws keep a
    // fixed order for a given seed.
    double P[3] = {2.0 * u(rng), 1.5 * u(rng), 6.0 + 2.0 * u(rng)};
    for (int f : far)
      if (f == i) {
        // Scaling all three coordinates keeps the point on the same ray of camera 0. In camera 1
        // the shift from t1 shrinks to about 1000 * 2.5 / 4e8, or 6e-6 pixels, far below the
        // noise, so the two views no longer fix the depth.
        P[0] *= 1e8;
        P[1] *= 1e8;
        P[2] *= 1e8;
      }
    double Pc[3];
    for (int r = 0; r < 3; ++r)
      Pc[r] = s.R1[3 * r] * P[0] + s.R1[3 * r + 1] * P[1] + s.R1[3 * r + 2] * P[2] + s.t1[r];
    o0[2 * i] = kK.focal * P[0] / P[2] + kK.cx + n(rng);
    o0[2 * i + 1] = kK.focal * P[1] / P[2] + kK.cy + n(rng);
    o1[2 * i] = kK.focal * Pc[0] / Pc[2] + kK.cx + n(rng);
    o1[2 * i + 1] = kK.focal * Pc[1] / Pc[2] + kK.cy + n(rng);
    // A slightly wrong start for the adjuster.
    for (int k = 0; k < 3; ++k) X[3 * i + k] = P[k] * (1.0 + 0.002 * u(rng));
  }
  return s;
}

const double kIdentity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
const double kZero[3] = {0, 0, 0};

TEST(TwoViewCalibrated, DropsPlantedDegeneratePointsAndKeepsTheTranslationLength) {
  const double norm = 2.5;
  const std::vector<int> far = {3, 17};
  pair_scene s = make_pair(40, far, norm, 0.3, 1);
  // The shifted start is about 2.453 long, not 2.5. The length check below therefore compares with
  // n_start, while the direction is compared with the true t1.
  double t_start[3] = {s.t1[0] + 0.05, s.t1[1], s.t1[2]};
  const sba_calibrated_camera cams[2] = {sba_calibrated_camera(kIdentity, kZero, kK, 39, 0),
                                         sba_calibrated_camera(s.R1, t_start, kK, 39, 1)};
  const double n_start = cams[1].translation_norm;
  auto adjuster = std::make_unique<calibrated_bundle_adjuster>();
  const std::int32_t level = 2;
  LogCapture log;
  solve_twoview_calibrated(*adjuster, s.points, shared_intrinsics{kK, 39}, cams, true, 50,
                           &level, [] {});
  ASSERT_FALSE(adjuster->error_flag) << log.text();
  EXPECT_TRUE(stopped_normally(adjuster->control.info));
  // The flags are indexed by the caller's point numbers, which must still hold after the restart
  // has dropped points.
  for (std::size_t p = 0; p < adjuster->excluded.size(); ++p)
    EXPECT_EQ(adjuster->excluded[p], (p == 3 || p == 17) ? 1u : 0u) << p;
  const auto& t = adjuster->cameras[1].translation;
  EXPECT_NEAR(std::hypot(t[0], t[1], t[2]), n_start, 1e-12 * n_start);
  EXPECT_NE(log.text().find("(2, 0) bad points detected. Restart the optimizer.\n"),
            std::string::npos);
  // The first camera is held.
  EXPECT_EQ(adjuster->cameras[0].rotation, cams[0].rotation);
  // Direction recovered to the noise.
  const double dot = (t[0] * s.t1[0] + t[1] * s.t1[1] + t[2] * s.t1[2]) / (n_start * norm);
  // Dividing by both lengths makes dot the cosine of the angle between the translations; this
  // bound allows about 0.8 degrees.
  EXPECT_GT(dot, 1.0 - 1e-4);
}

// Forward differences reach the same minimum as the analytic Jacobian.
TEST(TwoViewCalibrated, ForwardDifferencesAgreeWithTheAnalyticJacobian) {
  pair_scene s = make_pair(30, {}, 1.5, 0.3, 8);
  double t_start[3] = {s.t1[0] + 0.03, s.t1[1] - 0.02, s.t1[2]};
  // The second camera starts with a focal length 1% too long, so the two runs have an intrinsic
  // error to work on as well as a translation error.
  const camera_intrinsics k7{1010.0, kK.cx, kK.cy, kK.aspect};
  const sba_calibrated_camera cams[2] = {sba_calibrated_camera(kIdentity, kZero, kK, 7, 0),
                                         sba_calibrated_camera(s.R1, t_start, k7, 7, 1)};
  const std::int32_t level = 5;
  // Separate adjusters keep the second run from inheriting anything from the first; the Jacobian
  // switch is the only argument that differs.
  calibrated_bundle_adjuster analytic, differences;
  solve_twoview_calibrated(analytic, s.points, shared_intrinsics{kK, 7}, cams, true, 100, &level,
                           [] {});
  solve_twoview_calibrated(differences, s.points, shared_intrinsics{kK, 7}, cams, false, 100,
                           &level, [] {});
  ASSERT_FALSE(analytic.error_flag);
  ASSERT_FALSE(differences.error_flag);
  for (int i = 0; i < 9; ++i)
    EXPECT_NEAR(differences.cameras[1].rotation[i], analytic.cameras[1].rotation[i], 1e-6);
  for (int i = 0; i < 3; ++i)
    EXPECT_NEAR(differences.cameras[1].translation[i], analytic.cameras[1].translation[i], 1e-6);
  // The focal length is near 1000, so 1e-3 here is about as strict, relatively, as 1e-6 on the
  // rotation entries.
  EXPECT_NEAR(differences.cameras[1].intrinsics.focal, analytic.cameras[1].intrinsics.focal,
              1e-3);
  EXPECT_NEAR(differences.cameras[0].intrinsics.focal, analytic.cameras[0].intrinsics.focal,
              1e-3);
}

// A zero vector has no direction to adjust. The observations come from a real baseline of 1, so
// only the camera's start is at fault, and the failure arrives through error_flag, not an
// exception.
TEST(TwoViewCalibrated, ZeroTranslationFailsBeforeRunning) {
  pair_scene s = make_pair(20, {}, 1.0, 0.0, 2);
  const sba_calibrated_camera cams[2] = {sba_calibrated_camera(kIdentity, kZero, kK, 39, 0),
                                         sba_calibrated_camera(s.R1, kZero, kK, 39, 1)};
  calibrated_bundle_adjuster adjuster;
  const std::int32_t level = 5;
  solve_twoview_calibrated(adjuster, s.points, shared_intrinsics{kK, 39}, cams, true, 10, &level,
                           [] {});
  EXPECT_TRUE(adjuster.error_flag);
}

struct projective_run {
  std::unique_ptr<projective_bundle_adjuster> adjuster;
  std::string log;
  // Problem size at the first progress call; both stay 0 if the solver fails before calling it.
  std::uint64_t first_m = 0, first_n = 0;
};

projective_run run_projective(const pair_scene& s, std::int32_t level, std::uint64_t iterations) {
  const double k[4] = {kK.focal, kK.cx, kK.cy, kK.aspect};
  const sba_projective_camera cams[2] = {sba_projective_camera(k, kIdentity, kZero, 0),
                                         sba_projective_camera(k, s.R1, s.t1, 1)};
  projective_run run;
  run.adjuster = std::make_unique<projective_bundle_adjuster>();
  LogCapture log;
  projective_bundle_adjuster* a = run.adjuster.get();
  bool first = true;
  solve_twoview_projective(*a, s.points, cams, true, iterations, &level, [&] {
    // Only the first call is recorded, because a restart with fewer points would change m and n.
    if (!first) return;
    first = false;
    run.first_m = a->control.m;
    run.first_n = a->control.n;
  });
  run.log = log.text();
  return run;
}

// Each point gives 4 residuals and 3 unknowns, and the second camera adds 11: nine for M and two
// for a direction. So m = 4 * 11 = 44 and n = 3 * 11 + 11 = 44, the smallest count with n <= m.
TEST(TwoViewProjective, ElevenPointsGiveSquareSystem) {
  const pair_scene s = make_pair(11, {}, 1.0, 0.2, 3);
  const projective_run r = run_projective(s, 5, 20);
  EXPECT_EQ(r.first_m, 44u);
  EXPECT_EQ(r.first_n, 44u);
  EXPECT_FALSE(r.adjuster->error_flag) << r.log;
  // The held camera comes back bit for bit; the other keeps |t|.
  const sba_projective_camera& c0 = r.adjuster->cameras[0].camera;
  // Exact comparison is intended: a held camera must not pass through any arithmetic that rounds.
  EXPECT_EQ(c0.M[0], 1.0);
  EXPECT_EQ(c0.t[0], 0.0);
  const auto& t = r.adjuster->cameras[1].camera.t;
  EXPECT_NEAR(std::hypot(t[0], t[1], t[2]), 1.0, 1e-12);
}

TEST(TwoViewProjective, TooFewPointsAfterARestartFailsWithBareStopText) {
  // Twelve points start with m = 48 and n = 47. Dropping two leaves m = 40 and n = 41, so the
  // restarted problem cannot be solved.
  const pair_scene s = make_pair(12, {4, 9}, 1.0, 0.2, 4);
  const projective_run r = run_projective(s, 2, 20);
  EXPECT_TRUE(r.adjuster->error_flag);
  const std::string restart = "(2, 0) bad points detected. Restart the optimizer.\n";
  const std::size_t at = r.log.find(restart);
  ASSERT_NE(at, std::string::npos) << r.log;
  // The assertion above guarantees a log longer than three characters, so the subtraction cannot
  // wrap. The stop text must come last, with no newline after it.
  EXPECT_EQ(r.log.substr(r.log.size() - 3), "n>m");
  EXPECT_EQ(r.adjuster->excluded[4], 1u);
  EXPECT_EQ(r.adjuster->excluded[9], 1u);
}

TEST(TwoViewProjective, EveryPointFlaggedLeavesNoResiduals) {
  std::vector<int> all(12);
  for (int i = 0; i < 12; ++i) all[static_cast<std::size_t>(i)] = i;
  const pair_scene s = make_pair(12, all, 1.0, 0.0, 5);
  const projective_run r = run_projective(s, 5, 20);
  EXPECT_TRUE(r.adjuster->error_flag);
  // The whole log is compared, so at this level no restart line may precede the stop text.
  EXPECT_EQ(r.log, "m==0 || n==0");
}

TEST(TwoViewProjective, ZeroThreeVectorFailsBeforeRunning) {
  pair_scene s = make_pair(20, {}, 1.0, 0.0, 6);
  // Cleared after the observations were made, so the images still show a baseline of 1 and only
  // the starting vector is zero.
  s.t1[0] = s.t1[1] = s.t1[2] = 0.0;
  const projective_run r = run_projective(s, 5, 10);
  EXPECT_TRUE(r.adjuster->error_flag);
  // Unlike the n>m and m==0 stops, this failure logs nothing.
  EXPECT_TRUE(r.log.empty());
}

TEST(TwoViewProjective, EmptyProgressFunctionThrows) {
  const pair_scene s = make_pair(15, {}, 1.0, 0.2, 7);
  const double k[4] = {kK.focal, kK.cx, kK.cy, kK.aspect};
  const sba_projective_camera cams[2] = {sba_projective_camera(k, kIdentity, kZero, 0),
                                         sba_projective_camera(k, s.R1, s.t1, 1)};
  projective_bundle_adjuster adjuster;
  const std::int32_t level = 5;
  // The empty braces make a function object with no target, unlike the do-nothing lambda used
  // elsewhere. Fifteen points give m = 60 and n = 56, so the size does not stop the run before the
  // call that throws.
  EXPECT_THROW(solve_twoview_projective(adjuster, s.points, cams, true, 10, &level, {}),
               boost::bad_function_call);
}

}  // namespace
}  // namespace solvix::optim
