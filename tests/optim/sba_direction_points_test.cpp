// Direction points (rays too far away to show parallax) in the sparse
// bundle adjuster: their analytic rows against central differences, the
// reduced solve against a dense oracle with direction points present, the
// bad-point rule for a direction never seen, and a general shot whose
// distant points are recovered as directions.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solvix/math/camera_model.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_adjusters.h"
#include "tests/support/jacobian_check.h"
#include "tests/support/log_capture.h"
#include "tests/support/sba_dense_oracle.h"
#include "tests/support/sba_test_peer.h"
#include "tests/support/scene.h"

namespace solvix::optim {
namespace {

using vistrel::support::LogCapture;


Eigen::Vector3d ray_of(const double* angles) {
  return {std::cos(angles[0]) * std::cos(angles[1]), std::sin(angles[0]) * std::cos(angles[1]),
          std::sin(angles[1])};
}

// One direction observation's rows (shared, camera and the two angle
// columns) through the tests' Jacobian checker.
template <class Model>
void expect_direction_jacobian_matches(const typename Model::camera& start,
                                       std::uint32_t shared_model,
                                       const camera_intrinsics& shared, const double* angles,
                                       double weight) {
  constexpr double tolerance = 1e-5;
  vistrel::support::expect_observation_jacobian<Model>(start, shared_model, shared, angles,
                                                       weight, true, tolerance);
}

struct pose_case {
  std::uint32_t id;
  std::uint64_t mode;
};

class DirectionJacobian : public ::testing::TestWithParam<pose_case> {
 protected:
  double R[9];
  const double t[3] = {0.4, -0.2, 1.3};
  // A ray well inside the view, so the depth of R d is about 0.9.
  const double angles[2] = {0.7, 1.2};
  const camera_intrinsics k{1100.0, 320.0, 250.0, 1.05};

  void SetUp() override {
    const double w[3] = {0.1, -0.3, 0.2};
    rodrigues(w, R);
  }
};

TEST_P(DirectionJacobian, EuclideanAnalyticMatchesCentralDifferences) {
  const sba_euclidean_camera c(R, t, k, GetParam().id, GetParam().mode);
  expect_direction_jacobian_matches<sba_euclidean_model>(c, GetParam().id, k, angles, 1.0);
}

TEST_P(DirectionJacobian, CalibratedAnalyticMatchesCentralDifferencesWithWeight) {
  const double long_t[3] = {2.0, -1.0, 6.5};
  const sba_calibrated_camera c(R, long_t, k, GetParam().id, GetParam().mode);
  expect_direction_jacobian_matches<sba_calibrated_model>(c, GetParam().id, k, angles, 2.0);
}

// The translation never moves a direction: its residual is the same for any
// t, and its translation columns are zero.
TEST_P(DirectionJacobian, TranslationDoesNotMoveADirection) {
  const double far_t[3] = {-30.0, 12.0, 4.0};
  const sba_euclidean_camera a(R, t, k, GetParam().id, GetParam().mode);
  sba_euclidean_camera b(R, far_t, k, GetParam().id, GetParam().mode);
  const double observed[2] = {10.0, 20.0};
  double ra[2], rb[2];
  sba_euclidean_model::direction_residual(a, angles, observed, 1.0, ra);
  sba_euclidean_model::direction_residual(b, angles, observed, 1.0, rb);
  EXPECT_EQ(ra[0], rb[0]);
  EXPECT_EQ(ra[1], rb[1]);
  if (GetParam().mode == 0) return;
  const std::size_t s = camera_model_parameter_count(GetParam().id);
  const std::size_t nc = sba_euclidean_model::block_size(a);
  std::vector<double> js(2 * s + 1), jc(2 * nc), jp(4);
  sba_euclidean_model::direction_jacobian(a, GetParam().id, angles, observed, 1.0, js.data(), s,
                                          jc.data(), jp.data());
  const std::size_t first = nc - (GetParam().mode == 1 ? 2 : 3);
  for (std::size_t j = first; j < nc; ++j) {
    EXPECT_EQ(jc[j], 0.0) << j;
    EXPECT_EQ(jc[nc + j], 0.0) << j;
  }
}

INSTANTIATE_TEST_SUITE_P(IdsAndGauges, DirectionJacobian,
                         ::testing::Values(pose_case{39, 0}, pose_case{39, 1}, pose_case{39, 2},
                                           pose_case{9, 0}, pose_case{9, 1}, pose_case{9, 2},
                                           pose_case{7, 0}, pose_case{7, 1}, pose_case{7, 2},
                                           pose_case{1, 2}, pose_case{3, 1}, pose_case{5, 2},
                                           pose_case{36, 2}),
                         [](const auto& param_info) {
                           return "id" + std::to_string(param_info.param.id) + "_mode" +
                                  std::to_string(param_info.param.mode);
                         });

// Points of the four kinds in compressed rows.
struct group_data {
  std::vector<double> coords, obs;
  std::vector<std::size_t> offsets{0}, cams;

  sba_point_group group(std::size_t values) const {
    if (coords.empty()) return {};
    return {coords.data(), coords.size() / values, offsets.data(), cams.data(), obs.data(),
            nullptr};
  }
};

struct mixed_scene {
  std::vector<sba_euclidean_camera> cameras;
  group_data points, fixed_points, directions, fixed_directions;
};

// Four cameras along x looking down +z; 3D points seen by runs of cameras,
// free directions by one to four cameras, and two fixed directions. Every
// observation is a noisy projection.
mixed_scene make_mixed_scene(std::uint32_t id, unsigned seed, bool unseen_direction) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.5);
  mixed_scene s;
  const std::uint64_t modes[4] = {0, 1, 2, 2};
  for (int c = 0; c < 4; ++c) {
    const double w[3] = {0.05 * u(rng), -0.12 * c, 0.03 * u(rng)};
    double R[9];
    rodrigues(w, R);
    const double t[3] = {-1.0 * c, 0.2 * u(rng), 0.3 * u(rng) + (c == 1 ? 0.5 : 0.0)};
    s.cameras.emplace_back(R, t, camera_intrinsics{900.0 + 20 * c, 320.0, 240.0, 1.0}, id,
                           modes[c]);
  }
  auto observe = [&](group_data& g, bool direction, const double* values, int first, int last) {
    for (int c = first; c <= last; ++c) {
      const double zero[2] = {0.0, 0.0};
      double r[2];
      if (direction)
        sba_euclidean_model::direction_residual(s.cameras[c], values, zero, 1.0, r);
      else
        sba_euclidean_model::residual(s.cameras[c], values, zero, 1.0, r);
      g.obs.push_back(r[0] + noise(rng));
      g.obs.push_back(r[1] + noise(rng));
      g.cams.push_back(static_cast<std::size_t>(c));
    }
    g.offsets.push_back(g.cams.size());
  };
  for (int p = 0; p < 20; ++p) {
    const double X[3] = {1.5 + 3.0 * u(rng), 2.0 * u(rng), 5.0 + 2.0 * u(rng)};
    s.points.coords.insert(s.points.coords.end(), X, X + 3);
    const int first = p % 2;
    observe(s.points, false, X, first, first + 2 + p % 2 - (first + 2 + p % 2 > 3));
  }
  const double F[3] = {1.0, 0.5, 6.0};
  s.fixed_points.coords.assign(F, F + 3);
  observe(s.fixed_points, false, F, 0, 2);
  for (int p = 0; p < 6; ++p) {
    // Rays of azimuth around 0 and elevation near pi/2, ahead of every camera.
    const double a[2] = {0.5 * u(rng), 1.3 + 0.1 * u(rng)};
    s.directions.coords.insert(s.directions.coords.end(), a, a + 2);
    observe(s.directions, true, a, p % 4, std::min(3, p % 4 + p % 3));
  }
  if (unseen_direction) {
    s.directions.coords.push_back(0.1);
    s.directions.coords.push_back(1.3);
    s.directions.offsets.push_back(s.directions.cams.size());
  }
  for (int p = 0; p < 2; ++p) {
    const double a[2] = {-0.3 + 0.6 * p, 1.35};
    s.fixed_directions.coords.insert(s.fixed_directions.coords.end(), a, a + 2);
    observe(s.fixed_directions, true, a, 0, 3);
  }
  return s;
}

void no_progress() {}

struct prepared {
  mixed_scene s;
  euclidean_bundle_adjuster adjuster;
  std::vector<double> x, f;
};

void prepare(prepared& p, std::uint32_t id) {
  p.adjuster.setup(p.s.points.group(3), p.s.fixed_points.group(3), p.s.directions.group(2),
                   p.s.fixed_directions.group(2), shared_intrinsics{{950.0, 320.0, 240.0, 1.0}, id},
                   p.s.cameras.data(), p.s.cameras.size());
  p.adjuster.progress = &no_progress;
  p.x.assign(p.adjuster.unknown_count(), 0.0);
  p.f.assign(p.adjuster.residual_count(), 0.0);
  p.adjuster.pack_active(p.x.data());
  peer_of(p.adjuster).compute_cost(p.x.data(), p.f.data());
  peer_of(p.adjuster).compute_sparse_jacobian(p.x.data(), p.f.data());
}

Eigen::MatrixXd dense_jacobian(prepared& p) { return dense_jacobian(p.adjuster, p.x, p.f); }

Eigen::MatrixXd stored_normal_matrix(prepared& p) { return stored_normal_matrix(p.adjuster); }

class DirectionSchur : public ::testing::TestWithParam<std::uint32_t> {};

// The blocks of J^T J and J^T f with direction points present agree with a
// dense Jacobian taken by differences of the cost.
TEST_P(DirectionSchur, NormalEquationsMatchADenseJacobian) {
  prepared p;
  p.s = make_mixed_scene(GetParam(), 3, false);
  prepare(p, GetParam());
  ASSERT_FALSE(p.adjuster.error_flag);
  // 3 per 3D point and 2 per direction after the camera side.
  ASSERT_EQ(p.adjuster.unknown_count(), p.adjuster.reduced_order() + 3 * 20 + 2 * 6);
  const Eigen::MatrixXd J = dense_jacobian(p);
  const Eigen::MatrixXd H = stored_normal_matrix(p);
  const Eigen::MatrixXd dense = J.transpose() * J;
  for (Eigen::Index i = 0; i < H.rows(); ++i)
    for (Eigen::Index j = 0; j < H.cols(); ++j)
      EXPECT_NEAR(H(i, j), dense(i, j),
                  1e-5 * std::sqrt(dense(i, i) * dense(j, j)) + 1e-9)
          << i << ", " << j;
  const Eigen::Map<const Eigen::VectorXd> f(p.f.data(), static_cast<Eigen::Index>(p.f.size()));
  const Eigen::VectorXd g_dense = J.transpose() * f;
  std::vector<double> g(p.adjuster.unknown_count());
  peer_of(p.adjuster).jtf(p.f.data(), g.data());
  for (std::size_t i = 0; i < g.size(); ++i)
    EXPECT_NEAR(g[i], g_dense(static_cast<Eigen::Index>(i)),
                1e-5 * (std::fabs(g_dense(static_cast<Eigen::Index>(i))) +
                        std::sqrt(dense(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i))) *
                            f.norm()))
        << i;
}

// Xinv_b equals (J^T J + diag d)^+ b of the stored blocks, for d = 0 and
// d > 0, with a direction point excluded on the way.
TEST_P(DirectionSchur, XinvBMatchesTheDensePseudoInverse) {
  prepared p;
  p.s = make_mixed_scene(GetParam(), 5, false);
  prepare(p, GetParam());
  ASSERT_FALSE(p.adjuster.error_flag);
  p.adjuster.exclude(20 + 2);  // the third direction point
  p.x.assign(p.adjuster.unknown_count(), 0.0);
  p.f.assign(p.adjuster.residual_count(), 0.0);
  p.adjuster.pack_active(p.x.data());
  peer_of(p.adjuster).compute_cost(p.x.data(), p.f.data());
  peer_of(p.adjuster).compute_sparse_jacobian(p.x.data(), p.f.data());
  ASSERT_FALSE(p.adjuster.error_flag);
  const std::size_t n = p.adjuster.unknown_count();
  ASSERT_EQ(n, p.adjuster.reduced_order() + 3 * 20 + 2 * 5);
  const Eigen::MatrixXd H = stored_normal_matrix(p);

  std::mt19937 rng(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> b(n), out(n);
  for (double& v : b) v = u(rng);
  const Eigen::Map<const Eigen::VectorXd> bv(b.data(), static_cast<Eigen::Index>(n));
  for (const double damping : {0.0, 0.3}) {
    std::vector<double> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = damping * (1.0 + 0.5 * u(rng)) * H(i, i);
    peer_of(p.adjuster).update_pinv_jtj_diag(d.data());
    ASSERT_FALSE(p.adjuster.error_flag);
    peer_of(p.adjuster).pinv_jtj_x(b.data(), out.data());
    ASSERT_FALSE(p.adjuster.error_flag);
    Eigen::MatrixXd A = H;
    for (std::size_t i = 0; i < n; ++i) A(i, i) += d[i];
    // Scaled to unit diagonal so the SVD sees the conditioning of the problem,
    // not of its units.
    const Eigen::VectorXd sc = A.diagonal().cwiseSqrt().cwiseInverse();
    const Eigen::MatrixXd As = sc.asDiagonal() * A * sc.asDiagonal();
    const Eigen::VectorXd expected =
        sc.asDiagonal() * As.completeOrthogonalDecomposition().solve(sc.asDiagonal() * bv);
    for (std::size_t i = 0; i < n; ++i)
      EXPECT_NEAR(out[i], expected(static_cast<Eigen::Index>(i)),
                  1e-9 * (1.0 + expected.cwiseAbs().maxCoeff()))
          << "d " << damping << " entry " << i;
    EXPECT_TRUE(peer_of(p.adjuster).j_fullrank());
    const double q = peer_of(p.adjuster).pinv_jtj_quadratic(b.data());
    EXPECT_NEAR(q, bv.dot(expected), 1e-9 * std::fabs(bv.dot(expected)));
  }
}

// The forward-difference Jacobian walks the direction points too and meets
// the analytic blocks.
TEST_P(DirectionSchur, ForwardDifferencesMeetTheAnalyticBlocks) {
  prepared p;
  p.s = make_mixed_scene(GetParam(), 9, false);
  prepare(p, GetParam());
  ASSERT_FALSE(p.adjuster.error_flag);
  const Eigen::MatrixXd analytic = stored_normal_matrix(p);
  p.adjuster.analytic = false;
  peer_of(p.adjuster).compute_sparse_jacobian(p.x.data(), p.f.data());
  ASSERT_FALSE(p.adjuster.error_flag);
  const Eigen::MatrixXd differenced = stored_normal_matrix(p);
  for (Eigen::Index i = 0; i < analytic.rows(); ++i)
    for (Eigen::Index j = 0; j < analytic.cols(); ++j)
      EXPECT_NEAR(differenced(i, j), analytic(i, j),
                  1e-3 * std::sqrt(analytic(i, i) * analytic(j, j)) + 1e-9)
          << i << ", " << j;
}

INSTANTIATE_TEST_SUITE_P(Ids, DirectionSchur, ::testing::Values(39u, 9u, 7u),
                         [](const auto& param_info) { return "id" + std::to_string(param_info.param); });

// A direction no camera sees has a zero block: it is flagged, and the
// driver drops it and finishes without it. One view is enough for a ray.
TEST(DirectionBadPoints, UnseenDirectionIsFlaggedAndDropped) {
  prepared p;
  p.s = make_mixed_scene(39, 7, true);
  prepare(p, 39);
  EXPECT_TRUE(p.adjuster.error_flag);
  const std::size_t unseen = 20 + 6;
  ASSERT_EQ(p.adjuster.bad.size(), unseen + 1);
  for (std::size_t i = 0; i < p.adjuster.bad.size(); ++i)
    EXPECT_EQ(p.adjuster.bad[i], i == unseen ? 1u : 0u) << i;
  // Direction 0 is seen once only and stays.
  ASSERT_EQ(p.s.directions.offsets[1], 1u);

  LogCapture log;
  euclidean_bundle_adjuster solver;
  const std::int32_t level = 2;
  solver.solve(p.s.points.group(3), p.s.fixed_points.group(3), p.s.directions.group(2),
               p.s.fixed_directions.group(2), shared_intrinsics{{950.0, 320.0, 240.0, 1.0}, 39},
               p.s.cameras.data(), p.s.cameras.size(), true, 50, &level, &no_progress);
  EXPECT_FALSE(solver.error_flag);
  EXPECT_NE(log.text().find("(0, 1) bad points detected. Restart the optimizer.\n"),
            std::string::npos)
      << log.text();
  for (std::size_t i = 0; i < solver.excluded.size(); ++i)
    EXPECT_EQ(solver.excluded[i], i == unseen ? 1u : 0u) << i;
  EXPECT_EQ(solver.observation_total(2), p.s.directions.cams.size());
  EXPECT_EQ(solver.observation_total(3), p.s.fixed_directions.cams.size());
  // The dropped direction keeps its values.
  const double* kept = solver.parameters.data() + solver.parameter_offset(unseen);
  EXPECT_EQ(kept[0], 0.1);
  EXPECT_EQ(kept[1], 1.3);
}

TEST(DirectionBadPoints, ProjectiveAdjusterRefusesDirections) {
  const double intrinsics[4] = {900.0, 300.0, 200.0, 1.0};
  const double M[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const double t[3] = {0.0, 0.0, 0.0};
  const sba_projective_entry cameras[1] = {{sba_projective_camera(intrinsics, M, t, 0), 1.0}};
  const double angles[2] = {0.0, 1.4};
  const double obs[2] = {300.0, 200.0};
  const std::size_t offsets[2] = {0, 1}, cams[1] = {0};
  const sba_point_group directions{angles, 1, offsets, cams, obs, nullptr};
  projective_bundle_adjuster adjuster;
  EXPECT_THROW(adjuster.setup({}, {}, directions, {}, shared_intrinsics{{}, 39}, cameras, 1),
               std::invalid_argument);
}

// A general shot of the test scenes with a set of distant points added as
// directions: from perturbed cameras, points and rays the adjustment
// recovers every ray to within what the pixel noise allows.
TEST(DirectionScene, DistantPointsRecoveredWithinNoise) {
  vistrel::support::SceneRecipe scene;
  scene.frames = 12;
  scene.points = 200;
  scene.slots = 80;
  scene.min_track_length = 6;
  scene.max_track_length = 12;
  scene.travel = 3.0;
  scene.seed = 77;
  const vistrel::support::Shot shot = vistrel::support::make_shot(scene);
  const double sigma = scene.noise_sigma;

  // Camera 0 at the origin and the last camera's translation of unit length:
  // the gauge the adjuster holds.
  const int last = scene.frames - 1;
  const Eigen::Vector3d origin = shot.cameras[0].C;
  const double scale =
      1.0 / (shot.cameras[last].R * (shot.cameras[last].C - origin)).norm();
  std::mt19937 rng(21);
  std::normal_distribution<double> unit(0.0, 1.0);
  std::vector<sba_euclidean_camera> truth, start;
  for (int f = 0; f < scene.frames; ++f) {
    const auto& cam = shot.cameras[f];
    const Eigen::Vector3d t = -cam.R * (cam.C - origin) * scale;
    const auto R = cam.rotation_row_major();
    const std::uint64_t mode = f == 0 ? 0 : f == last ? 1 : 2;
    const camera_intrinsics k{cam.f, cam.cx, cam.cy, cam.aspect};
    truth.emplace_back(R.data(), t.data(), k, 39, mode);
    if (f == 0) {
      start.push_back(truth.back());
      continue;
    }
    const double w[3] = {0.004 * unit(rng), 0.004 * unit(rng), 0.004 * unit(rng)};
    double dR[9], moved[9];
    rodrigues(w, dR);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        moved[3 * i + j] = dR[3 * i] * R[j] + dR[3 * i + 1] * R[3 + j] + dR[3 * i + 2] * R[6 + j];
    const Eigen::Vector3d tm = t + 0.02 * Eigen::Vector3d(unit(rng), unit(rng), unit(rng));
    start.emplace_back(moved, tm.data(), k, 39, mode);
  }

  // Near points from the shot's own tracks and noisy cells.
  group_data points;
  for (const auto& track : shot.tracks) {
    if (track.end_frame - track.first_frame < 2) continue;
    const Eigen::Vector3d X = (shot.points[track.point] - origin) * scale;
    const Eigen::Vector3d Xs = X + 0.01 * Eigen::Vector3d(unit(rng), unit(rng), unit(rng));
    points.coords.insert(points.coords.end(), Xs.data(), Xs.data() + 3);
    for (int f = track.first_frame; f < track.end_frame; ++f) {
      const auto& cell = shot.cell(f, track.slot);
      points.obs.push_back(cell.x);
      points.obs.push_back(cell.y);
      points.cams.push_back(static_cast<std::size_t>(f));
    }
    points.offsets.push_back(points.cams.size());
  }

  // Distant points: rays inside the middle camera's view, seen in every
  // frame through the rotation alone, with the shot's pixel noise.
  const auto& middle = shot.cameras[scene.frames / 2];
  std::uniform_real_distribution<double> px(0.1, 0.9);
  std::normal_distribution<double> noise(0.0, sigma);
  group_data directions;
  std::vector<Eigen::Vector3d> rays;
  const int distant = 40;
  for (int p = 0; p < distant; ++p) {
    const Eigen::Vector2d pixel(px(rng) * scene.width, px(rng) * scene.height);
    const Eigen::Vector3d d = middle.ray(pixel).normalized();
    rays.push_back(d);
    const double angles[2] = {std::atan2(d.y(), d.x()), std::asin(d.z())};
    const double off[2] = {angles[0] + 0.01 * unit(rng), angles[1] + 0.01 * unit(rng)};
    directions.coords.insert(directions.coords.end(), off, off + 2);
    for (int f = 0; f < scene.frames; ++f) {
      const auto& cam = shot.cameras[f];
      const Eigen::Vector3d Xc = cam.R * d;
      const Eigen::Vector2d seen = cam.pixel_of_camera_point(Xc);
      directions.obs.push_back(seen.x() + noise(rng));
      directions.obs.push_back(seen.y() + noise(rng));
      directions.cams.push_back(static_cast<std::size_t>(f));
    }
    directions.offsets.push_back(directions.cams.size());
  }

  euclidean_bundle_adjuster adjuster;
  const std::int32_t level = 3;
  adjuster.solve(points.group(3), {}, directions.group(2), {},
                 shared_intrinsics{{shot.cameras[0].f, shot.cameras[0].cx, shot.cameras[0].cy,
                                    shot.cameras[0].aspect},
                                   39},
                 start.data(), start.size(), true, 100, &level, &no_progress);
  ASSERT_FALSE(adjuster.error_flag);
  const std::size_t free3d = points.coords.size() / 3;
  for (std::size_t i = 0; i < adjuster.excluded.size(); ++i)
    ASSERT_EQ(adjuster.excluded[i], 0u) << i;

  // One ray seen in n frames is fixed to about sigma / (f sqrt(n)) radians.
  const double floor = sigma / (scene.focal * std::sqrt(static_cast<double>(scene.frames)));
  double sum2 = 0.0, worst = 0.0, start_worst = 0.0;
  for (int p = 0; p < distant; ++p) {
    const double* a = adjuster.parameters.data() + adjuster.parameter_offset(free3d + p);
    const double error = std::acos(std::min(1.0, ray_of(a).dot(rays[p])));
    const double start_error =
        std::acos(std::min(1.0, ray_of(&directions.coords[2 * p]).dot(rays[p])));
    sum2 += error * error;
    worst = std::max(worst, error);
    start_worst = std::max(start_worst, start_error);
  }
  const double rms = std::sqrt(sum2 / distant);
  EXPECT_GT(start_worst, 20 * floor);
  EXPECT_LT(rms, 2.5 * floor) << "floor " << floor;
  EXPECT_LT(worst, 6.0 * floor) << "floor " << floor;
  // The cameras come back too.
  for (int f = 1; f < scene.frames; ++f) {
    Eigen::Matrix3d R, T;
    for (int i = 0; i < 9; ++i) {
      R(i / 3, i % 3) = adjuster.cameras[f].R[i];
      T(i / 3, i % 3) = truth[f].R[i];
    }
    EXPECT_LT(vistrel::support::rotation_angle_between(R, T), 5 * floor) << f;
  }
}

}  // namespace
}  // namespace solvix::optim
