// The reduced solve of the sparse bundle adjuster against a dense oracle:
// J^T J is read back from jtj_quadratic by polarisation and the damped
// system solved by Eigen's SVD pseudo-inverse.
#include <gtest/gtest.h>

#include <Eigen/Dense>

#include <cmath>
#include <random>
#include <vector>

#include "solvix/math/rodrigues.h"
#include "solvix/optim/reduced_camera_system.h"
#include "solvix/optim/sba_adjusters.h"
#include "solvix/optim/sba_point_blocks.h"
#include "tests/support/sba_dense_oracle.h"
#include "tests/support/sba_test_peer.h"

namespace solvix::optim {
namespace {

// Owns the arrays behind both point groups. Point i of a group owns camera entries offsets[i] to
// offsets[i + 1] - 1 and two observation values per entry, so each offset list starts with 0 and
// is one longer than its point count.
struct scene {
  std::vector<sba_euclidean_camera> cameras;
  std::vector<double> free_coords, fixed_coords, free_obs, fixed_obs;
  std::vector<std::size_t> free_offsets{0}, fixed_offsets{0}, free_cams, fixed_cams;

  // The group holds raw pointers into the vectors above, so adding points after taking it can
  // leave it dangling.
  sba_point_group free_group() const {
    return {free_coords.data(), free_coords.size() / 3, free_offsets.data(), free_cams.data(),
            free_obs.data(), nullptr};
  }
  // With no fixed points, a default group is returned instead of pointers into empty vectors.
  sba_point_group fixed_group() const {
    if (fixed_coords.empty()) return {};
    return {fixed_coords.data(), fixed_coords.size() / 3, fixed_offsets.data(),
            fixed_cams.data(), fixed_obs.data(), nullptr};
  }
};

// Four cameras along x looking down +z at points 4 to 8 units away; the
// observations are noisy projections. Each point is seen by a run of
// consecutive cameras, one by cameras 0 and 3 only.
scene make_scene(std::uint32_t id, const std::vector<std::uint64_t>& modes, bool fixed_points,
                 unsigned seed) {
  // One generator feeds every draw in sequence, so adding or reordering a draw changes the whole
  // scene that follows for a given seed.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::normal_distribution<double> noise(0.0, 0.5);
  scene s;
  const int ncam = static_cast<int>(modes.size());
  for (int c = 0; c < ncam; ++c) {
    // Braced initialisers are evaluated left to right, which fixes the order of the two draws in
    // this list.
    const double w[3] = {0.05 * u(rng), -0.12 * c, 0.03 * u(rng)};
    double R[9];
    rodrigues(w, R);
    const double t[3] = {-1.0 * c, 0.2 * u(rng), 0.3 * u(rng) + (c == 1 ? 0.5 : 0.0)};
    s.cameras.emplace_back(R, t, camera_intrinsics{900.0 + 20 * c, 320.0, 240.0, 1.0}, id,
                           modes[static_cast<std::size_t>(c)]);
  }
  // Appends one point with its views by cameras first to last inclusive. With gap set, the cameras
  // in between are skipped and just the two end cameras see the point.
  auto add = [&](bool fixed, int first, int last, bool gap) {
    const double X[3] = {1.5 + 3.0 * u(rng), 2.0 * u(rng), 5.0 + 2.0 * u(rng)};
    auto& coords = fixed ? s.fixed_coords : s.free_coords;
    auto& obs = fixed ? s.fixed_obs : s.free_obs;
    auto& cams = fixed ? s.fixed_cams : s.free_cams;
    auto& offsets = fixed ? s.fixed_offsets : s.free_offsets;
    coords.insert(coords.end(), X, X + 3);
    for (int c = first; c <= last; ++c) {
      if (gap && c != first && c != last) continue;
      double r[2];
      const double zero[2] = {0.0, 0.0};
      // Taken against a zero observation, the residual is the projection itself, so the noisy
      // observation is this value plus noise.
      sba_euclidean_model::residual(s.cameras[static_cast<std::size_t>(c)], X, zero, 1.0, r);
      obs.push_back(r[0] + noise(rng));
      obs.push_back(r[1] + noise(rng));
      cams.push_back(static_cast<std::size_t>(c));
    }
    // Pushed after the point's cameras, so the new entry is both the end of this point and the
    // start of the next.
    offsets.push_back(cams.size());
  };
  // With four cameras, first alternates between 0 and 1: p = 0 gives cameras 0 to 2, and p = 1
  // gives 1 to min(3, 4) = 3, so each of these points has three views. The modulus needs at least
  // three cameras.
  for (int p = 0; p < 30; ++p) {
    const int first = p % (ncam - 2);
    add(false, first, std::min(ncam - 1, first + 2 + p % 2), false);
  }
  add(false, 0, ncam - 1, true);
  if (fixed_points) {
    add(true, 0, 2, false);
    add(true, 1, 3, false);
  }
  return s;
}

void no_progress() {}

// Members are destroyed in reverse order, so the adjuster goes before the scene whose arrays and
// cameras it was given pointers to.
struct prepared {
  scene s;
  euclidean_bundle_adjuster adjuster;
  std::vector<double> x, f;
};

// Brings the adjuster to its linearised start. The buffer sizes come from setup, pack_active fills
// x with the start, and the Jacobian takes the residuals that compute_cost has just written, so
// the order of the calls matters.
void prepare(prepared& p, std::uint32_t id, double focal) {
  p.adjuster.setup(p.s.free_group(), p.s.fixed_group(),
                   shared_intrinsics{{focal, 320.0, 240.0, 1.0}, id}, p.s.cameras.data(),
                   p.s.cameras.size());
  p.adjuster.progress = &no_progress;
  p.x.assign(p.adjuster.unknown_count(), 0.0);
  p.f.assign(p.adjuster.residual_count(), 0.0);
  p.adjuster.pack_active(p.x.data());
  peer_of(p.adjuster).compute_cost(p.x.data(), p.f.data());
  peer_of(p.adjuster).compute_sparse_jacobian(p.x.data(), p.f.data());
}

// Needs a computed Jacobian. Polarisation recovers an entry from the quadratic form q, for
// instance as (q(ei + ej) - q(ei) - q(ej)) / 2, so the oracle shares the adjuster's stored
// Jacobian and checks the solve, not the derivatives. The finite-difference test further down
// covers those.
Eigen::MatrixXd normal_matrix(prepared& p) { return stored_normal_matrix(p.adjuster); }

// The length of modes also sets the number of cameras in the scene.
struct oracle_case {
  const char* name;
  std::uint32_t id;
  std::vector<std::uint64_t> modes;
  bool fixed_points;
  bool exclude_one;
};

class SchurOracle : public ::testing::TestWithParam<oracle_case> {};

TEST_P(SchurOracle, SolveMatchesDensePseudoInverse) {
  const oracle_case& c = GetParam();
  prepared p;
  p.s = make_scene(c.id, c.modes, c.fixed_points, 7);
  // This case runs setup twice on one adjuster, here and again in prepare, so the solve is also
  // tested on an adjuster that has been set up before.
  if (c.exclude_one) {
    p.adjuster.setup(p.s.free_group(), p.s.fixed_group(),
                     shared_intrinsics{{950.0, 320.0, 240.0, 1.0}, c.id}, p.s.cameras.data(),
                     p.s.cameras.size());
  }
  prepare(p, c.id, 950.0);
  if (c.exclude_one) {
    // The counts are read again after the exclusion, and the start, residuals and Jacobian are
    // rebuilt, so that H and the solve below both describe the problem without the excluded point.
    p.adjuster.exclude(3);
    p.x.assign(p.adjuster.unknown_count(), 0.0);
    p.f.assign(p.adjuster.residual_count(), 0.0);
    p.adjuster.pack_active(p.x.data());
    peer_of(p.adjuster).compute_cost(p.x.data(), p.f.data());
    peer_of(p.adjuster).compute_sparse_jacobian(p.x.data(), p.f.data());
  }
  ASSERT_FALSE(p.adjuster.error_flag);
  const std::size_t n = p.adjuster.unknown_count();
  const Eigen::MatrixXd H = normal_matrix(p);

  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Eigen::VectorXd b(n);
  for (std::size_t i = 0; i < n; ++i) b[i] = u(rng);

  for (const double damping : {0.0, 0.5}) {
    Eigen::VectorXd d(n);
    // The added 1 keeps the damping positive even for a zero diagonal entry: at damping 0.5, H(i,
    // i) = 3 gives d[i] = 2. Damping 0 tests the plain system.
    for (std::size_t i = 0; i < n; ++i) d[i] = damping * (1.0 + H(i, i));
    std::vector<double> dv(d.data(), d.data() + n), out(n, 0.0);
    // Has to come before the two solves below, which work on the damped system it prepares.
    peer_of(p.adjuster).update_pinv_jtj_diag(dv.data());
    ASSERT_FALSE(p.adjuster.error_flag);
    peer_of(p.adjuster).pinv_jtj_x(b.data(), out.data());
    ASSERT_FALSE(p.adjuster.error_flag);
    Eigen::MatrixXd A = H;
    A.diagonal() += d;
    const Eigen::VectorXd expected = scaled_pseudo_solve(A, b);
    const Eigen::Map<const Eigen::VectorXd> got(out.data(), n);
    // Compared in the unknowns' own scales.
    const Eigen::VectorXd scale = A.diagonal().cwiseSqrt();
    // Each error is multiplied by the root of its diagonal entry, so a focal length in the
    // hundreds and an angle of a tenth count alike. In a raw norm the largest unknowns would hide
    // errors in the small ones.
    EXPECT_LT((got - expected).cwiseProduct(scale).norm(),
              1e-9 * expected.cwiseProduct(scale).norm())
        << "damping " << damping;
    // This holds at damping 0 too, because modes 0, 1, 2, 2 leave no free gauge, unlike the four
    // cameras of mode 2 in the next test.
    EXPECT_TRUE(peer_of(p.adjuster).j_fullrank());

    // The form b^T A^+ b equals b dotted with the solution, so the dense result also checks this
    // second way of using the factored system.
    const double q = peer_of(p.adjuster).pinv_jtj_quadratic(b.data());
    EXPECT_NEAR(q, b.dot(expected), 1e-8 * std::fabs(b.dot(expected)));
  }
}

// The case names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Models, SchurOracle,
    ::testing::Values(oracle_case{"known_intrinsics", 39, {0, 1, 2, 2}, false, false},
                      oracle_case{"shared_focal", 9, {0, 1, 2, 2}, true, false},
                      oracle_case{"focal_per_camera", 7, {0, 1, 2, 2}, true, false},
                      oracle_case{"focal_per_camera_excluded_point", 7, {0, 1, 2, 2}, false,
                                  true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SchurOracle, NoGaugeIsSolvedByTheSvdAndReportsRankDeficiency) {
  prepared p;
  p.s = make_scene(39, {2, 2, 2, 2}, false, 11);
  prepare(p, 900.0, 900.0);
  const std::size_t n = p.adjuster.unknown_count();
  const Eigen::MatrixXd H = normal_matrix(p);
  Eigen::VectorXd b(n);
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (std::size_t i = 0; i < n; ++i) b[i] = u(rng);
  // Keep b in the range of H so the minimum-norm solution solves it exactly.
  b = H * b;
  // The damping has to be zero here: a positive value on every unknown would make the semidefinite
  // matrix regular and the SVD path would not be reached.
  std::vector<double> zeros(n, 0.0), out(n, 0.0);
  peer_of(p.adjuster).update_pinv_jtj_diag(zeros.data());
  peer_of(p.adjuster).pinv_jtj_x(b.data(), out.data());
  ASSERT_FALSE(p.adjuster.error_flag);
  EXPECT_EQ(peer_of(p.adjuster).reduced_method(), reduced_camera_system::method::svd);
  // Rank deficiency is reported through this query and is not an error, as the clear flag above
  // shows.
  EXPECT_FALSE(peer_of(p.adjuster).j_fullrank());
  const Eigen::Map<const Eigen::VectorXd> got(out.data(), n);
  // Still a solution of the consistent singular system.
  EXPECT_LT((H * got - b).norm(), 1e-6 * b.norm());
}

TEST(SchurOracle, QuadraticFormEqualsSquaredNormOfJacobianTimesStep) {
  prepared p;
  p.s = make_scene(7, {0, 1, 2, 2}, true, 13);
  prepare(p, 950.0, 950.0);
  // Both sides measure |J p|^2: one from the stored Jacobian, the other from differences of the
  // residuals, so this ties the stored derivatives to the cost function.
  const std::size_t n = p.adjuster.unknown_count(), m = p.adjuster.residual_count();
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> step(n);
  for (double& v : step) v = u(rng);
  // J p by central differences along the adjuster's own increment.
  const std::vector<double> jp = adjuster_differences(p.adjuster).along(p.x, step, 1e-6);
  ASSERT_EQ(jp.size(), m);
  double jp2 = 0.0;
  for (const double v : jp) jp2 += v * v;
  EXPECT_NEAR(peer_of(p.adjuster).jtj_quadratic(step.data()), jp2, 1e-5 * jp2);
}

// Bad points: a block whose inverse reaches 1e10 exactly is kept; past it,
// singular, non-finite, and a point seen once are flagged.
TEST(PointBlockTest, FlagsUnsafeBlocks) {
  prepared p;
  p.s = make_scene(39, {0, 1, 2, 2}, false, 17);
  // Point 0 is seen once.
  p.s.free_obs.erase(p.s.free_obs.begin() + 2,
                     p.s.free_obs.begin() + 2 * static_cast<long>(p.s.free_offsets[1]));
  // Point 0 starts with cameras 0 to 2, so free_offsets[1] is 3 and two views go, leaving one. The
  // count is taken before the offsets change.
  const std::size_t removed = p.s.free_offsets[1] - 1;
  p.s.free_cams.erase(p.s.free_cams.begin() + 1,
                      p.s.free_cams.begin() + static_cast<long>(p.s.free_offsets[1]));
  // Moves the later points down over the gap, so 0, 3, 6 becomes 0, 1, 4. Both erasures above use
  // the old free_offsets[1] and must come first.
  for (std::size_t i = 1; i < p.s.free_offsets.size(); ++i) p.s.free_offsets[i] -= removed;
  prepare(p, 900.0, 900.0);
  EXPECT_TRUE(p.adjuster.error_flag);
  // One view gives two residuals for three coordinates, so the 3x3 block of point 0 has rank two
  // at most. The other points must stay unflagged although the adjuster as a whole reports an
  // error.
  EXPECT_EQ(p.adjuster.bad[0], 1u);
  for (std::size_t i = 1; i < p.adjuster.bad.size(); ++i) EXPECT_EQ(p.adjuster.bad[i], 0u) << i;
}

TEST(PointBlockTest, InverseBoundAndNonFiniteDeterminant) {
  // Makes sure the division rounds to exactly 1e10, so that the kept block lies on the bound
  // itself and not a rounding step beside it.
  ASSERT_EQ(1.0 / 1e-10, 1e10);
  const double kept[9] = {1e-10, 0, 0, 0, 1, 0, 0, 0, 1};
  // The inverse holds 1 / 0.5e-10 = 2e10, twice the bound.
  const double over[9] = {0.5e-10, 0, 0, 0, 1, 0, 0, 0, 1};
  // The second row is twice the first, so the determinant is 4 - 4 = 0.
  const double singular[9] = {1, 2, 0, 2, 4, 0, 0, 0, 1};
  const double not_finite[9] = {NAN, 0, 0, 0, 1, 0, 0, 0, 1};
  const double infinite[9] = {INFINITY, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_TRUE(sba_detail::point_block_invertible(kept));
  EXPECT_FALSE(sba_detail::point_block_invertible(over));
  EXPECT_FALSE(sba_detail::point_block_invertible(singular));
  EXPECT_FALSE(sba_detail::point_block_invertible(not_finite));
  EXPECT_FALSE(sba_detail::point_block_invertible(infinite));
}

// Non-finite damping or right sides raise the error flag instead of passing
// NaN into the step.
TEST(SchurFailures, NonFiniteSystemOrRightSideRaisesTheErrorFlag) {
  // A fresh adjuster is prepared for each pass, because the first pass leaves the error flag
  // raised.
  for (const bool on_camera : {false, true}) {
    prepared p;
    p.s = make_scene(39, {0, 1, 2, 2}, false, 19);
    prepare(p, 900.0, 900.0);
    ASSERT_FALSE(p.adjuster.error_flag);
    std::vector<double> d(p.adjuster.unknown_count(), 0.1);
    // Camera unknowns come first and the points follow from reduced_order() on, three each, so the
    // offset of 4 hits the second coordinate of the second point.
    d[on_camera ? 2 : p.adjuster.reduced_order() + 4] = NAN;
    peer_of(p.adjuster).update_pinv_jtj_diag(d.data());
    EXPECT_TRUE(p.adjuster.error_flag) << on_camera;
  }
  prepared p;
  p.s = make_scene(39, {0, 1, 2, 2}, false, 19);
  prepare(p, 900.0, 900.0);
  std::vector<double> d(p.adjuster.unknown_count(), 0.1), b(d.size(), 1.0), out(d.size());
  peer_of(p.adjuster).update_pinv_jtj_diag(d.data());
  ASSERT_FALSE(p.adjuster.error_flag);
  // The system was factored with finite damping, so a raised flag can come only from this right
  // side.
  b[1] = NAN;
  peer_of(p.adjuster).pinv_jtj_x(b.data(), out.data());
  EXPECT_TRUE(p.adjuster.error_flag);
  // Cleared by hand so that the quadratic form has to raise the flag itself.
  p.adjuster.error_flag = false;
  peer_of(p.adjuster).pinv_jtj_quadratic(b.data());
  EXPECT_TRUE(p.adjuster.error_flag);
}

TEST(ReducedCameraSystem, TakesEachSolverPathAndSolves) {
  struct path_case {
    std::vector<double> S;
    reduced_camera_system::method method;
    std::int64_t rank;
  };
  // The first matrix is positive definite, with leading minors 4, 11 and 18. The second has a
  // negative diagonal entry and determinant -9, so it is indefinite but regular. The third repeats
  // a row and has rank 2.
  const std::vector<path_case> cases = {
      {{4, 1, 0, 1, 3, 1, 0, 1, 2}, reduced_camera_system::method::cholesky, 3},
      {{2, 1, 0, 1, -3, 1, 0, 1, 1}, reduced_camera_system::method::bunch_kaufman, 3},
      {{1, 1, 0, 1, 1, 0, 0, 0, 2}, reduced_camera_system::method::svd, 2},
  };
  reduced_system_workspace work;
  work.allocate(3);
  for (const path_case& c : cases) {
    reduced_camera_system sys;
    sys.allocate(3);
    std::copy(c.S.begin(), c.S.end(), sys.matrix());
    ASSERT_TRUE(sys.factor(work));
    EXPECT_EQ(sys.used(), c.method);
    const double r[3] = {1.0, 2.0, 3.0};
    double z[3];
    ASSERT_EQ(sys.solve(r, z, work), reduced_camera_system::solve_status::ok);
    EXPECT_EQ(sys.rank(), c.rank);
    const Eigen::Map<const Eigen::Matrix<double, 3, 3, Eigen::RowMajor>> A(c.S.data());
    // For the singular case the rows ask for x + y = 1 and x + y = 2 at once; the pseudo-inverse
    // settles on x = y = 0.75 with z = 1.5, and solve has to return that same minimum-norm answer.
    const Eigen::Vector3d expected = pseudo_solve(A, Eigen::Vector3d(1, 2, 3));
    EXPECT_LT((Eigen::Vector3d(z[0], z[1], z[2]) - expected).norm(), 1e-12);
  }
}

TEST(ReducedCameraSystem, NonFiniteMatrixOrRightSideIsRefused) {
  reduced_system_workspace work;
  work.allocate(2);
  reduced_camera_system sys;
  sys.allocate(2);
  // A refused S is left as it was assembled, whichever entry is not finite.
  const double cases[][4] = {{1.0, NAN, NAN, 1.0},
                             {INFINITY, 0.5, 0.5, 1.0},
                             {4.0, -INFINITY, -INFINITY, 1.0},
                             {1.0, 0.5, 0.5, NAN}};
  for (const auto& S : cases) {
    std::copy(S, S + 4, sys.matrix());
    EXPECT_FALSE(sys.factor(work));
    for (int k = 0; k < 4; ++k)
      EXPECT_TRUE(std::isnan(S[k]) ? std::isnan(sys.matrix()[k]) : sys.matrix()[k] == S[k])
          << S[0] << " " << S[1] << " " << S[3] << ": entry " << k;
  }
  // Refilling the system that has just refused four matrices shows that a refusal does not spoil
  // it for later use.
  const double ok[4] = {2.0, 0.0, 0.0, 1.0};
  std::copy(ok, ok + 4, sys.matrix());
  ASSERT_TRUE(sys.factor(work));
  const double r[2] = {INFINITY, 1.0};
  double z[2];
  EXPECT_EQ(sys.solve(r, z, work), reduced_camera_system::solve_status::not_finite);
}

}  // namespace
}  // namespace solvix::optim
