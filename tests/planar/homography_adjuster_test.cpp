// The homography camera model of the sparse bundle adjuster on the truth of
// a ground shot: sizes, the Jacobian, the free scale of each homography,
// the reduced solve with and without the known null basis against a dense
// oracle, bad points and restarts, and the truth found again.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Dense>

#include "solvix/optim/sba_adjusters.h"
#include "solvix/optim/sba_point_blocks.h"
#include "tests/planar/planar_fixture.h"
#include "tests/support/log_capture.h"
#include "tests/support/sba_dense_oracle.h"

namespace {

using solvix::optim::homography_bundle_adjuster;
using solvix::optim::homography_camera;
using solvix::optim::peer_of;
using solvix::optim::reduced_camera_system;
using vistrel::testing::ground_scene;
using vistrel::testing::homography_cameras;
using vistrel::testing::plane_problem;
using vistrel::testing::PlaneProblem;

void no_progress() {}

class HomographyAdjuster : public ::testing::Test {
 protected:
  // Built once on first use and shared by the tests of this class, so it is handed out as const.
  // Tests change their own copies in prepared.
  static const vistrel::testing::GroundTruth& ground() {
    static const vistrel::testing::GroundTruth g(ground_scene(40), 0);
    return g;
  }
  const vistrel::support::Shot* shot_ = &ground().shot;
  const vistrel::support::PlanarTruth* truth_ = &ground().truth;
  // Frame 0 is the held reference, which leaves four free cameras. The 9 * 4 unknowns, the rank N
  // - 4 and the four null vectors in the tests below all follow from this list.
  const std::vector<std::size_t> frames_ = {0, 6, 12, 18, 24};

  // Set up on the truth's cameras with `noise` px observations, and the cost
  // and Jacobian taken at the start.
  struct prepared {
    PlaneProblem plane;
    std::vector<homography_camera> cameras;
    homography_bundle_adjuster adjuster;
    std::vector<double> x, f;
  };
  // The problem and cameras must be filled before setup reads them, and refresh comes last because
  // it evaluates the adjuster. In x the free cameras come first with nine values each, then two
  // values per point.
  void prepare(prepared& p, double noise, std::size_t max_points = 60) {
    p.plane = plane_problem(*shot_, *truth_, frames_, noise, 7, max_points);
    p.cameras = homography_cameras(*shot_, *truth_, frames_, 0);
    solvix::shared_intrinsics none;
    none.camera_model = 39;
    p.adjuster.setup({}, {}, solvix::optim::problem_group(p.plane.problem, solvix::optim::point_group::free_points, 2), {}, none,
                     p.cameras.data(), p.cameras.size());
    p.adjuster.progress = &no_progress;
    refresh(p);
  }
  // Has to be called again after a change such as exclude() or another solve path, since the
  // stored cost and Jacobian belong to the earlier state.
  static void refresh(prepared& p) { vistrel::testing::evaluate_at_start(p.adjuster, p.x, p.f); }
};

TEST_F(HomographyAdjuster, NineUnknownsPerFreeCameraAndNoneForTheHeldOne) {
  prepared p;
  prepare(p, 0.0);
  const std::size_t points = p.plane.points.size();
  // A homography has only eight degrees of freedom, but all nine entries are unknowns, so each
  // free camera brings one direction that changes no residual.
  EXPECT_EQ(p.adjuster.reduced_order(), 9u * 4u);
  EXPECT_EQ(p.adjuster.unknown_count(), 9u * 4u + 2u * points);
  EXPECT_EQ(p.adjuster.residual_count(), p.plane.problem.observations[0].size());
  // Exact observations: the truth's residuals are at float rounding.
  for (const double r : p.f) EXPECT_LT(std::fabs(r), 1e-9);

  // Every camera held: nothing to solve for, and set-up fails as its
  // workspace query would.
  for (homography_camera& c : p.cameras) c.free = 0;
  homography_bundle_adjuster held;
  solvix::shared_intrinsics none;
  none.camera_model = 39;
  // A try block instead of EXPECT_THROW, because the exact message is compared as well.
  try {
    held.setup({}, {}, solvix::optim::problem_group(p.plane.problem, solvix::optim::point_group::free_points, 2), {}, none, p.cameras.data(),
               p.cameras.size());
    ADD_FAILURE() << "no throw";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "sparse_bundle_adjuster5::setup(): LAPACK call (d/s)gelss failed");
  }
  // 3D points have no place here.
  const double X[3] = {0, 0, 1};
  // One 3D point with one observation, in camera 0: a well-formed group, so that the rejection
  // comes from its category and not from its contents.
  const std::size_t offsets[2] = {0, 1}, cams[1] = {0};
  const double obs[2] = {0, 0};
  try {
    held.setup({X, 1, offsets, cams, obs, nullptr}, {}, {}, {}, none, p.cameras.data(), p.cameras.size());
    ADD_FAILURE() << "no throw";
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "sparse_bundle_adjuster5::setup(): point categories 3 and 4 are not supported");
  }
}

TEST_F(HomographyAdjuster, AnalyticJacobianMatchesDifferencesAndTheScaleIsFree) {
  prepared p;
  prepare(p, 0.5, 25);
  const Eigen::MatrixXd J = solvix::optim::dense_jacobian(p.adjuster, p.x, p.f);
  // Taken before the switch to forward differences below, because that recomputes the stored
  // blocks. The comparison is between normal matrices J^T J, with J itself built densely.
  const Eigen::MatrixXd analytic = solvix::optim::stored_normal_matrix(p.adjuster);
  const Eigen::MatrixXd dense = J.transpose() * J;
  EXPECT_LT((analytic - dense).norm(), 1e-6 * dense.norm());

  // The forward differences of the adjuster itself.
  p.adjuster.analytic = false;
  peer_of(p.adjuster).compute_sparse_jacobian(p.x.data(), p.f.data());
  const Eigen::MatrixXd differenced = solvix::optim::stored_normal_matrix(p.adjuster);
  // The error of forward differences shrinks only linearly with the step, hence 1e-3 here against
  // 1e-6 for the analytic blocks.
  EXPECT_LT((differenced - dense).norm(), 1e-3 * dense.norm());

  // Scaling a free homography by any factor leaves every residual.
  std::vector<double> scaled = p.x, f2(p.f.size());
  // Entries 9 to 17 are the second free camera's homography. The factor multiplies numerator and
  // denominator of the projection alike and cancels, a negative one included.
  for (std::size_t i = 9; i < 18; ++i) scaled[i] *= -2.5;
  peer_of(p.adjuster).compute_cost(scaled.data(), f2.data());
  for (std::size_t i = 0; i < f2.size(); ++i) EXPECT_NEAR(f2[i], p.f[i], 1e-9 * (1.0 + std::fabs(p.f[i])));
}

TEST_F(HomographyAdjuster, ReducedSolveMatchesTheDensePseudoInverseOnEveryPath) {
  prepared p;
  prepare(p, 0.5, 40);
  // Must come before refresh and before H is read, so that the adjuster and the dense oracle both
  // leave the point out.
  p.adjuster.exclude(5);  // a removed point takes no part
  refresh(p);
  const std::size_t n = p.adjuster.unknown_count();
  const Eigen::MatrixXd H = solvix::optim::stored_normal_matrix(p.adjuster);
  // A random right-hand side also has a part along the null space, so each undamped path has to
  // deal with it and not just with a convenient b.
  Eigen::VectorXd b = Eigen::VectorXd::Random(static_cast<Eigen::Index>(n));
  std::vector<double> out(n);

  struct path {
    const char* name;
    bool null_basis;
    double damping;
    reduced_camera_system::method method;
    std::int64_t rank;
  };
  // N is 36, so the undamped paths must find rank 32, one lost per free scale. Damping adds a
  // positive amount to the camera diagonals and brings the rank back to 36.
  const std::int64_t N = static_cast<std::int64_t>(p.adjuster.reduced_order());
  // The order matters: the svd case compares its answer with the one stored by the null basis
  // case, which must have run before it.
  const path paths[] = {
      {"null basis", true, 0.0, reduced_camera_system::method::cholesky, N - 4},
      {"svd", false, 0.0, reduced_camera_system::method::svd, N - 4},
      {"damped", true, 1e-3, reduced_camera_system::method::cholesky, N},
  };
  std::vector<double> null_basis_answer;
  for (const path& c : paths) {
    p.adjuster.use_null_basis = c.null_basis;
    refresh(p);  // a fresh Jacobian, so the undamped system is built again
    std::vector<double> d(n);
    // Damping is relative to each unknown's own diagonal entry: 1e-3 adds a thousandth of it, and
    // 0 leaves the system as it is.
    for (std::size_t i = 0; i < n; ++i) d[i] = c.damping * H(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i));
    peer_of(p.adjuster).update_pinv_jtj_diag(d.data());
    ASSERT_FALSE(p.adjuster.error_flag) << c.name;
    peer_of(p.adjuster).pinv_jtj_x(b.data(), out.data());
    ASSERT_FALSE(p.adjuster.error_flag) << c.name;
    EXPECT_EQ(peer_of(p.adjuster).reduced_method(), c.method) << c.name;
    EXPECT_EQ(peer_of(p.adjuster).reduced_system().rank(), c.rank) << c.name;
    EXPECT_EQ(peer_of(p.adjuster).j_fullrank(), c.rank == N) << c.name;
    // The full system over cameras and points, which the adjuster solves in reduced form. H stays
    // valid through the loop because the parameters never move.
    Eigen::MatrixXd A = H;
    for (std::size_t i = 0; i < n; ++i) A(static_cast<Eigen::Index>(i), static_cast<Eigen::Index>(i)) += d[i];
    // Undamped, A is singular along each free camera's own homography; its
    // minimum-norm answer is any solution for b off that null space, taken
    // off it again.
    Eigen::MatrixXd null_space = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), 4);
    // Scaling homography k changes no residual, so its own nine entries, with zeros elsewhere, are
    // a null vector of H. The four columns don't overlap and are therefore independent.
    if (c.damping == 0.0)
      for (Eigen::Index k = 0; k < 4; ++k)
        for (Eigen::Index i = 0; i < 9; ++i) null_space(9 * k + i, k) = p.x[static_cast<std::size_t>(9 * k + i)];
    const Eigen::HouseholderQR<Eigen::MatrixXd> qr(null_space);
    // The first four columns of Q are an orthonormal basis of that null space. In the damped case
    // Q is zero, so both projections below leave their vectors unchanged.
    const Eigen::MatrixXd Q = c.damping == 0.0 ? Eigen::MatrixXd(qr.householderQ() * Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(n), 4))
                                               : Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n), 4);
    const Eigen::VectorXd b_off = b - Q * (Q.transpose() * b);
    Eigen::VectorXd expected = solvix::optim::scaled_pseudo_solve(A, b_off);
    expected -= Q * (Q.transpose() * expected);
    const Eigen::Map<const Eigen::VectorXd> got(out.data(), static_cast<Eigen::Index>(n));
    // Camera entries and point coordinates differ in scale, so each error is weighted by the
    // square root of its diagonal. An unknown with a zero diagonal carries no weight.
    const Eigen::VectorXd scale = A.diagonal().cwiseSqrt();
    EXPECT_LT((got - expected).cwiseProduct(scale).norm(), 1e-7 * expected.cwiseProduct(scale).norm())
        << c.name;
    if (c.null_basis && c.damping == 0.0) null_basis_answer = out;
    if (!c.null_basis) {
      double worst = 0.0, size = 0.0;
      for (std::size_t i = 0; i < n; ++i) {
        worst = std::max(worst, std::fabs(out[i] - null_basis_answer[i]));
        size = std::max(size, std::fabs(out[i]));
      }
      // The two undamped paths must also agree with each other entry by entry, relative to the
      // largest entry, and not only with the oracle.
      EXPECT_LT(worst, 1e-9 * size);
    }
  }
}

TEST_F(HomographyAdjuster, ABlindPointRestartsTheOptimizerWithoutIt) {
  prepared p;
  p.plane = plane_problem(*shot_, *truth_, frames_, 0.3, 7, 60);
  // Point 3's observations weigh nothing: its block is zero.
  auto& pr = p.plane.problem;
  // Offsets 3 and 4 bound the observations of point 3. With zero weights they add nothing to its
  // 2x2 block, which then can't be inverted.
  for (std::size_t o = pr.observation_offsets[0][3]; o < pr.observation_offsets[0][4]; ++o)
    pr.observation_weights[0][o] = 0.0;
  p.cameras = homography_cameras(*shot_, *truth_, frames_, 0);
  const std::int32_t level = 2;
  vistrel::support::LogCapture log;
  // p.adjuster has not been set up here: this call does the set-up itself and restarts after
  // dropping the bad point.
  solvix::optim::solve_nview_homography(p.adjuster, pr, p.cameras.data(), true, 20, &level, &no_progress);
  EXPECT_FALSE(p.adjuster.error_flag);
  EXPECT_NE(log.text().find("(1, 0) bad points detected. Restart the optimizer.\n"), std::string::npos);
  // One flag per point. Comparing the whole vector also proves that no other point was dropped.
  std::vector<std::uint64_t> excluded(p.plane.points.size(), 0);
  excluded[3] = 1;
  EXPECT_EQ(p.adjuster.excluded, excluded);

  // No cameras: nothing happens.
  homography_bundle_adjuster empty;
  solvix::optim::sba_2d_problem none;
  solvix::optim::solve_nview_homography(empty, none, nullptr, true, 20, &level, &no_progress);
  EXPECT_FALSE(empty.error_flag);
  EXPECT_TRUE(empty.cameras.empty());
}

TEST(HomographyPointBlocks, TheBadPointBoundIsStrictAndNaNIsBad) {
  struct Case {
    double a, b, d;
    bool invertible;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // For a diagonal block the inverse holds 1/a: 1e-10 gives 1e10, which still passes, and 0.99e-10
  // gives about 1.01e10, which does not. The last row, with determinant 4 * 2 - 1 * 1 = 7, is an
  // ordinary block with an off-diagonal term.
  const Case cases[] = {
      {1e-10, 0.0, 1.0, true},      // an inverse entry of exactly 1e10
      {0.99e-10, 0.0, 1.0, false},  // just above
      {1.0, 1.0, 1.0, false},       // determinant 0
      {0.0, 0.0, 0.0, false},       // a point no camera sees
      {nan, 0.0, 1.0, false},
      {4.0, 1.0, 2.0, true},
  };
  for (const Case& c : cases) {
    // The 2x2 block sits in the top left of a 3x3 array whose last row and column are zero. The
    // whole array is therefore always singular, and only the 2x2 part may decide.
    const double v[9] = {c.a, c.b, 0, c.b, c.d, 0, 0, 0, 0};
    EXPECT_EQ(solvix::optim::sba_detail::direction_block_invertible(v), c.invertible) << c.a << " " << c.b;
  }
}

TEST_F(HomographyAdjuster, FindsTheTruthFromAPerturbedStartWithTheReferenceHeld) {
  PlaneProblem plane = plane_problem(*shot_, *truth_, frames_, 0.0, 7, 300);
  std::vector<homography_camera> cameras = homography_cameras(*shot_, *truth_, frames_, 0);
  // Copied before the perturbation below, which overwrites cameras.
  const std::vector<homography_camera> truth = cameras;
  std::mt19937 rng(3);
  std::normal_distribution<double> g(0.0, 1.0);
  // Starts at 1 so that the reference keeps its exact homography. That fixes the plane's
  // coordinates, and without it the points could not be compared one by one with the truth.
  for (std::size_t c = 1; c < cameras.size(); ++c)
    for (double& h : cameras[c].H) h += 2e-3 * g(rng);
  for (double& v : plane.problem.points[0]) v += 2e-3 * g(rng);
  homography_bundle_adjuster adjuster;
  const std::int32_t level = 3;
  solvix::optim::solve_nview_homography(adjuster, plane.problem, cameras.data(), true, 0, &level, &no_progress);
  ASSERT_FALSE(adjuster.error_flag);
  // Exact equality, because a held camera is not among the unknowns and must not change even by
  // rounding.
  EXPECT_EQ(adjuster.cameras[0].H, truth[0].H);
  for (std::size_t c = 1; c < cameras.size(); ++c) {
    const auto& H = adjuster.cameras[c].H;
    // The scale of a free homography is arbitrary after the solve, so it is divided out to make
    // the trace 3, as in the truth. A result of twice the truth has trace / 3 = 2 and gives the
    // same quotient.
    const double trace = (H[0] + H[4] + H[8]) / 3.0;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(H[i] / trace, truth[c].H[i], 1e-7) << c << " " << i;
  }
  // The points follow the cameras' unknowns: with 36 of those, point i starts at parameter 36 + 2
  // * i.
  const double* points = adjuster.parameters.data() + adjuster.reduced_order();
  for (std::size_t i = 0; i < plane.points.size(); ++i) {
    EXPECT_NEAR(points[2 * i], plane.points[i].x(), 1e-7);
    EXPECT_NEAR(points[2 * i + 1], plane.points[i].y(), 1e-7);
  }
}

}  // namespace
