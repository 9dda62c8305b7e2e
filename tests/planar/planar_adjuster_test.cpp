// The planar euclidean camera model of the sparse bundle adjuster on the
// truth of a ground shot: the unknowns by camera model id, the Jacobian,
// the reduced solve with the shared block against a dense oracle, and the
// truth found again without the angles wrapped.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include <Eigen/Dense>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/sba_adjusters.h"
#include "tests/planar/planar_fixture.h"
#include "tests/support/sba_dense_oracle.h"

namespace {

using solvix::optim::peer_of;
using solvix::optim::planar_bundle_adjuster;
using solvix::optim::sba_planar_camera;
using vistrel::testing::ground_scene;
using vistrel::testing::plane_problem;
using vistrel::testing::PlaneProblem;

void no_progress() {}

class PlanarAdjuster : public ::testing::TestWithParam<std::uint32_t> {
 protected:
  // Turning well away from the ground's normal, so that even a focal per
  // camera (the reference's included) is well determined.
  static const vistrel::testing::GroundTruth& ground() {
    // Built on first use and kept until the program ends, so the pointers below stay valid for
    // each test and the scene is generated only once.
    static const vistrel::testing::GroundTruth g = [] {
      vistrel::support::SceneRecipe scene = ground_scene(40);
      scene.pan_degrees = 40.0;
      scene.roll_degrees = 12.0;
      return vistrel::testing::GroundTruth(scene, 6);
    }();
    return g;
  }
  const vistrel::support::Shot* shot_ = &ground().shot;
  const vistrel::support::PlanarTruth* truth_ = &ground().truth;
  // The reference camera in the middle: it keeps its focal (id 7) and only
  // that.
  const std::vector<std::size_t> frames_ = {0, 6, 12, 18, 24};

  // Filled in place through a reference and not returned by value, so the problem and the camera
  // array handed to setup() keep their addresses as long as the adjuster beside them lives.
  struct prepared {
    PlaneProblem plane;
    std::vector<sba_planar_camera> cameras;
    solvix::optim::planar_shared shared;
    planar_bundle_adjuster adjuster;
    std::vector<double> x, f;
  };
  void prepare(prepared& p, std::uint32_t id, double noise, std::size_t points) {
    p.plane = plane_problem(*shot_, *truth_, frames_, noise, 5, points);
    p.cameras = vistrel::testing::planar_cameras(*shot_, *truth_, frames_, 6, id);
    p.shared = vistrel::testing::planar_shared_of(*shot_, *truth_, 0, id);
    p.adjuster.setup({}, {}, solvix::optim::problem_group(p.plane.problem, solvix::optim::point_group::free_points, 2), {}, p.shared,
                     p.cameras.data(), p.cameras.size());
    p.adjuster.progress = &no_progress;
    refresh(p);
  }
  // Evaluates the adjuster at its start values and fills x and f. The tests read the stored normal
  // matrix after this, so a change to the adjuster, such as an exclusion, calls for another
  // refresh.
  static void refresh(prepared& p) { vistrel::testing::evaluate_at_start(p.adjuster, p.x, p.f); }
};

TEST_P(PlanarAdjuster, UnknownsByCameraModel) {
  const std::uint32_t id = GetParam();
  prepared p;
  prepare(p, id, 0.0, 40);
  const std::size_t K = 5, F = 4;
  // Two angles are always unknown, and each of the four free poses adds six. Id 9 adds one shared
  // focal and id 7 one focal per camera, the held reference included; id 39 adds none. That makes
  // 2 + 24 = 26 for id 39, 27 for id 9 and 2 + 5 + 24 = 31 for id 7. Each point adds two more
  // outside the reduced system.
  const std::size_t expected = id == 9 ? 3 + 6 * F : id == 7 ? 2 + K + 6 * F : 2 + 6 * F;
  EXPECT_EQ(p.adjuster.reduced_order(), expected);
  EXPECT_EQ(p.adjuster.unknown_count(), expected + 2 * p.plane.points.size());
  // The truth reprojects exactly (float observations aside).
  for (const double r : p.f) EXPECT_LT(std::fabs(r), 1e-6);
  // Every pose held: the angles (and the focals) alone.
  for (sba_planar_camera& c : p.cameras) c.pose_free = 0;
  planar_bundle_adjuster held;
  held.setup({}, {}, solvix::optim::problem_group(p.plane.problem, solvix::optim::point_group::free_points, 2), {}, p.shared, p.cameras.data(),
             p.cameras.size());
  // Holding a pose removes its six unknowns but not its focal, so 2, 3 and 7 remain for ids 39, 9
  // and 7.
  EXPECT_EQ(held.reduced_order(), id == 9 ? 3u : id == 7 ? 2u + K : 2u);
}

TEST_P(PlanarAdjuster, AnalyticJacobianMatchesDifferences) {
  prepared p;
  // The noise keeps the residuals away from zero, so the gradient compared at the end is not just
  // zero against zero.
  prepare(p, GetParam(), 0.5, 20);
  const Eigen::MatrixXd J = solvix::optim::dense_jacobian(p.adjuster, p.x, p.f);
  const Eigen::MatrixXd dense = J.transpose() * J;
  const Eigen::MatrixXd analytic = solvix::optim::stored_normal_matrix(p.adjuster);
  // Entry by entry in the unknowns' own scales.
  const Eigen::VectorXd s = dense.diagonal().cwiseSqrt().cwiseInverse();
  const Eigen::MatrixXd difference = s.asDiagonal() * (analytic - dense) * s.asDiagonal();
  EXPECT_LT(difference.cwiseAbs().maxCoeff(), 1e-6);
  std::vector<double> g(p.x.size()), gd(p.x.size());
  peer_of(p.adjuster).jtf(p.f.data(), g.data());
  const Eigen::Map<const Eigen::VectorXd> fv(p.f.data(), static_cast<Eigen::Index>(p.f.size()));
  const Eigen::VectorXd jtf = J.transpose() * fv;
  // The bound is absolute near zero and relative for large entries: a gradient of 1000 may be off
  // by about 1e-3.
  for (std::size_t i = 0; i < g.size(); ++i)
    EXPECT_NEAR(g[i], jtf(static_cast<Eigen::Index>(i)), 1e-6 * (1.0 + std::fabs(jtf(static_cast<Eigen::Index>(i)))));
}

TEST_P(PlanarAdjuster, ReducedSolveMatchesTheDensePseudoInverse) {
  prepared p;
  prepare(p, GetParam(), 0.5, 40);
  p.adjuster.exclude(2);
  // prepare() evaluated before the exclusion, so the residuals and the normal matrix have to be
  // formed again before H is read.
  refresh(p);
  const std::size_t n = p.adjuster.unknown_count();
  const Eigen::MatrixXd H = solvix::optim::stored_normal_matrix(p.adjuster);
  const Eigen::VectorXd b = Eigen::VectorXd::Random(static_cast<Eigen::Index>(n));
  for (const double damping : {0.0, 1e-3}) {
    std::vector<double> d(n), out(n);
    // The damping is proportional to each unknown's own diagonal entry. The first pass, with
    // zeros, tests the plain system.
    for (std::size_t i = 0; i < n; ++i) d[i] = damping * H(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i));
    // This takes in the diagonal for the current pass and has to come before pinv_jtj_x(), which
    // solves with it.
    peer_of(p.adjuster).update_pinv_jtj_diag(d.data());
    ASSERT_FALSE(p.adjuster.error_flag);
    peer_of(p.adjuster).pinv_jtj_x(b.data(), out.data());
    ASSERT_FALSE(p.adjuster.error_flag);
    EXPECT_TRUE(peer_of(p.adjuster).j_fullrank());
    // H itself stays undamped, so the second pass solves with 1.001 times its diagonal and carries
    // nothing over from the first.
    Eigen::MatrixXd A = H;
    A.diagonal() += Eigen::Map<const Eigen::VectorXd>(d.data(), static_cast<Eigen::Index>(n));
    const Eigen::VectorXd expected = solvix::optim::scaled_pseudo_solve(A, b);
    const Eigen::VectorXd scale = A.diagonal().cwiseSqrt();
    const Eigen::Map<const Eigen::VectorXd> got(out.data(), static_cast<Eigen::Index>(n));
    // Weighting by the root of the diagonal makes errors in differently scaled unknowns
    // comparable; without it the unknowns with the largest numbers would hide errors in the
    // others.
    EXPECT_LT((got - expected).cwiseProduct(scale).norm(), 1e-8 * expected.cwiseProduct(scale).norm())
        << "damping " << damping;
  }
}

TEST_P(PlanarAdjuster, FindsTheTruthWithTheReferenceHeldAndTheAnglesUnwrapped) {
  const std::uint32_t id = GetParam();
  PlaneProblem plane = plane_problem(*shot_, *truth_, frames_, 0.0, 5, 300);
  std::vector<sba_planar_camera> cameras = vistrel::testing::planar_cameras(*shot_, *truth_, frames_, 6, id);
  // Copied before the offsets below are applied, so it still holds the exact poses and focals to
  // compare with.
  const std::vector<sba_planar_camera> truth = cameras;
  solvix::optim::planar_shared shared = vistrel::testing::planar_shared_of(*shot_, *truth_, 0, id);
  const double theta = shared.theta, phi = shared.phi;
  // Start: the azimuth a full turn on, everything else a little off.
  shared.phi += 2.0 * std::numbers::pi + 0.01;
  shared.theta -= 0.01;
  if (id == 9) shared.intrinsics.focal *= 1.03;
  std::mt19937 rng(4);
  std::normal_distribution<double> g(0.0, 1.0);
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    // This comes before the test for a held pose because under id 7 the reference's focal is
    // unknown too and has to start off the truth.
    if (id == 7) cameras[c].intrinsics.focal *= 1.0 + 0.02 * g(rng);
    if (!cameras[c].pose_free) continue;
    // The pose is turned by a small random rotation of about 0.01 radians per axis. Adding noise
    // to the entries of R would leave a matrix that is no longer a rotation.
    const double w[3] = {0.01 * g(rng), 0.01 * g(rng), 0.01 * g(rng)};
    double S[9], R[9];
    solvix::rodrigues(w, S);
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        // The product goes into a separate R because the sums still read the old rotation of the
        // camera.
        R[3 * i + j] = 0.0;
        for (int k = 0; k < 3; ++k) R[3 * i + j] += S[3 * i + k] * cameras[c].R[3 * k + j];
      }
    std::copy(R, R + 9, cameras[c].R.begin());
    for (double& t : cameras[c].t) t += 0.01 * g(rng);
  }
  // Only the start coordinates in the problem move; plane.points keeps the true ones for the last
  // loop.
  for (double& v : plane.problem.points[0]) v += 1e-3 * g(rng);
  planar_bundle_adjuster adjuster;
  const std::int32_t level = 3;
  solvix::optim::solve_nview_planar(adjuster, plane.problem, shared, cameras.data(), true, 0, &level,
                                    &no_progress);
  ASSERT_FALSE(adjuster.error_flag);
  EXPECT_NEAR(adjuster.intrinsics.theta, theta, 1e-8);
  // The extra turn from the start must survive. A solve that wrapped its angles would end near phi
  // and miss by 6.28.
  EXPECT_NEAR(adjuster.intrinsics.phi, phi + 2.0 * std::numbers::pi, 1e-8);
  for (std::size_t c = 0; c < cameras.size(); ++c) {
    const sba_planar_camera& got = adjuster.cameras[c];
    // A held camera was not offset above and must come back bit for bit, so its pose is compared
    // without a tolerance.
    if (truth[c].pose_free == 0) {
      EXPECT_EQ(got.R, cameras[c].R);
      EXPECT_EQ(got.t, cameras[c].t);
    }
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(got.R[i], truth[c].R[i], 1e-8) << c;
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got.t[i], truth[c].t[i], 1e-8) << c;
    if (id != 39) {
      EXPECT_NEAR(got.intrinsics.focal, truth[c].intrinsics.focal, 1e-5) << c;
    }
  }
  // The parameter vector holds the reduced unknowns first and then two plane coordinates per
  // point, so the points start at reduced_order().
  const double* points = adjuster.parameters.data() + adjuster.reduced_order();
  for (std::size_t i = 0; i < plane.points.size(); ++i) {
    EXPECT_NEAR(points[2 * i], plane.points[i].x(), 1e-8);
    EXPECT_NEAR(points[2 * i + 1], plane.points[i].y(), 1e-8);
  }
}

INSTANTIATE_TEST_SUITE_P(Models, PlanarAdjuster, ::testing::Values(39u, 9u, 7u),
                         [](const ::testing::TestParamInfo<std::uint32_t>& param_info) {
                           return "id" + std::to_string(param_info.param);
                         });

}  // namespace
