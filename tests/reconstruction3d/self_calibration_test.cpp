// The two self-calibrations on metric scenes moved into a random projective
// frame: the focal factor, cameras and points they recover, their failures,
// and the camera decomposition they share.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Dense>

#include "solvix/reconstruction/self_calibration/camera_decomposition.h"
#include "solvix/reconstruction/self_calibration/self_calibration_adq.h"
#include "solvix/reconstruction/self_calibration/self_calibration_nonlinear.h"
#include "tests/reconstruction3d/metric_scene.h"

namespace vistrel::testing {
namespace {

// The camera keeps its block as nine doubles row by row, while a default Eigen matrix stores
// columns, so entries are copied by index; mapping the array directly would give the transpose.
// Before an upgrade the block is a general 3x3 matrix, which the failure tests below rely on.
Eigen::Matrix3d rotation_of(const solvix::nview_camera& c) {
  Eigen::Matrix3d R;
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) R(a, b) = c.rotation[3 * a + b];
  return R;
}

Eigen::Vector3d translation_of(const solvix::nview_camera& c) {
  return {c.translation[0], c.translation[1], c.translation[2]};
}

// Pairs are taken by index, so b must be in the same order as a and at least as long. Empty lists
// give 0.
double largest_pixel_change(const std::vector<Eigen::Vector2d>& a,
                            const std::vector<Eigen::Vector2d>& b) {
  double worst = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) worst = std::max(worst, (a[i] - b[i]).norm());
  return worst;
}

// The upgraded cameras against the truth: rotations relative to camera r0,
// focals, and camera r1 one unit from r0.
void expect_metric(const solvix::nview_reconstruction& r, const MetricScene& s, std::uint64_t r0,
                   std::uint64_t r1, double focal_tolerance) {
  EXPECT_EQ(r.mode, solvix::mode_euclidean);
  // Counts cameras in the order the container yields them, which must be the order of s.R and
  // s.factors. r0 and r1 are compared with this count and not with the frame key.
  std::size_t i = 0;
  for (const auto& [frame, c] : r.cameras) {
    // The upgraded world frame is camera r0's own, so camera i's expected rotation is R[i] *
    // R[r0]^T, which is the identity for i == r0.
    EXPECT_LT(support::rotation_angle_between(rotation_of(c), s.R[i] * s.R[r0].transpose()), 1e-6)
        << i;
    // The tolerance is relative: 1e-6 with a factor of 1.3 allows an error of 1.3e-6 *
    // start_focal.
    EXPECT_NEAR(c.focal, s.start_focal * s.factors[i], focal_tolerance * s.start_focal * s.factors[i]) << i;
    if (i == r0) {
      // Held to exact zeros and ones, not to a tolerance: the reference camera defines the frame,
      // so no rounding may remain in its pose.
      EXPECT_EQ(translation_of(c).norm(), 0.0);
      EXPECT_TRUE(rotation_of(c).isIdentity(0.0));
    } else if (i == r1) {
      // Images do not fix the size of a scene, so the distance between r0 and r1 serves as the
      // unit. Only the length is checked here, not the direction.
      EXPECT_NEAR(translation_of(c).norm(), 1.0, 1e-12);
    }
    ++i;
  }
}

struct NonlinearCase {
  const char* name;
  std::size_t cameras;
  std::uint64_t r0, r1;
};

// The plain TESTs below can share this suite name, because the parameterised cases are registered
// under the prefix Layouts/.
class NonlinearSelfCalibration : public ::testing::TestWithParam<NonlinearCase> {};

TEST_P(NonlinearSelfCalibration, RecoversTheFactorCamerasAndPointsOfAWarpedScene) {
  const NonlinearCase& c = GetParam();
  // All cameras share one factor because the nonlinear solve yields a single focal for the whole
  // set.
  const MetricScene s = make_metric_scene(c.cameras, 40, 21, std::vector<double>(c.cameras, 1.3));
  solvix::nview_reconstruction r = s.reconstruction(c.r0, c.r1);
  support::projective_warp(r, random_transform(22));
  // Taken after the warp, so the later comparison covers the calibration alone. Cameras and points
  // have to move by matching transforms; updating just one of them would shift the projections.
  const std::vector<Eigen::Vector2d> before = pixels(r);
  const auto tracks = r.points3d_tracks;
  ASSERT_EQ(solvix::self_calibration_nonlinear(r, 20, 3, [] {}), 0);
  expect_metric(r, s, c.r0, c.r1, 1e-6);
  EXPECT_LT(largest_pixel_change(before, pixels(r)), 1e-6);
  EXPECT_EQ(r.points3d_tracks, tracks);
}

// Two cameras are the fewest that can hold distinct references. The other layouts put r0 away from
// the first place, and the last has r1 before r0, so code that assumes r0 is camera 0 or that r0 <
// r1 fails here.
INSTANTIATE_TEST_SUITE_P(Layouts, NonlinearSelfCalibration,
                         ::testing::Values(NonlinearCase{"FiveCameras", 5, 0, 1},
                                           NonlinearCase{"ReferenceAtTheThirdOfFive", 5, 2, 4},
                                           NonlinearCase{"TwoCameras", 2, 0, 1},
                                           NonlinearCase{"ReversedReferences", 4, 3, 1}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(NonlinearSelfCalibration, NoPointsChangesOnlyTheCameras) {
  const MetricScene s = make_metric_scene(4, 0, 23);
  solvix::nview_reconstruction r = s.reconstruction(0, 1);
  support::projective_warp(r, random_transform(24));
  // Arbitrary entries: the lists of removed tracks have to survive a calibration that has no
  // points to work on.
  r.removed3d_tracks = {3, 8};
  r.removed3d_reasons = {1, 4};
  ASSERT_EQ(solvix::self_calibration_nonlinear(r, 20, 3, [] {}), 0);
  EXPECT_TRUE(r.points3d.empty());
  EXPECT_EQ(r.removed3d_tracks, (std::vector<std::uint64_t>{3, 8}));
  expect_metric(r, s, 0, 1, 1e-6);
}

TEST(NonlinearSelfCalibration, FailuresLeaveTheReconstructionBitIdentical) {
  const MetricScene s = make_metric_scene(4, 10, 25);
  solvix::nview_reconstruction base = s.reconstruction(0, 1);
  support::projective_warp(base, random_transform(26));

  solvix::nview_reconstruction not_finite = base;  // both starts unusable
  // The NaN sits in the last camera, which is not a reference here, so a finiteness test of r0 and
  // r1 alone would miss it.
  not_finite.cameras.rbegin()->second.rotation[4] = NAN;
  solvix::nview_reconstruction singular = base;  // reference block without inverse
  // The second row is twice the first, so the determinant is 0 and the frame of r0 cannot be
  // undone.
  singular.cameras.begin()->second.rotation = {1, 2, 3, 2, 4, 6, 0, 0, 1};
  solvix::nview_reconstruction coincident = base;  // r1's vector normalises to zero
  {
    auto& c0 = coincident.cameras.begin()->second;
    auto& c1 = std::next(coincident.cameras.begin())->second;
    Eigen::Matrix3d A0 = rotation_of(c0), A1 = rotation_of(c1);
    // Seen from camera r0, camera r1's vector is a1 - A1 * A0^-1 * a0. Choosing a1 = A1 * A0^-1 *
    // a0 makes it zero, which puts both centres at the same point and leaves no baseline to scale
    // to one.
    const Eigen::Vector3d a1 = A1 * A0.inverse() * translation_of(c0);
    for (int k = 0; k < 3; ++k) c1.translation[k] = a1(k);
  }
  solvix::nview_reconstruction no_reference = base;
  no_reference.ref1_index = 999;

  int index = 0;
  for (solvix::nview_reconstruction* r : {&not_finite, &singular, &coincident, &no_reference}) {
    const solvix::nview_reconstruction copy = *r;
    EXPECT_EQ(solvix::self_calibration_nonlinear(*r, 20, 3, [] {}), -1) << index;
    // The comparison has to be by bits: not_finite holds a NaN, which an ordinary == reports as
    // different from itself.
    EXPECT_TRUE(support::bit_identical(*r, copy)) << index++;
  }
}

TEST(NonlinearSelfCalibration, ARecordLeftFailedByOneCallSolvesTheNext) {
  const MetricScene s = make_metric_scene(4, 0, 29);
  solvix::nview_reconstruction good = s.reconstruction(0, 1);
  support::projective_warp(good, random_transform(30));
  solvix::nview_reconstruction bad = good;
  bad.cameras.rbegin()->second.rotation[0] = NAN;
  solvix::self_calib_lm3 problem;
  // Both objects must outlive the solves, which read the cameras through the pointer arrays they
  // hold.
  const solvix::gathered_cameras bad_cameras(bad), good_cameras(good);
  problem.solve(4, bad_cameras.block_pointers.data(), bad_cameras.vector_pointers.data(), 1.0, 0,
                1, 20, 3, [] {});
  // Without a first failure the second solve would prove nothing about a flag left set, so the
  // test stops here if it is missing.
  ASSERT_TRUE(problem.failed);
  problem.solve(4, good_cameras.block_pointers.data(), good_cameras.vector_pointers.data(), 1.0,
                0, 1, 20, 3, [] {});
  EXPECT_FALSE(problem.failed);
  EXPECT_NEAR(problem.focal, 1.3, 1e-6);
}

TEST(NonlinearSelfCalibration, ThrowingProgressLeavesTheReconstructionAsItWas) {
  const MetricScene s = make_metric_scene(4, 10, 27);
  solvix::nview_reconstruction r = s.reconstruction(0, 1);
  support::projective_warp(r, random_transform(28));
  const solvix::nview_reconstruction copy = r;
  // The exception has to pass through the solver to the caller, and r may not show any
  // half-finished result when it does.
  EXPECT_THROW(solvix::self_calibration_nonlinear(r, 20, 3, [] { throw std::runtime_error("cancel"); }),
               std::runtime_error);
  EXPECT_TRUE(support::bit_identical(r, copy));
}

TEST(SelfCalibrationRunChoice, Table) {
  using run = solvix::self_calibration_run;
  // The first flag admits a run to the choice at all, the second tells whether it succeeded, and
  // the number is the value to keep small. The result is the place of the chosen run, 0 or 1, or
  // -1 for neither.
  const run ok1{true, true, 1.0}, ok2{true, true, 2.0}, failed1{true, false, 1.0},
      failed3{true, false, 3.0}, out{false, true, NAN}, unrun{false, false, 0.0};
  EXPECT_EQ(solvix::choose_self_calibration_run(ok1, ok2), 0);
  EXPECT_EQ(solvix::choose_self_calibration_run(ok2, ok1), 1);
  EXPECT_EQ(solvix::choose_self_calibration_run(ok1, ok1), 0);        // a tie keeps the first
  EXPECT_EQ(solvix::choose_self_calibration_run(failed1, ok2), 0);    // a failed first still wins
  EXPECT_EQ(solvix::choose_self_calibration_run(failed3, ok2), 1);
  // The two places are not treated alike: a failed second run loses although its 1.0 is below 2.0,
  // while the same run in first place wins against ok2.
  EXPECT_EQ(solvix::choose_self_calibration_run(ok2, failed1), 0);
  EXPECT_EQ(solvix::choose_self_calibration_run(failed1, failed1), -1);
  // A NaN compares false with every number, so the flag and not the value has to rule this run
  // out.
  EXPECT_EQ(solvix::choose_self_calibration_run(out, ok2), 1);
  EXPECT_EQ(solvix::choose_self_calibration_run(ok2, out), 0);
  EXPECT_EQ(solvix::choose_self_calibration_run(out, failed1), -1);
  EXPECT_EQ(solvix::choose_self_calibration_run(unrun, unrun), -1);
}

// lambda K [R | t] with K upper triangular (positive diagonal, K22 = 1).
struct Decomposed {
  // K holds the upper triangle row by row: K00, K01, K02, K11, K12, K22. The diagonal is therefore
  // at 0, 3 and 5.
  double K[6], R[9], t[3], lambda;
};

// M is copied into row-major order for the call, while v is contiguous and can be passed as it is.
// The fields of d start uninitialised and are filled by rq_decompose_camera.
Decomposed decompose(const Eigen::Matrix3d& M, const Eigen::Vector3d& v) {
  double m[9];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b) m[3 * a + b] = M(a, b);
  Decomposed d;
  solvix::rq_decompose_camera(m, v.data(), d.K, d.R, d.t, d.lambda);
  return d;
}

Eigen::Matrix<double, 3, 4> recomposed(const Decomposed& d) {
  Eigen::Matrix3d K;
  K << d.K[0], d.K[1], d.K[2], 0, d.K[3], d.K[4], 0, 0, d.K[5];
  Eigen::Matrix<double, 3, 4> Rt;
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) Rt(a, b) = d.R[3 * a + b];
    Rt(a, 3) = d.t[a];
  }
  return d.lambda * K * Rt;
}

TEST(RqDecomposeCamera, GivesBackTheFactorsOfANegativeScale) {
  Eigen::Matrix3d K;
  K << 1.2, 0.01, 0.03, 0, 1.1, -0.02, 0, 0, 1;
  const Eigen::Matrix3d R = support::axis_angle({0.3, -1.0, 0.4}, 2.5);
  const Eigen::Vector3d t(0.5, -2.0, 3.0);
  // With K22 = 1, a positive diagonal and det R = +1 the factors are unique, so each can be
  // compared with its source. The sign of lambda is that of the block's determinant, here -15.625
  // * 1.32 = -20.625.
  const double lambda = -2.5;
  Eigen::Matrix<double, 3, 4> Rt;
  Rt << R, t;
  const Eigen::Matrix<double, 3, 4> P = lambda * K * Rt;
  const Decomposed d = decompose(P.leftCols(3), P.col(3));
  EXPECT_NEAR(d.lambda, lambda, 1e-12);
  const double expected_K[6] = {1.2, 0.01, 0.03, 1.1, -0.02, 1.0};
  for (int k = 0; k < 6; ++k) EXPECT_NEAR(d.K[k], expected_K[k], 1e-12);
  for (int a = 0; a < 3; ++a) {
    for (int b = 0; b < 3; ++b) EXPECT_NEAR(d.R[3 * a + b], R(a, b), 1e-12);
    EXPECT_NEAR(d.t[a], t(a), 1e-12);
  }
}

TEST(RqDecomposeCamera, EverySignPatternOfTheDiagonalEndsPositiveWithARotation) {
  // Upper-triangular blocks skip every Givens rotation, so F is the block
  // itself and its diagonal's signs take each row of the table.
  for (int pattern = 0; pattern < 8; ++pattern) {
    Eigen::Matrix3d M;
    // Each bit of pattern negates one diagonal entry. Pattern 5 gives -2, 1.5, -0.5: R becomes
    // diag(-1, 1, -1), lambda 0.5 and the diagonal of K 4, 3, 1.
    M << (pattern & 1 ? -2.0 : 2.0), 0.3, 0.2, 0, (pattern & 2 ? -1.5 : 1.5), 0.1, 0, 0,
        (pattern & 4 ? -0.5 : 0.5);
    const Eigen::Vector3d v(0.4, -0.3, 0.2);
    const Decomposed d = decompose(M, v);
    EXPECT_GT(d.K[0], 0.0) << pattern;
    EXPECT_GT(d.K[3], 0.0) << pattern;
    EXPECT_EQ(d.K[5], 1.0);
    Eigen::Matrix3d R;
    for (int a = 0; a < 3; ++a)
      for (int b = 0; b < 3; ++b) R(a, b) = d.R[3 * a + b];
    EXPECT_NEAR(R.determinant(), 1.0, 1e-15) << pattern;
    EXPECT_TRUE((R * R.transpose()).isIdentity(1e-15));
    Eigen::Matrix<double, 3, 4> P;
    P << M, v;
    // Positive signs alone would also pass with a wrong skew or translation; multiplying the
    // factors back together checks those too.
    EXPECT_LT((recomposed(d) - P).norm(), 1e-14) << pattern;
    // An odd number of negative entries flips the scale.
    const int negatives = (pattern & 1) + ((pattern >> 1) & 1) + ((pattern >> 2) & 1);
    // With an odd count the signs moved out of K would form a reflection, and only a negative
    // lambda turns it back into a rotation.
    EXPECT_EQ(d.lambda < 0.0, negatives % 2 == 1) << pattern;
  }
}

TEST(DualQuadric, MetricInputGivesUnitFactorsAndRelativeRotations) {
  // No warp is applied, so the factors are already 1. The result must still end with camera 1 as
  // the origin and camera 3 one unit away.
  const MetricScene s = make_metric_scene(5, 20, 31, std::vector<double>(5, 1.0));
  solvix::nview_reconstruction r = s.reconstruction(1, 3);
  const std::vector<Eigen::Vector2d> before = pixels(r);
  ASSERT_EQ(solvix::self_calibration_adq(r, 1), 0);
  expect_metric(r, s, 1, 3, 1e-9);
  EXPECT_LT(largest_pixel_change(before, pixels(r)), 1e-6);
}

TEST(DualQuadric, WarpedSceneWithOwnFocalsGivesEachWithinOnePercent) {
  // The factors differ per camera, so the limits below are looser than those of expect_metric.
  // They still reject an answer that leaves every factor at 1: for the second camera 1 / 1.04 =
  // 0.962, almost 4 percent off.
  const std::vector<double> factors = {1.0, 1.04, 0.97, 1.02, 0.99, 1.03};
  const MetricScene s = make_metric_scene(6, 30, 32, factors);
  solvix::nview_reconstruction r = s.reconstruction(0, 2);
  support::projective_warp(r, random_transform(33));
  ASSERT_EQ(solvix::self_calibration_adq(r, 1), 0);
  EXPECT_EQ(r.mode, solvix::mode_euclidean);
  std::size_t i = 0;
  for (const auto& [frame, c] : r.cameras) {
    EXPECT_NEAR(c.focal / (s.start_focal * factors[i]), 1.0, 0.01) << i;
    EXPECT_LT(support::rotation_angle_between(rotation_of(c), s.R[i] * s.R[0].transpose()), 0.01)
        << i;
    ++i;
  }
}

TEST(DualQuadric, FailuresLeaveTheReconstructionBitIdentical) {
  const MetricScene s = make_metric_scene(4, 10, 34);
  solvix::nview_reconstruction base = s.reconstruction(0, 1);
  support::projective_warp(base, random_transform(35));
  solvix::nview_reconstruction copy = base;
  EXPECT_EQ(solvix::self_calibration_adq(base, 0), -1);  // no pass, no quadric
  EXPECT_TRUE(support::bit_identical(base, copy));

  // Camera r1 at camera r0's centre: nothing to scale by.
  MetricScene same_centre = s;
  // A camera's centre is -R^T * t. With t1 = R1 * R0^T * t0 camera 1's centre is -R0^T * t0, the
  // centre of camera 0.
  same_centre.t[1] = same_centre.R[1] * same_centre.R[0].transpose() * same_centre.t[0];
  solvix::nview_reconstruction r = same_centre.reconstruction(0, 1);
  copy = r;
  EXPECT_EQ(solvix::self_calibration_adq(r, 1), -1);
  EXPECT_TRUE(support::bit_identical(r, copy));

  // base can be used again because the check above showed that the failed call left it untouched.
  solvix::nview_reconstruction not_finite = base;
  not_finite.cameras.begin()->second.translation[2] = INFINITY;
  copy = not_finite;
  EXPECT_EQ(solvix::self_calibration_adq(not_finite, 1), -1);
  EXPECT_TRUE(support::bit_identical(not_finite, copy));
}

TEST(DualQuadric, EigenvaluePatterns) {
  struct Case {
    std::array<double, 4> e;
    // The place of the one eigenvalue taken as null, or -1 if there is no such choice. A choice
    // needs one value smallest in magnitude and the other three of one sign.
    int null_direction;
  } cases[] = {
      {{1e-9, 1.0, 2.0, 3.0}, 0},
      {{-3.0, -2.0, -1.0, -1e-9}, 3},   // the negative counterpart
      {{-1e-9, 1.0, 2.0, 3.0}, 0},      // the sign of the null one does not matter
      {{1.0, 1.0, 2.0, 3.0}, -1},       // a tie with the smallest
      {{-3.0, -2.0, -1.0, 1.0}, -1},    // tie in magnitude with the smallest
      {{0.0, 0.0, 2.0, 3.0}, -1},       // rank 2
      {{-1.0, 1e-9, 2.0, 3.0}, -1},     // no definite sign
      {{1e-9, -1.0, 2.0, 3.0}, -1},
  };
  for (const Case& c : cases) {
    // Preset to -1 so that an entry left unwritten fails the checks below. The first direction
    // must be that of the largest magnitude: 3.0 at place 3, or -3.0 at place 0.
    int used[3] = {-1, -1, -1};
    EXPECT_EQ(solvix::quadric_directions(c.e, used), c.null_direction)
        << c.e[0] << " " << c.e[1] << " " << c.e[2] << " " << c.e[3];
    if (c.null_direction == 0) {
      EXPECT_EQ(used[0], 3);
    } else if (c.null_direction == 3) {
      EXPECT_EQ(used[0], 0);
    }
  }
}

}  // namespace
}  // namespace vistrel::testing
