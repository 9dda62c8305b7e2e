// The rotation-model adjuster: its Jacobian, normal equations and Schur
// step against independent evaluations, its bad-point rule and its drivers.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include <Eigen/Dense>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_point_blocks.h"
#include "solvix/optim/sba_rotation_drivers.h"
#include "tests/support/jacobian_check.h"
#include "tests/support/log_capture.h"
#include "tests/support/sba_dense_oracle.h"
#include "tests/support/sba_test_peer.h"

namespace vistrel::testing {
namespace {

using solvix::optim::peer_of;
using solvix::optim::rotation_bundle_adjuster;
using solvix::optim::rotation_camera_block;

// Three cameras panning, twelve rays; each ray seen by two or three cameras.
struct Scene {
  std::vector<rotation_camera_block> cameras;
  solvix::shared_intrinsics shared;
  // Two values per ray, elevation then azimuth.
  std::vector<double> angles;
  // Ray p owns the observations from offsets[p] up to but not including offsets[p + 1]. The
  // leading 0 makes that hold for the first ray too, and observation_cameras gives the camera
  // index of each observation.
  std::vector<std::size_t> offsets{0}, observation_cameras;
  // Two observation values but one weight for each entry of observation_cameras.
  std::vector<double> observations, weights;
};

// Builds the same scene on each call with the same arguments, because the generator's seed is
// fixed. With first_free false camera 0 is held, which fixes the common rotation of cameras and
// rays that the observations cannot determine.
Scene make_scene(std::uint32_t id, bool first_free, double noise) {
  Scene s;
  std::mt19937 rng(7);
  std::normal_distribution<double> n01(0.0, 1.0);
  const double focals[3] = {1400.0, 1500.0, 1600.0};
  for (int c = 0; c < 3; ++c) {
    const double r[3] = {0.02 * c, 0.15 * c, -0.01 * c};
    double R[9];
    solvix::rodrigues(r, R);
    s.cameras.emplace_back(solvix::camera_intrinsics{focals[c], 960, 540, 1.0}, id, R,
                           c == 0 && !first_free ? 0 : 1);
  }
  s.shared = {{1450.0, 960, 540, 1.0}, id};
  for (int p = 0; p < 12; ++p) {
    // Rays about the optical axis +z, spread over the image.
    const double e = 1.2 + 0.02 * p;
    // Elevation pi / 2 is the +z axis, so 1.2 to 1.42 puts the rays about 0.37 down to 0.15
    // radians off it, and the azimuth steps carry them round it.
    const double a = 0.53 * p;
    s.angles.push_back(e);
    s.angles.push_back(a);
    // Even rays start at camera 0 and get three observations, odd ones start at camera 1 and get
    // two. That makes 6 * 3 + 6 * 2 = 30 observations, or 60 residuals.
    for (int c = p % 2; c < 3; ++c) {
      // Truth lives in the unperturbed cameras; observations get noise.
      double residual[2];
      // A copy, so that replacing the focal below leaves the scene's camera as it was.
      solvix::camera_intrinsics k = s.cameras[c].intrinsics;
      // Id 9 projects with the shared focal, 1450, and not with the cameras' 1400, 1500 and 1600.
      // Observations made with the latter would not fit the model being solved.
      if (id == 9) k.focal = s.shared.intrinsics.focal;
      // Against an observation of (0, 0) the residual is the projection itself, so it can be
      // stored as the measurement once noise is added.
      solvix::optim::rotation_observation_residual(s.cameras[c].rotation.data(), k, e, a, 0, 0,
                                                   residual);
      s.observation_cameras.push_back(c);
      s.observations.push_back(residual[0] + noise * n01(rng));
      s.observations.push_back(residual[1] + noise * n01(rng));
      s.weights.push_back(1.0);
    }
    // Closes this ray's range and opens the next one, so offsets ends up one longer than the
    // number of rays.
    s.offsets.push_back(s.observation_cameras.size());
  }
  return s;
}

// The group is made of raw pointers into the vectors of s, which must stay alive and keep their
// size while it is in use.
solvix::optim::sba_point_group rays(const Scene& s) {
  return {s.angles.data(),           s.angles.size() / 2,   s.offsets.data(),
          s.observation_cameras.data(), s.observations.data(), s.weights.data()};
}

// Loads the scene by running a short solve, since the algebra below needs an adjuster that already
// holds a problem. The rays are the only points passed in. The unknowns may have moved by the end,
// so callers read them back from the adjuster.
void setup(rotation_bundle_adjuster& adjuster, const Scene& s, bool analytic,
           std::int32_t log_level = 3, std::uint64_t max_iterations = 1) {
  adjuster.solve({}, {}, rays(s), {}, s.shared, s.cameras.data(), s.cameras.size(), analytic,
                 max_iterations, &log_level, [] {});
}

// The vector is sized from unknown_count() first because pack_active writes through a bare
// pointer.
std::vector<double> compact_unknowns(const rotation_bundle_adjuster& adjuster) {
  std::vector<double> x(adjuster.unknown_count());
  adjuster.pack_active(x.data());
  return x;
}

struct AdjusterCase {
  const char* name;
  std::uint32_t id;
  // When true, camera 0 may rotate as well and the undamped normal equations become singular.
  bool first_free;
};

class AdjusterAlgebra : public ::testing::TestWithParam<AdjusterCase> {};

// Evaluates J at x (away from the optimum, so f is not small) and checks
// J^T f, J p and the damped Schur solve against independent evaluations.
TEST_P(AdjusterAlgebra, JacobianAndSchurStepMatchIndependentEvaluations) {
  const AdjusterCase& param = GetParam();
  const Scene scene = make_scene(param.id, param.first_free, 2.0);
  rotation_bundle_adjuster analytic, numeric;
  setup(analytic, scene, true);
  // Same scene, but with the Jacobian taken numerically, so both ways of building J face the same
  // reference.
  setup(numeric, scene, false);
  const std::size_t n = analytic.unknown_count(), m = analytic.residual_count();
  ASSERT_EQ(n, numeric.unknown_count());
  // Both adjusters are evaluated at this one x, taken from the analytic one, because their own
  // solves may have ended at slightly different points.
  std::vector<double> x = compact_unknowns(analytic);
  // A start off the optimum.
  for (std::size_t j = 0; j < n; ++j) x[j] += 1e-3 * std::cos(3.0 * j);
  std::vector<double> f(m), fn(m);
  // Cost comes before Jacobian at the same x, since the Jacobian call takes the residuals as
  // input.
  peer_of(analytic).compute_cost(x.data(), f.data());
  peer_of(numeric).compute_cost(x.data(), fn.data());
  peer_of(analytic).compute_sparse_jacobian(x.data(), f.data());
  peer_of(numeric).compute_sparse_jacobian(x.data(), fn.data());
  ASSERT_FALSE(analytic.error_flag);

  std::mt19937 rng(11);
  std::normal_distribution<double> n01(0.0, 1.0);
  std::vector<double> g(n), gn(n), p(n);
  // g = J^T f is computed once here. The trials below check it through its product with random
  // directions, which needs no explicit J.
  peer_of(analytic).jtf(f.data(), g.data());
  peer_of(numeric).jtf(fn.data(), gn.data());
  for (int trial = 0; trial < 5; ++trial) {
    for (double& v : p) v = n01(rng);
    // Central differences through the update rule.
    const std::vector<double> jp = solvix::optim::adjuster_differences(analytic).along(x, p, 1e-6);
    // With jp standing for J p, the two sums are |J p|^2, which must equal p^T (J^T J) p, and f .
    // (J p), which must equal (J^T f) . p.
    double jp2 = 0.0, fjp = 0.0;
    for (std::size_t i = 0; i < m; ++i) {
      jp2 += jp[i] * jp[i];
      fjp += f[i] * jp[i];
    }
    // The differences evaluated the adjuster at points displaced from x, so this brings it and f
    // back to x before the quadratic form is read.
    peer_of(analytic).compute_cost(x.data(), f.data());
    EXPECT_NEAR(peer_of(analytic).jtj_quadratic(p.data()), jp2, 1e-6 * jp2);
    // The bound is wider than the analytic one because this J carries a difference error of its
    // own.
    EXPECT_NEAR(peer_of(numeric).jtj_quadratic(p.data()), jp2, 1e-3 * jp2);
    double gp = 0.0, gnp = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      gp += g[j] * p[j];
      gnp += gn[j] * p[j];
    }
    // The absolute term matters when f and J p are nearly orthogonal: fjp is then close to 0 and a
    // purely relative bound would demand more than rounding allows.
    EXPECT_NEAR(gp, fjp, 1e-6 * std::fabs(fjp) + 1e-9);
    EXPECT_NEAR(gnp, fjp, 1e-3 * std::fabs(fjp) + 1e-6);
  }

  // Dense J^T J by polarisation of the quadratic form.
  Eigen::MatrixXd A(n, n);
  std::vector<double> e(n, 0.0);
  std::vector<double> q(n);
  // A unit vector picks out one diagonal entry, q[i] = A(i, i). The entry of e is set back to 0 so
  // that the next probe is a unit vector again.
  for (std::size_t i = 0; i < n; ++i) {
    e[i] = 1.0;
    q[i] = peer_of(analytic).jtj_quadratic(e.data());
    e[i] = 0.0;
  }
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) {
        A(i, j) = q[i];
        continue;
      }
      e[i] = e[j] = 1.0;
      // The form on e_i + e_j equals A(i, i) + A(j, j) + 2 A(i, j). With diagonal entries 4 and 9
      // and a combined value of 19, the entry is (19 - 4 - 9) / 2 = 3.
      A(i, j) = 0.5 * (peer_of(analytic).jtj_quadratic(e.data()) - q[i] - q[j]);
      e[i] = e[j] = 0.0;
    }
  for (const double damping : {0.0, 0.5}) {
    // Without a held camera the undamped system has the gauge as null space.
    if (damping == 0.0 && param.first_free) continue;
    std::vector<double> d(n);
    // Damping 0 adds nothing. Damping 0.5 adds half the diagonal plus 1, so an entry of 100 gains
    // 51, and the 1 keeps the system positive definite along the gauge directions as well.
    for (std::size_t j = 0; j < n; ++j) d[j] = damping * A(j, j) + (damping > 0 ? 1.0 : 0.0);
    Eigen::VectorXd b(n);
    for (std::size_t j = 0; j < n; ++j) b[j] = n01(rng);
    Eigen::MatrixXd M = A;
    for (std::size_t j = 0; j < n; ++j) M(j, j) += d[j];
    // The reference solves the full dense system by pivoted QR and shares neither the elimination
    // of the rays nor the block layout with the code under test.
    const Eigen::VectorXd expected = M.colPivHouseholderQr().solve(b);
    std::vector<double> dcopy = d, out(n);
    // The damped diagonal has to be in place before Xinv_b, which solves (J^T J + diag(d)) out = b
    // with it.
    peer_of(analytic).update_pinv_jtj_diag(dcopy.data());
    peer_of(analytic).Xinv_b(b.data(), out.data());
    ASSERT_FALSE(analytic.error_flag);
    for (std::size_t j = 0; j < n; ++j)
      EXPECT_NEAR(out[j], expected[j], 1e-7 * expected.cwiseAbs().maxCoeff()) << j;
    // The same solve seen as a scalar: b^T M^-1 b must equal b . expected.
    EXPECT_NEAR(peer_of(analytic).pinv_jtj_quadratic(b.data()), b.dot(expected),
                1e-7 * std::fabs(b.dot(expected)));
  }
}

// The two cases with a free first camera run only the damped solve, the other three run both.
INSTANTIATE_TEST_SUITE_P(
    Models, AdjusterAlgebra,
    ::testing::Values(AdjusterCase{"fixed_gauge_39", 39, false},
                      AdjusterCase{"all_free_39", 39, true},
                      AdjusterCase{"shared_focal_9", 9, false},
                      AdjusterCase{"own_focal_7", 7, false},
                      AdjusterCase{"own_focal_all_free_7", 7, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// One ray's rows through the tests' Jacobian checker, for each camera model
// id the solves use, the rotation held and free, and a weight.
TEST(RotationModelJacobian, RowsMatchCentralDifferences) {
  const double r[3] = {0.05, -0.2, 0.1};
  double R[9];
  solvix::rodrigues(r, R);
  // Focal and principal point differ from the camera's own, so a row that used the wrong set would
  // not match.
  const solvix::camera_intrinsics shared{1500.0, 950.0, 530.0, 1.0};
  for (const std::uint32_t id : {39u, 9u, 7u}) {
    // 0 holds the rotation and 1 frees it.
    for (const std::size_t free : {std::size_t{0}, std::size_t{1}}) {
      const rotation_camera_block camera({1450.0, 960.0, 540.0, 1.0}, id, R, free);
      const double elevation_azimuth[2] = {1.2, 0.4};
      double alpha_beta[2];
      // The model differentiates with respect to its packed direction, not the angles, so the ray
      // is converted before the check.
      solvix::optim::sba_rotation_model::pack_direction(elevation_azimuth, alpha_beta);
      SCOPED_TRACE("id " + std::to_string(id) + " free " + std::to_string(free));
      // The weight is 1.5 because with 1 a weight missing from the residuals or from the rows
      // would go unnoticed.
      vistrel::support::expect_observation_jacobian<solvix::optim::sba_rotation_model>(
          camera, id, shared, alpha_beta, 1.5, true, 1e-5);
    }
  }
}

// Each row is a symmetric block [a b; b d]. {1, 1, 1} has determinant 0, while 0.99999e-10 is
// invertible but its inverse holds about 1.00001e10, over the limit. A NaN must count as bad in
// each of the three positions.
TEST(PointBlock, BadWhenSingularOrItsInverseTooLarge) {
  struct Row {
    double a, b, d;
    bool bad;
  };
  const double nan = std::nan("");
  for (const Row& r : {Row{1, 0, 1, false}, Row{0, 0, 0, true}, Row{1, 1, 1, true},
                       Row{1e-10, 0, 1, false},        // 1 / 1e-10 is exactly 1e10: kept
                       Row{0.99999e-10, 0, 1, true},  // just above
                       Row{nan, 0, 1, true}, Row{1, nan, 1, true}, Row{1, 0, nan, true}}) {
    // The leading 2 x 2 of a stored block, as a ray uses it.
    const double block[9] = {r.a, r.b, 0, r.b, r.d, 0, 0, 0, 0};
    EXPECT_EQ(!solvix::optim::sba_detail::direction_block_invertible(block), r.bad)
        << r.a << " " << r.b << " " << r.d;
  }
}

// At most one turn is taken off: 3.1 + 6.5 = 9.6 becomes about 3.317, still above pi, where a full
// reduction would go on. Elevation 1.5 + 0.2 = 1.7 is past pi / 2 and stays so.
TEST(AnglePair, AzimuthWrapsOnceElevationNever) {
  constexpr double pi = std::numbers::pi;
  struct Row {
    double e, a, de, da, e_out, a_out;
  };
  for (const Row& r : {Row{0.1, 3.1, 0.0, 0.1, 0.1, 3.2 - 2 * pi},
                       Row{0.1, 3.1, 0.0, 6.5, 0.1, 9.6 - 2 * pi},
                       Row{0.1, -3.1, 0.0, -0.1, 0.1, -3.2 + 2 * pi},
                       Row{1.5, 0.0, 0.2, 0.0, 1.7, 0.0}}) {
    const double in[2] = {r.e, r.a}, step[2] = {r.de, r.da};
    double out[2];
    solvix::optim::update_angle_pair(in, step, out);
    EXPECT_DOUBLE_EQ(out[0], r.e_out);
    EXPECT_NEAR(out[1], r.a_out, 1e-15);
  }
}

// Pair of the first and a rotated second camera, n rays seen by both.
solvix::optim::rotation_pair_problem make_pair(int n, const double* R, double focal, double noise) {
  solvix::optim::rotation_pair_problem pair(static_cast<std::uint64_t>(n));
  std::mt19937 rng(3);
  std::normal_distribution<double> n01(0.0, 1.0);
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  for (int i = 0; i < n; ++i) {
    // Both multipliers are coprime with the 40 and 10 rays used here, so each coordinate takes n
    // evenly spaced values, in an order that keeps the rays off a single line.
    const double u = -0.3 + 0.6 * ((i * 37) % n) / n, v = -0.2 + 0.4 * ((i * 11) % n) / n;
    double e, a;
    const double r = std::sqrt(u * u + v * v + 1);
    // The ray is (u, v, 1) / r. Its z component is the sine of the elevation, so u = v = 0 gives
    // pi / 2.
    e = std::asin(1.0 / r);
    a = std::atan2(v, u);
    // The true angles go in first. The shift of the elevation comes only after both observations
    // are made from e and a, so the start disagrees with the data.
    pair.angles()[2 * i] = e;
    pair.angles()[2 * i + 1] = a;
    double r0[2], r1[2];
    solvix::optim::rotation_observation_residual(I, {focal, 960, 540, 1}, e, a, 0, 0, r0);
    solvix::optim::rotation_observation_residual(R, {focal, 960, 540, 1}, e, a, 0, 0, r1);
    pair.observations0()[2 * i] = r0[0] + noise * n01(rng);
    pair.observations0()[2 * i + 1] = r0[1] + noise * n01(rng);
    pair.observations1()[2 * i] = r1[0] + noise * n01(rng);
    pair.observations1()[2 * i + 1] = r1[1] + noise * n01(rng);
    // Perturb the start ray.
    pair.angles()[2 * i] += 1e-3;
  }
  return pair;
}

TEST(PairDriver, RecoversRotationAndSharedFocal) {
  const double r[3] = {0.01, 0.2, 0.02};
  double R[9];
  solvix::rodrigues(r, R);
  solvix::optim::rotation_pair_problem pair = make_pair(40, R, 1500.0, 0.0);
  // The start is up to 0.01 radians off in each component and the focal starts at 1450 against
  // 1500. Without noise the solve has to recover both almost exactly.
  const double r_start[3] = {0.012, 0.19, 0.018};
  double R_start[9];
  solvix::rodrigues(r_start, R_start);
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const rotation_camera_block blocks[2] = {{{1450, 960, 540, 1}, 9, I, 0},
                                           {{1450, 960, 540, 1}, 9, R_start, 1}};
  const solvix::shared_intrinsics shared{{1450, 960, 540, 1}, 9};
  const std::uint32_t log_level = 3;
  rotation_bundle_adjuster adjuster;
  solvix::optim::solve_rotation_pair(adjuster, pair, shared, blocks, true, 100, &log_level, [] {});
  ASSERT_FALSE(adjuster.error_flag);
  EXPECT_NEAR(adjuster.intrinsics.intrinsics.focal, 1500.0, 1e-5);
  // Compared exactly, since both cameras must carry the shared focal itself and not an estimate of
  // their own.
  EXPECT_EQ(adjuster.cameras[0].intrinsics.focal, adjuster.intrinsics.intrinsics.focal);
  EXPECT_EQ(adjuster.cameras[1].intrinsics.focal, adjuster.intrinsics.intrinsics.focal);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(adjuster.cameras[1].rotation[i], R[i], 1e-9);
  // The held camera must come back bit for bit.
  for (int i = 0; i < 9; ++i) EXPECT_EQ(adjuster.cameras[0].rotation[i], I[i]);
}

TEST(PairDriver, BadPointsAreRemovedAndTheRunRestartsSmaller) {
  const double r[3] = {0.0, 0.1, 0.0};
  double R[9];
  solvix::rodrigues(r, R);
  const solvix::optim::rotation_pair_problem pair = make_pair(10, R, 1500.0, 0.1);
  // Two rays whose observations carry no weight: their blocks are singular.
  Scene s;
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  s.cameras = {{{1500, 960, 540, 1}, 39, I, 0}, {{1500, 960, 540, 1}, 39, R, 1}};
  s.shared = {{1500, 960, 540, 1}, 39};
  // For 10 rays the pair's data holds 20 angles, then 20 values for the first camera from index 20
  // and 20 for the second from index 40.
  s.angles.assign(pair.data.begin(), pair.data.begin() + 20);
  for (int i = 0; i < 10; ++i) {
    s.observation_cameras.insert(s.observation_cameras.end(), {0, 1});
    s.offsets.push_back(s.observation_cameras.size());
    s.observations.insert(s.observations.end(),
                          {pair.data[20 + 2 * i], pair.data[21 + 2 * i], pair.data[40 + 2 * i],
                           pair.data[41 + 2 * i]});
    // Zero weight in both cameras leaves rays 3 and 7 with nothing that constrains their angles.
    const double w = (i == 3 || i == 7) ? 0.0 : 1.0;
    s.weights.insert(s.weights.end(), {w, w});
  }
  rotation_bundle_adjuster adjuster;
  // Three unknowns for the second rotation, two per ray; two residuals per
  // observation.
  const std::size_t n = 3 + 20, m = 40;
  // Created before the solve so that the restart message is caught.
  vistrel::support::LogCapture log;
  // An iteration limit of 0 must still reach the bad-point check and the restart.
  setup(adjuster, s, true, 2, 0);
  EXPECT_FALSE(adjuster.error_flag);
  EXPECT_NE(log.text().find("(2, 0) bad points detected. Restart the optimizer.\n"),
            std::string::npos);
  // Two rays take away 2 * 2 angles and 2 * 2 * 2 residuals, so 23 unknowns become 19 and 40
  // residuals become 32.
  EXPECT_EQ(adjuster.unknown_count(), n - 4);
  EXPECT_EQ(adjuster.residual_count(), m - 8);
  // The marks keep the original ray positions although the solved problem has shrunk.
  EXPECT_EQ(adjuster.excluded, (std::vector<std::uint64_t>{0, 0, 0, 1, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(adjuster.reduced_order(), 3u);  // only the second rotation moves
}

TEST(PairDriver, TooFewResidualsIsAFailureWithItsStopText) {
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  // No rays at all, so the free second rotation has no residual to fit.
  const solvix::optim::rotation_pair_problem pair(0);
  const rotation_camera_block blocks[2] = {{{1500, 960, 540, 1}, 39, I, 0},
                                           {{1500, 960, 540, 1}, 39, I, 1}};
  const std::uint32_t log_level = 3;
  rotation_bundle_adjuster adjuster;
  vistrel::support::LogCapture log;
  solvix::optim::solve_rotation_pair(adjuster, pair, {{1500, 960, 540, 1}, 39}, blocks, true, 20,
                                     &log_level, [] {});
  EXPECT_TRUE(adjuster.error_flag);
  EXPECT_EQ(adjuster.control.info, solvix::optim::lm_stop::empty_problem);
  EXPECT_FALSE(log.text().empty());  // the stop text is logged whatever the level
}

}  // namespace
}  // namespace vistrel::testing
