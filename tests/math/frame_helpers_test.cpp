/*
 * Checks small helpers for moving between frames and relating two of them: clamped steps, the
 * cameras around a frame, direction angles, a matrix product and the collecting of point pairs
 * from tracks seen in both frames. The cases do not depend on each other, and many sit on a
 * boundary, where an inclusive and an exclusive end differ.
 */
#include "solvix/math/frame_stepping.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/two_frame_correspondences.h"
#include "solvix/math/tracking_feature.h"

#include <gtest/gtest.h>

#include <numbers>
#include <vector>

namespace solvix {
namespace {

constexpr double pi = std::numbers::pi;

TEST(FrameStepping, ClampedSteps) {
  struct row {
    std::uint64_t frame, step, bound, expected;
    bool next;
  };
  // The bound is the first allowed frame when stepping back and one past the last when stepping
  // forward: 10 - 4 = 6 becomes 8, while 95 + 10 = 105 becomes 99.
  for (const row r : {row{10, 4, 8, 8, false}, row{20, 4, 8, 16, false}, row{12, 4, 8, 8, false},
                      row{13, 4, 8, 9, false}, row{95, 10, 100, 99, true},
                      row{80, 10, 100, 90, true}, row{89, 10, 100, 99, true}}) {
    EXPECT_EQ(r.next ? next_frame_clamped(r.frame, r.step, r.bound)
                     : prev_frame_clamped(r.frame, r.step, r.bound),
              r.expected)
        << r.frame << " " << r.step << " " << r.bound;
  }
}

TEST(DirectionToAngles, PolesAndAxes) {
  struct row {
    double x, y, z, r, elevation, azimuth;
  };
  // On the z axis the azimuth is undefined and comes back as 0. The direction (1e-7, 0, 1) is near
  // enough to count as the pole: its elevation must be pi / 2 itself, not 1e-7 less.
  for (const row t : {row{0, 0, 2, 2, pi / 2, 0}, row{0, 0, -1, 1, -pi / 2, 0},
                      row{1, 0, 0, 1, 0, 0}, row{0, 1, 0, 1, 0, pi / 2},
                      row{1e-7, 0, 1, 1, pi / 2, 0}, row{-1, -1, 0, std::sqrt(2.0), 0, -3 * pi / 4}}) {
    double e = -9, a = -9;
    EXPECT_NEAR(direction_to_angles(t.x, t.y, t.z, e, a), t.r, 1e-12);
    EXPECT_DOUBLE_EQ(e, t.elevation) << t.x << " " << t.y << " " << t.z;
    EXPECT_DOUBLE_EQ(a, t.azimuth) << t.x << " " << t.y << " " << t.z;
  }
  // Back to the direction: (cos e cos a, cos e sin a, sin e).
  double e, a;
  direction_to_angles(0.3, -0.4, 0.5, e, a);
  const double r = std::sqrt(0.5);
  EXPECT_NEAR(std::cos(e) * std::cos(a), 0.3 / r, 1e-15);
  EXPECT_NEAR(std::cos(e) * std::sin(a), -0.4 / r, 1e-15);
  EXPECT_NEAR(std::sin(e), 0.5 / r, 1e-15);
}

TEST(Mat3MulVec3, Product) {
  // The matrix is stored row by row: the first result is 1 - 2 + 6 = 5.
  const double m[9] = {1, 2, 3, 4, 5, 6, 7, 8, 10}, v[3] = {1, -1, 2};
  double out[3];
  mat3_mul_vec3(m, v, out);
  EXPECT_EQ(out[0], 5);
  EXPECT_EQ(out[1], 11);
  EXPECT_EQ(out[2], 19);
}

TEST(BracketingCameraFrames, Table) {
  nview_reconstruction r;
  for (const std::size_t f : {10u, 20u, 30u}) r.cameras.emplace(f, nview_camera{});
  using range = std::pair<std::size_t, std::size_t>;
  EXPECT_EQ(r.bracketing_camera_frames(5), (range{10, 10}));
  EXPECT_EQ(r.bracketing_camera_frames(35), (range{30, 30}));
  EXPECT_EQ(r.bracketing_camera_frames(25), (range{20, 30}));
  // A frame that has a camera is paired with the one before it, so 20 gives 10 and 20; the first
  // camera has none before it and is paired with itself.
  EXPECT_EQ(r.bracketing_camera_frames(20), (range{10, 20}));
  EXPECT_EQ(r.bracketing_camera_frames(10), (range{10, 10}));
  EXPECT_EQ(r.bracketing_camera_frames(30), (range{20, 30}));
}

TEST(GatherTwoFrameCorrespondences, KeepsTracksAliveAcrossBothFrames) {
  using cell = tracking::tracking_feature<float>;
  // Columns 0..4; rows of frames 3 and 7.
  std::vector<cell> row3(5), row7(5);
  // The coordinates name their row and column, so a mix-up of frames shows: column 1 is (1, 11) at
  // frame 3 and (101, 201) at frame 7.
  for (int c = 0; c < 5; ++c) {
    row3[c] = {float(c), float(10 + c), 1, 0};
    row7[c] = {float(100 + c), float(200 + c), 0, 0};
  }
  const std::vector<track_segment> segments = {
      {0, 0, 0, 3},   // ends at 3: dead at frame 3
      {1, 1, 1, 8},   // alive 1..7
      {2, 2, 2, 7},   // ends exactly at 7: not alive at 7
      {3, 3, 3, 20},  // alive from 3
      {4, 4, 5, 9},   // starts after 3
  };
  std::vector<std::uint64_t> idx(5);
  std::vector<std::pair<double, double>> pa(5), pb(5);
  const auto end = gather_two_frame_correspondences(7, 3, segments.data(),
                                                    segments.data() + segments.size(), row7.data(),
                                                    row3.data(), idx.data(), pa.data(), pb.data());
  ASSERT_EQ(end - idx.data(), 2);
  EXPECT_EQ(idx[0], 1u);
  EXPECT_EQ(idx[1], 3u);
  EXPECT_EQ(pa[0], (std::pair<double, double>{101, 201}));  // frame 7 is a
  EXPECT_EQ(pb[0], (std::pair<double, double>{1, 11}));
  EXPECT_EQ(pa[1], (std::pair<double, double>{103, 203}));

  // a = b: every segment alive there, identical pairs.
  const auto same = gather_two_frame_correspondences(5, 5, segments.data(),
                                                     segments.data() + segments.size(),
                                                     row3.data(), row3.data(), idx.data(),
                                                     pa.data(), pb.data());
  // At frame 5 segment 4 has just started and counts, while segment 0 ended at 3. The output
  // arrays are reused, so these four entries overwrite the earlier two.
  ASSERT_EQ(same - idx.data(), 4);
  EXPECT_EQ(std::vector<std::uint64_t>(idx.begin(), idx.begin() + 4),
            (std::vector<std::uint64_t>{1, 2, 3, 4}));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(pa[i], pb[i]);
}

}  // namespace
}  // namespace solvix
