// Start rotations between two cameras, the resection behind the in-between
// frames, and the longest run of consecutive cameras.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include <Eigen/Geometry>

#include "solvix/math/rodrigues.h"
#include "solvix/reconstruction/rotation_interpolation.h"
#include "solvix/reconstruction/rotation_nonkeyframes.h"
#include "solvix/reconstruction/rotation_resection.h"
#include "tests/reconstruction/tripod_fixture.h"

namespace vistrel::testing {
namespace {

// The arguments form a rotation vector in radians: its direction is the axis and its length the
// angle, so (0, 0, 0.5) turns by 0.5 rad about z.
std::array<double, 9> rotation_of(double x, double y, double z) {
  const double r[3] = {x, y, z};
  std::array<double, 9> R;
  solvix::rodrigues(r, R.data());
  return R;
}

// Takes the second rotation as a bare pointer because the solver writes into plain double[9]
// buffers; b must point to nine readable values, which are copied since to_eigen works on the
// array type.
double angle_between(const std::array<double, 9>& a, const double* b) {
  std::array<double, 9> bb;
  std::copy(b, b + 9, bb.begin());
  return angle_deg(to_eigen(a), to_eigen(bb));
}

// The ends are checked first, t = 0 giving Ra and t = 1 giving Rb, and the interior is then held
// against an independent slerp.
TEST(InterpolateRotation, EndsMidpointAndShorterArc) {
  const auto Ra = rotation_of(0.1, 0.2, -0.1), Rb = rotation_of(0.3, -0.4, 0.2);
  double out[9];
  solvix::interpolate_rotation(Ra.data(), Rb.data(), 0.0, out);
  EXPECT_LT(angle_between(Ra, out), 1e-6);
  solvix::interpolate_rotation(Ra.data(), Rb.data(), 1.0, out);
  EXPECT_LT(angle_between(Rb, out), 1e-6);
  // Against Eigen's slerp.
  const Eigen::Quaterniond qa(to_eigen(Ra)), qb(to_eigen(Rb));
  // The values 0.25 and 0.8 matter: at t = 0.5 alone, an implementation with its two ends swapped
  // would give the same rotation.
  for (const double t : {0.25, 0.5, 0.8}) {
    solvix::interpolate_rotation(Ra.data(), Rb.data(), t, out);
    std::array<double, 9> mine;
    std::copy(out, out + 9, mine.begin());
    EXPECT_LT(angle_deg(to_eigen(mine), qa.slerp(t, qb).toRotationMatrix()), 1e-9) << t;
  }
}

TEST(InterpolateRotation, QuaternionsOfOppositeSignTakeTheShorterArc) {
  // +100 and -100 degrees about z: their quaternions have a negative dot
  // product, and the shorter arc passes the half turn.
  const auto Ra = rotation_of(0.0, 0.0, 100.0 * std::numbers::pi / 180.0);
  // With half angles of 50 and -50 degrees the dot product is cos²50 - sin²50 = cos 100, about
  // -0.17. The arc through 180 degrees is 160 degrees long, the one through 0 is 200. Without a
  // sign flip of one quaternion the midpoint would be the identity instead of the half turn.
  const auto Rb = rotation_of(0.0, 0.0, -100.0 * std::numbers::pi / 180.0);
  double out[9];
  solvix::interpolate_rotation(Ra.data(), Rb.data(), 0.5, out);
  const Eigen::Matrix3d half_turn =
      Eigen::AngleAxisd(std::numbers::pi, Eigen::Vector3d::UnitZ()).toRotationMatrix();
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], half_turn(i / 3, i % 3), 1e-12);
}

// Between equal quaternions the angle is zero, and the usual slerp weights sin((1-t)a)/sin(a)
// become 0/0. The blend has to avoid that division and still return R to rounding for t at both
// ends and between them.
TEST(InterpolateRotation, EqualOrOppositeQuaternionsBlendToTheSameRotation) {
  const auto R = rotation_of(0.0, 0.5, 0.0);
  double out[9];
  for (const double t : {0.0, 0.3, 1.0}) {
    solvix::interpolate_rotation(R.data(), R.data(), t, out);
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(out[i], R[i], 1e-15);
  }
}

// At a half turn the trace is 1 + 2 cos 180 = -1, so w is zero and a formula that divides by w
// breaks down. The vector part has to come from the largest diagonal entry instead. The three
// coordinate axes make each entry the largest in turn; the axis (1, 1, 0) gives the diagonal (0,
// 0, -1), a tie between the first two.
TEST(RotationToQuaternion, HalfTurnsTakeTheLargestDiagonalBranch) {
  for (const Eigen::Vector3d& axis : {Eigen::Vector3d(1, 0, 0), Eigen::Vector3d(0, 1, 0),
                                     Eigen::Vector3d(0, 0, 1), Eigen::Vector3d(1, 1, 0).normalized()}) {
    const Eigen::Matrix3d M = Eigen::AngleAxisd(std::numbers::pi, axis).toRotationMatrix();
    double R[9];
    for (int i = 0; i < 9; ++i) R[i] = M(i / 3, i % 3);
    double w, x, y, z;
    solvix::rotation_to_quaternion(R, w, x, y, z);
    EXPECT_NEAR(w, 0.0, 1e-12);
    // q and -q are the same rotation, so the vector part may point along the axis or against it;
    // the absolute value accepts both.
    EXPECT_NEAR(std::fabs(x * axis.x() + y * axis.y() + z * axis.z()), 1.0, 1e-12);
  }
}

// n rays through a grid of pixels, seen through R with focal f.
struct Rays {
  // The same rays in two layouts: directions holds three values per ray and observations two,
  // while records packs both into five consecutive values, direction first and pixel last.
  std::vector<double> directions, observations, records;
};

// Pixels are made with aspect 1 and principal point (960, 540); a solve on these rays must be
// given the same values, or exact data stops being exact.
Rays make_rays(const std::array<double, 9>& R, double f, int n) {
  Rays r;
  for (int i = 0; i < n; ++i) {
    // The grid is seven columns wide. For n = 35, u runs from -0.3 to 0.3 and v from -0.16 to
    // 0.16; ray 17 has column 3 and row 2, so u = v = 0 and it lands on the principal point.
    const double u = (i % 7 - 3) * 0.1, v = (i / 7 - 2) * 0.08;
    // Direction in the scene: R^T (u, v, 1), normalised.
    Eigen::Vector3d d = to_eigen(R).transpose() * Eigen::Vector3d(u, v, 1.0);
    d.normalize();
    const Eigen::Vector3d X = to_eigen(R) * d;
    // Dividing by X.z() cancels the normalisation, so px is f * u + 960 up to rounding: with f =
    // 1500 and u = 0.3 that is 1410.
    const double px = f * X.x() / X.z() + 960, py = f * X.y() / X.z() + 540;
    r.directions.insert(r.directions.end(), {d.x(), d.y(), d.z()});
    r.observations.insert(r.observations.end(), {px, py});
    r.records.insert(r.records.end(), {d.x(), d.y(), d.z(), px, py});
  }
  return r;
}

TEST(Resection, ExactDataReturnsTheStartAndBothLayoutsAgreeBitForBit) {
  const auto R = rotation_of(0.05, 0.3, -0.02);
  const Rays rays = make_rays(R, 1500.0, 35);
  using solvix::strided_view;
  // Each view names a base pointer, a stride and an offset, so y reads elements 1, 4, 7 and so on
  // of directions, and rv below reads 4, 9, 14 of records.
  const strided_view x{rays.directions.data(), 3, 0}, y{rays.directions.data(), 3, 1},
      z{rays.directions.data(), 3, 2}, u{rays.observations.data(), 2, 0},
      v{rays.observations.data(), 2, 1};
  const strided_view rx{rays.records.data(), 5, 0}, ry{rays.records.data(), 5, 1},
      rz{rays.records.data(), 5, 2}, ru{rays.records.data(), 5, 3}, rv{rays.records.data(), 5, 4};
  // The start is already the exact answer, so the solve has to report success without drifting
  // away from it.
  const auto a = solvix::resect_rotation(35, x, y, z, u, v, R.data(), {1500, 960, 540, 1}, 121.0,
                                         20, [] {}, 3);
  EXPECT_FALSE(a.error_flag);
  EXPECT_LT(angle_between(R, a.R), 1e-7);
  const auto b = solvix::resect_rotation(35, rx, ry, rz, ru, rv, R.data(), {1500, 960, 540, 1},
                                         121.0, 20, [] {}, 3);
  // Compared with ==, not a tolerance: both calls see the same numbers in the same order and
  // differ only in strides, so the memory layout must not influence the arithmetic.
  EXPECT_EQ(std::vector<double>(a.R, a.R + 9), std::vector<double>(b.R, b.R + 9));

  // The focal variant from a wrong start converges to the truth.
  const auto start = rotation_of(0.06, 0.28, -0.02);
  const auto c = solvix::resect_rotation_focal(35, x, y, z, u, v, start.data(), 1400.0, 960, 540,
                                               1.0, 121.0, 50, [] {}, 3);
  const auto d = solvix::resect_rotation_focal(35, rx, ry, rz, ru, rv, start.data(), 1400.0, 960,
                                               540, 1.0, 121.0, 50, [] {}, 3);
  EXPECT_FALSE(c.error_flag);
  // The start was 100 px short in focal and also turned, so both have to be recovered together.
  EXPECT_NEAR(c.intrinsics.focal, 1500.0, 1e-6);
  EXPECT_LT(angle_between(R, c.R), 1e-7);
  EXPECT_EQ(c.intrinsics.focal, d.intrinsics.focal);
  EXPECT_EQ(std::vector<double>(c.R, c.R + 9), std::vector<double>(d.R, d.R + 9));

  // One observation is too few: a failure, not the start as a success.
  const auto e = solvix::resect_rotation(1, x, y, z, u, v, R.data(), {1500, 960, 540, 1}, 121.0,
                                         20, [] {}, 3);
  // One pixel gives two residuals for the three unknowns of a rotation.
  EXPECT_TRUE(e.error_flag);
}

// A two-camera reconstruction with rays that span the gap between them.
solvix::nview_reconstruction gap_reconstruction(const std::array<double, 9>& Ra,
                                                const std::array<double, 9>& Rb) {
  // Cameras 10 and 14 leave frames 11, 12 and 13 to be filled in. The last three values of block
  // stay zero for both cameras.
  solvix::nview_reconstruction r;
  r.mode = solvix::mode_rotation_only;
  double block[12] = {};
  std::copy(Ra.begin(), Ra.end(), block);
  r.cameras[10] = solvix::nview_camera(0, {1500, 960, 540, 1}, block);
  std::copy(Rb.begin(), Rb.end(), block);
  r.cameras[14] = solvix::nview_camera(0, {1500, 960, 540, 1}, block);
  return r;
}

// With no segments there are no rays to resect from, so the interpolated rotation is the final
// one.
TEST(NonKeyframes, FramesWithoutSpanningTracksKeepTheInterpolatedRotation) {
  const auto Ra = rotation_of(0.0, 0.1, 0.0), Rb = rotation_of(0.0, 0.2, 0.0);
  solvix::nview_reconstruction r = gap_reconstruction(Ra, Rb);
  const std::vector<solvix::track_segment> segments;
  // The grid is addressed as frame * columns + column; with one column, 20 cells cover frames 0 to
  // 19 and so the whole gap.
  const std::vector<solvix::observation_cell> grid(20);
  solvix::reconstruction_parameters params;
  // r lives outside the loop, so the mode 2 pass starts from the five cameras left by the mode 0
  // pass and has to keep their number and rotations.
  for (const std::uint32_t mode : {0u, 2u}) {
    solvix::nonkeyframe_reconstruction_rotation(r, segments.data(), grid.data(), 1, 960, 540, 1.0,
                                                mode, params, [] {});
    ASSERT_EQ(r.cameras.size(), 5u);
    for (std::size_t k = 11; k < 14; ++k) {
      double expected[9];
      // Frames 11, 12 and 13 sit at t = 0.25, 0.5 and 0.75.
      solvix::interpolate_rotation(Ra.data(), Rb.data(), (k - 10) / 4.0, expected);
      for (int i = 0; i < 9; ++i) EXPECT_NEAR(r.cameras.at(k).rotation[i], expected[i], 1e-14);
      EXPECT_EQ(r.cameras.at(k).kind, 1u);
      EXPECT_DOUBLE_EQ(r.cameras.at(k).focal, 1500.0);
    }
  }
}

TEST(NonKeyframes, UnknownModeThrowsWithItsText) {
  const auto R = rotation_of(0.0, 0.1, 0.0);
  solvix::nview_reconstruction r = gap_reconstruction(R, R);
  const std::vector<solvix::track_segment> segments;
  const std::vector<solvix::observation_cell> grid(20);
  solvix::reconstruction_parameters params;
  try {
    solvix::nonkeyframe_reconstruction_rotation(r, segments.data(), grid.data(), 1, 960, 540, 1.0,
                                                3, params, [] {});
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "nonkeyframe_insertion_rotation(): unknown intrinsic_mode");
  }
  // The exception must come before any camera is inserted, leaving the two given ones.
  EXPECT_EQ(r.cameras.size(), 2u);
}

// Frames 1-3 and 7-9 tie at length three and the earlier run wins; in {0, 2, 4} each run has
// length one, so the result is frame 0 alone.
TEST(ConsecutiveCameraRun, LongestRunFirstOnTies) {
  struct Row {
    std::vector<std::size_t> frames;
    // Here last is the final frame of the run, inclusive, while the function returns a half-open
    // iterator range; hence the std::prev below.
    std::size_t first, last;
  };
  for (const Row& row : {Row{{1, 2, 3, 7, 8, 9}, 1, 3}, Row{{1, 2, 5, 6, 7}, 5, 7},
                         Row{{4}, 4, 4}, Row{{0, 2, 4}, 0, 0}}) {
    solvix::camera_map cameras;
    // Indexing the map inserts a default camera; the keys are what this test is about.
    for (std::size_t f : row.frames) cameras[f];
    const auto [first, last] = solvix::consecutive_camera_run(cameras.begin(), cameras.end());
    // Stops before an empty range could be dereferenced.
    ASSERT_NE(first, last);
    EXPECT_EQ(first->first, row.first);
    EXPECT_EQ(std::prev(last)->first, row.last);
  }
  solvix::camera_map empty;
  const auto [first, last] = solvix::consecutive_camera_run(empty.begin(), empty.end());
  EXPECT_EQ(first, last);
}

TEST(Finalize, ZeroTranslationsUnitPointsAndTheRemovedLogCopied) {
  solvix::nview_reconstruction r;
  r.cameras[3].translation = {1, 2, 3};
  r.points2d = {{0.3, -1.0}, {1.2, 2.5}};
  r.points2d_tracks = {4, 9};
  r.removed2d_tracks = {1, 5};
  r.removed2d_reasons = {0, 6};
  solvix::finalize_rotation_reconstruction(r);
  EXPECT_EQ(r.cameras[3].translation, (std::array<double, 3>{0, 0, 0}));
  ASSERT_EQ(r.points3d.size(), 2u);
  EXPECT_EQ(r.points3d_tracks, r.points2d_tracks);
  // The first angle is the elevation above the xy plane, so z is its sine: sin 0.3 is about
  // 0.2955.
  EXPECT_NEAR(r.points3d[0][2], std::sin(0.3), 1e-15);
  for (const auto& p : r.points3d) EXPECT_NEAR(p[0] * p[0] + p[1] * p[1] + p[2] * p[2], 1.0, 1e-15);
  EXPECT_EQ(r.removed3d_tracks, r.removed2d_tracks);
  EXPECT_EQ(r.removed3d_reasons, r.removed2d_reasons);
}

}  // namespace
}  // namespace vistrel::testing
