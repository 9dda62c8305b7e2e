/*
 * Checks triangulation that first corrects both observations onto a matching pair of epipolar
 * lines, using exact points, a brute-force search and the cases where an observation sits on an
 * epipole. camera_pair derives F and the epipoles once from its two cameras and passes them to the
 * triangulator with the observations. The fixture allocates the triangulator before each test. The
 * last tests work directly on epipolar_pencil, where a cost in one parameter t is minimised over
 * given roots and the limit at infinity.
 */
#include "solvix/twoview/f_matrix_epipole_solver.h"
#include "solvix/twoview/fundamental_from_cameras.h"
#include "solvix/twoview/triangulate_solver_optimal.h"
#include "tests/twoview/two_view_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace solvix {
namespace {

using test::row_major;

// Two cameras (M | m) and what the triangulator needs of them.
struct camera_pair {
  Eigen::Matrix3d m1, m2;
  Eigen::Vector3d q1, q2;
  // Row-major copies for the solvers, which take plain pointers; Eigen stores the matrices above
  // by columns.
  std::vector<double> m1v, m2v;
  double f[9] = {};
  // e1 is the right epipole, F e1 = 0, in the first view; e2 is the left one, Fᵀ e2 = 0, in the
  // second.
  Eigen::Vector3d e1, e2;

  camera_pair(const Eigen::Matrix3d& a1, const Eigen::Vector3d& b1, const Eigen::Matrix3d& a2,
              const Eigen::Vector3d& b2)
      : m1(a1), m2(a2), q1(b1), q2(b2), m1v(row_major(a1)), m2v(row_major(a2)) {
    fundamental_from_cameras(m1v.data(), q1.data(), m2v.data(), q2.data(), f);
    f_matrix_epipole_solver epipoles;
    epipoles.allocate();
    epipoles.solve(f, 2);
    // The epipoles are copied into Eigen vectors because the solver that holds them ends with this
    // constructor.
    e1 = Eigen::Vector3d(epipoles.right_epipole);
    e2 = Eigen::Vector3d(epipoles.left_epipole);
  }

  Eigen::Matrix3d fundamental() const { return test::from_row_major(f); }
  // hnormalized divides by the third coordinate, so x must not lie in the plane of the camera
  // centre; the tests skip points with too little depth.
  Eigen::Vector2d project1(const Eigen::Vector3d& x) const {
    return (m1 * x + q1).hnormalized();
  }
  Eigen::Vector2d project2(const Eigen::Vector3d& x) const {
    return (m2 * x + q2).hnormalized();
  }
  void triangulate(triangulate_solver_optimal& t, const Eigen::Vector2d& x1,
                   const Eigen::Vector2d& x2) const {
    t.solve(m1v.data(), q1.data(), m2v.data(), q2.data(), f, e1.data(), e2.data(), x1.x(), x1.y(),
            x2.x(), x2.y());
  }
};

class Triangulation : public ::testing::Test {
 protected:
  void SetUp() override {
    triangulator.allocate();
    ASSERT_EQ(triangulator.error, 0);
  }
  triangulate_solver_optimal triangulator;
  // GoogleTest builds a new fixture for each test, so the random sequence restarts at this seed
  // and does not depend on which tests ran before.
  std::mt19937 rng{31};
};

TEST_F(Triangulation, NoiseFreeCorrespondencesGiveTheExactPoint) {
  for (const bool pixels : {false, true}) {
    for (int trial = 0; trial < 20; ++trial) {
      const Eigen::Matrix3d r = test::random_rotation(0.5, rng);
      const Eigen::Vector3d t = test::random_unit(rng);
      const test::intrinsics4 k1 = pixels ? test::intrinsics4{1200, 960, 540, 1.0} : test::intrinsics4{};
      const test::intrinsics4 k2 = pixels ? test::intrinsics4{1000, 900, 500, 0.9} : test::intrinsics4{};
      const camera_pair cams(k1.matrix(), Eigen::Vector3d::Zero(), k2.matrix() * r, k2.matrix() * t);
      const auto s = test::make_scene(1, rng);  // a point in front of the first camera
      Eigen::Vector3d x = s.points[0];
      // The scene only guarantees depth in the first camera; points behind or close to the second
      // one are skipped.
      if ((r * x + t).z() < 0.5) continue;
      cams.triangulate(triangulator, cams.project1(x), cams.project2(x));
      ASSERT_EQ(triangulator.error, 0);
      EXPECT_LT((Eigen::Vector3d(triangulator.point) - x).norm(), 1e-9 * x.norm())
          << (pixels ? "pixels" : "normalised");
    }
  }
}

// Brute force over the pencil of epipolar lines through e1: each direction θ
// gives l1 and its partner l2 = F (direction at infinity on l1).
double brute_force_cost(const camera_pair& cams, const Eigen::Vector2d& x1,
                        const Eigen::Vector2d& x2) {
  const Eigen::Matrix3d f = cams.fundamental();
  auto distance2 = [](const Eigen::Vector3d& l, const Eigen::Vector2d& p) {
    // For a line (a, b, c) the squared distance of a point is (l · p)² / (a² + b²), so the scale
    // of l does not matter.
    const double v = l.dot(p.homogeneous());
    return v * v / l.head<2>().squaredNorm();
  };
  auto cost = [&](double theta) {
    const Eigen::Vector3d direction(std::cos(theta), std::sin(theta), 0.0);
    const Eigen::Vector3d l1 = cams.e1.cross(direction);
    // The point at infinity lies on l1, and F maps any point of l1 other than the epipole to the
    // same partner line, so this gives l2 without a second point.
    const Eigen::Vector3d l2 = f * direction;
    return distance2(l1, x1) + distance2(l2, x2);
  };
  // Half a turn is enough, as opposite directions give the same line. The step is π / 20000, about
  // 1.6e-4 rad.
  constexpr int kSteps = 20000;
  double best_theta = 0.0, best = cost(0.0);
  for (int i = 1; i < kSteps; ++i) {
    const double theta = M_PI * i / kSteps;
    if (const double c = cost(theta); c < best) best = c, best_theta = theta;
  }
  // Golden-section refinement around the best sample.
  double lo = best_theta - M_PI / kSteps, hi = best_theta + M_PI / kSteps;
  const double g = (std::sqrt(5.0) - 1.0) / 2.0;
  for (int i = 0; i < 200; ++i) {
    // Two inner points split the bracket by the golden ratio, and the end next to the costlier one
    // moves in, leaving 0.618 of the width. The bracket may begin below zero when the best sample
    // is θ = 0, which is harmless because the cost repeats every π.
    const double a = hi - g * (hi - lo), b = lo + g * (hi - lo);
    (cost(a) < cost(b) ? hi : lo) = (cost(a) < cost(b) ? b : a);
  }
  // The best sample stays a candidate, so the refinement cannot make the result worse.
  return std::min(best, cost(0.5 * (lo + hi)));
}

TEST_F(Triangulation, NoisyCorrectionIsTheLeastSquaredDistanceOntoThePencil) {
  std::normal_distribution<double> noise(0.0, 1e-3);
  int checked = 0;
  for (int trial = 0; trial < 30; ++trial) {
    const Eigen::Matrix3d r = test::random_rotation(0.5, rng);
    const Eigen::Vector3d t = test::random_unit(rng);
    const camera_pair cams(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), r, t);
    const Eigen::Vector3d x = test::make_scene(1, rng).points[0];
    if ((r * x + t).z() < 0.5) continue;
    const Eigen::Vector2d x1 = cams.project1(x) + Eigen::Vector2d(noise(rng), noise(rng));
    const Eigen::Vector2d x2 = cams.project2(x) + Eigen::Vector2d(noise(rng), noise(rng));
    cams.triangulate(triangulator, x1, x2);
    ASSERT_EQ(triangulator.error, 0);
    // The corrected pair satisfies the constraint exactly, so it is the
    // projection of the triangulated point.
    const Eigen::Vector3d p(triangulator.point);
    // Projecting the point back yields the corrected observations, whose squared distances to the
    // measured ones are the cost that the search minimises too.
    const Eigen::Vector2d c1 = cams.project1(p), c2 = cams.project2(p);
    const Eigen::Matrix3d f = cams.fundamental();
    EXPECT_LT(std::abs(c2.homogeneous().dot(f * c1.homogeneous())), 1e-12);
    const double cost = (c1 - x1).squaredNorm() + (c2 - x2).squaredNorm();
    const double oracle = brute_force_cost(cams, x1, x2);
    EXPECT_NEAR(cost, oracle, 1e-10 * oracle) << "trial " << trial;
    ++checked;
  }
  // Skipped points must not hollow out the test: more than 20 of the 30 trials have to be
  // compared.
  EXPECT_GT(checked, 20);
}

TEST_F(Triangulation, ObservationOnItsEpipoleGivesNoPoint) {
  const Eigen::Matrix3d r = test::random_rotation(0.5, rng);
  // The second epipole is the image of the first centre, t itself, so it lies at (0.6 / 0.8, 0) =
  // (0.75, 0).
  const Eigen::Vector3d t(0.6, 0.0, 0.8);  // epipoles inside both images
  const camera_pair cams(Eigen::Matrix3d::Identity(), Eigen::Vector3d::Zero(), r, t);
  const Eigen::Vector2d on1 = cams.e1.hnormalized(), on2 = cams.e2.hnormalized();
  const Eigen::Vector2d off1(0.1, -0.2), off2(-0.15, 0.05);
  const Eigen::Vector3d centre1 = Eigen::Vector3d::Zero(), centre2 = -r.transpose() * t;

  // The ray through the first epipole runs along the baseline and meets the other ray at the
  // second centre. That centre is returned as the point, with the error set.
  cams.triangulate(triangulator, on1, off2);
  EXPECT_EQ(triangulator.error, 1);
  EXPECT_LT((Eigen::Vector3d(triangulator.point) - centre2).norm(), 1e-12);

  cams.triangulate(triangulator, off1, on2);
  EXPECT_EQ(triangulator.error, 1);
  EXPECT_LT((Eigen::Vector3d(triangulator.point) - centre1).norm(), 1e-12);

  // With both observations on their epipoles the two rays coincide and no point is singled out, so
  // the marker 5 must survive.
  for (double& v : triangulator.point) v = 5.0;
  cams.triangulate(triangulator, on1, on2);
  EXPECT_EQ(triangulator.error, 1);
  EXPECT_EQ(Eigen::Vector3d(triangulator.point), Eigen::Vector3d(5, 5, 5));

  // Just outside the radius the point is triangulated.
  cams.triangulate(triangulator, on1 + Eigen::Vector2d(2e-3 / std::abs(cams.e1.z()), 0), off2);
  EXPECT_EQ(triangulator.error, 0);
}

TEST(EpipolarPencil, ATieWithInfinityKeepsTheRoot) {
  // a = c = f1 = f2 = 1, b = d = 0: s(t) -> 1 + 1/2 as t grows, and at
  // t = 1e100 the rounded cost equals the limit exactly.
  const epipolar_pencil pencil{1.0, 0.0, 1.0, 0.0, 1.0, 1.0};
  const double roots[2] = {1e100, 2e100};
  ASSERT_EQ(pencil.cost(roots[0]), pencil.cost_at_infinity());
  // Set to true beforehand, so the function has to clear it when a finite root is chosen.
  bool at_infinity = true;
  // The first root is returned: equal cost, whether at infinity or at the later root, does not
  // displace it.
  EXPECT_EQ(least_cost_parameter(pencil, roots, 2, at_infinity), 1e100);
  EXPECT_FALSE(at_infinity);

  const double worse[1] = {0.5};
  EXPECT_EQ(least_cost_parameter(pencil, worse, 1, at_infinity), 0.5);
  // At t = 0.5 the cost is 0.25 / 1.25 + 0.25 / 0.5 = 0.7, against 1.5 at infinity.
  EXPECT_LT(pencil.cost(0.5), pencil.cost_at_infinity());
  EXPECT_FALSE(at_infinity);

}

TEST(EpipolarPencil, NonFiniteCostsNeverWin) {
  // At t = 1 both a t + b and c t + d vanish: the cost is 0/0 there.
  const epipolar_pencil pencil{1.0, -1.0, 1.0, -1.0, 1.0, 1.0};
  // The root with the NaN cost comes first, so it would stay the best if it were accepted as the
  // starting value. At t = 3 the cost is 9 / 10 + 4 / 8 = 1.4.
  const double roots[2] = {1.0, 3.0};
  ASSERT_TRUE(std::isnan(pencil.cost(1.0)));
  bool at_infinity = true;
  EXPECT_EQ(least_cost_parameter(pencil, roots, 2, at_infinity), 3.0);
  EXPECT_FALSE(at_infinity);  // 1.4 against 1.5
}

TEST(EpipolarPencil, CorrectionAtInfinityWithZeroCIsFinite) {
  const epipolar_pencil pencil{2.0, 0.5, 0.0, 1.0, 0.7, 1.3};
  double xi1[3], xi2[3];
  // The parameter value 0.0 goes with the infinity flag, which selects the limit case instead of t
  // = 0.
  corrected_points(pencil, 0.0, true, xi1, xi2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(xi1[i]));
    EXPECT_TRUE(std::isfinite(xi2[i]));
  }
  // The second point is the observation itself (the origin of its frame).
  EXPECT_EQ(xi2[0] / xi2[2], 0.0);
  EXPECT_EQ(xi2[1] / xi2[2], 0.0);
  // For c != 0 it is the point (f2, -a/c, f2² + a²/c²).
  const epipolar_pencil general{2.0, 0.5, 0.4, 1.0, 0.7, 1.3};
  corrected_points(general, 0.0, true, xi1, xi2);
  // Here a / c = 2 / 0.4 = 5, so the third coordinate is 1.69 + 25 = 26.69 and the point is about
  // (0.0487, -0.1873). With c = 0 the same quotient would be infinite, hence the separate check
  // above.
  EXPECT_NEAR(xi2[0] / xi2[2], 1.3 / (1.3 * 1.3 + 25.0), 1e-15);
  EXPECT_NEAR(xi2[1] / xi2[2], -5.0 / (1.3 * 1.3 + 25.0), 1e-15);
}

}  // namespace
}  // namespace solvix
