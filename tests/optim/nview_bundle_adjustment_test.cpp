// The n-view adjustments on synthetic shots of known truth: accuracy at the
// noise floor, the gauge, rejection with its log lines, failures that leave
// the reconstruction alone, and the dispatch.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "solvix/optim/nview_bundle_adjustment.h"
#include "tests/support/focal_mode_checks.h"
#include "tests/support/log_capture.h"
#include "tests/support/scene.h"

namespace solvix::optim {
namespace {

using vistrel::support::LogCapture;

using vistrel::support::SceneRecipe;
using vistrel::support::Shot;

// The true shot together with the reconstruction made from it. segments holds one entry per track,
// and grid holds one cell per frame and slot, stored frame by frame.
struct fixture {
  Shot shot;
  nview_reconstruction rec;
  std::vector<track_segment> segments;
  std::vector<observation_grid_entry> grid;
};

// Every frame a camera in the gauge the adjuster keeps (camera 0 at the
// origin, |t| = 1 for the last camera), every track a point.
fixture make_fixture(int frames, double noise, unsigned seed, double point_jitter,
                     int slots = 80) {
  SceneRecipe scene;
  scene.frames = frames;
  scene.points = 4 * slots;
  scene.slots = slots;
  scene.noise_sigma = noise;
  scene.focal_model = vistrel::support::FocalModel::zoom;
  scene.seed = seed;
  fixture f;
  f.shot = vistrel::support::make_shot(scene);
  const auto& cams = f.shot.cameras;
  const Eigen::Matrix3d R0 = cams[0].R;
  const Eigen::Vector3d t0 = cams[0].t();
  const int last = frames - 1;
  // The last camera's rotation relative to camera 0. Its translation in that frame, t - Rl t0, has
  // the length that s scales to 1.
  const Eigen::Matrix3d Rl = cams[static_cast<std::size_t>(last)].R * R0.transpose();
  const double s = 1.0 / (cams[static_cast<std::size_t>(last)].t() - Rl * t0).norm();
  f.rec.mode = mode_euclidean;
  f.rec.ref0_index = 0;
  f.rec.ref1_index = static_cast<std::uint64_t>(last);
  for (int i = 0; i < frames; ++i) {
    const auto& c = cams[static_cast<std::size_t>(i)];
    // Cameras become R R0^T and s (t - R t0), and points become s (R0 X + t0) below. Camera
    // coordinates are then merely scaled by s, so the projections stay the same, while camera 0
    // gets the identity and a zero translation.
    const Eigen::Matrix3d R = c.R * R0.transpose();
    const Eigen::Vector3d t = s * (c.t() - R * t0);
    nview_camera nc;
    nc.focal = c.f;
    nc.cx = c.cx;
    nc.cy = c.cy;
    nc.aspect = c.aspect;
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) nc.rotation[3 * r + k] = R(r, k);
    for (int r = 0; r < 3; ++r) nc.translation[r] = t[r];
    f.rec.cameras.emplace(static_cast<std::size_t>(i), nc);
  }
  std::mt19937 rng(seed);
  std::normal_distribution<double> jitter(0.0, point_jitter);
  for (std::size_t k = 0; k < f.shot.tracks.size(); ++k) {
    const auto& tr = f.shot.tracks[k];
    // Point k belongs to track k here. After a rejection this no longer holds, and points3d_tracks
    // must be used to get from a point to its segment.
    f.segments.push_back({tr.slot, static_cast<std::int32_t>(k), tr.first_frame, tr.end_frame});
    const Eigen::Vector3d X = s * (R0 * f.shot.points[static_cast<std::size_t>(tr.point)] + t0);
    // The jitter is added after scaling, so 0.01 means one percent of the distance between camera
    // 0 and the last camera.
    f.rec.points3d.push_back({X[0] + jitter(rng), X[1] + jitter(rng), X[2] + jitter(rng)});
    f.rec.points3d_tracks.push_back(k);
  }
  for (const auto& cell : f.shot.cells) f.grid.push_back({cell.x, cell.y, cell.status, cell.fourth});
  return f;
}

// Root mean square reprojection error per coordinate, hence the 2 n in the divisor. It projects
// with the reconstruction's own cameras, and count returns the number of observations that p and
// the noise floor are worked out from.
double rms(const fixture& f, std::size_t* count = nullptr) {
  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < f.rec.points3d.size(); ++i) {
    const track_segment& s = f.segments[f.rec.points3d_tracks[i]];
    const auto& X = f.rec.points3d[i];
    for (const auto& [key, c] : f.rec.cameras) {
      // Camera keys are frame numbers, so a key can be tested against the segment and can pick the
      // row of the grid.
      if (!s.observes(static_cast<std::int32_t>(key))) continue;
      const auto& cell = f.grid[key * static_cast<std::size_t>(f.shot.slots()) +
                                static_cast<std::size_t>(s.column)];
      double Xc[3];
      for (int r = 0; r < 3; ++r)
        Xc[r] = c.rotation[3 * r] * X[0] + c.rotation[3 * r + 1] * X[1] +
                c.rotation[3 * r + 2] * X[2] + c.translation[r];
      // The aspect factor applies to the vertical focal length only.
      const double dx = c.focal * Xc[0] / Xc[2] + c.cx - cell.x;
      const double dy = c.focal * c.aspect * Xc[1] / Xc[2] + c.cy - cell.y;
      sum += dx * dx + dy * dy;
      ++n;
    }
  }
  if (count) *count = n;
  return std::sqrt(sum / (2.0 * static_cast<double>(n)));
}

int adjust(fixture& f, std::uint32_t id, std::uint64_t max_iterations = 50,
           std::uint32_t log_level = 5) {
  const auto& c0 = f.rec.cameras.begin()->second;
  return nview_bundle_adjustment_euclidean(f.rec, f.segments.data(), f.grid.data(),
                                           static_cast<std::size_t>(f.shot.slots()),
                                           {c0.focal, c0.cx, c0.cy, c0.aspect}, id, 0.0,
                                           max_iterations, log_level, [] {});
}

// Tracks whose segment covers fewer than two of the reconstruction's cameras.
std::vector<std::uint64_t> unusable_tracks(const fixture& f) {
  std::vector<std::uint64_t> out;
  for (std::uint64_t k : f.rec.points3d_tracks) {
    int seen = 0;
    for (const auto& entry : f.rec.cameras)
      seen += f.segments[k].observes(static_cast<std::int32_t>(entry.first));
    if (seen < 2) out.push_back(k);
  }
  return out;
}

TEST(EuclideanAdjustment, ReachesTheNoiseFloorFromAPerturbedStart) {
  const double sigma = 0.5;
  fixture truth = make_fixture(16, sigma, 21, 0.0, 400);
  // The same seed gives the same noisy observations, so both runs minimize the same cost and
  // should meet at the same minimum.
  fixture start = make_fixture(16, sigma, 21, 0.01, 400);
  for (auto& [key, c] : start.rec.cameras) {
    // Camera 0 fixes the gauge and is left alone. The last camera is shifted too, so its
    // translation starts slightly off length 1.
    if (key == 0) continue;
    c.focal *= 1.01;
    c.translation[0] += 0.002;
  }
  const auto ref0 = start.rec.cameras.at(0);
  ASSERT_EQ(adjust(truth, 7), 0);
  ASSERT_EQ(adjust(start, 7), 0);
  ASSERT_EQ(start.rec.points3d.size(), truth.rec.points3d.size());

  std::size_t m = 0;
  const double final_rms = rms(start, &m);
  // Free parameters: 7 for each of the 14 middle cameras (pose and focal), 6 for the last, whose
  // translation length is fixed, 1 for the focal of camera 0, and 3 per point.
  const double p = 7.0 * 14 + 6 + 1 + 3.0 * static_cast<double>(start.rec.points3d.size());
  // Fitting p parameters to 2 m residuals leaves an expected squared sum of sigma^2 (2 m - p). If
  // p were 19 % of 2 m, the floor would be sigma sqrt(0.81) = 0.45.
  const double floor = sigma * std::sqrt(1.0 - p / (2.0 * static_cast<double>(m)));
  EXPECT_NEAR(final_rms, floor, 0.02 * floor) << "m " << m << " p " << p;
  const double truth_rms = rms(truth);
  // Compares squared errors, which are the costs, so both starts must reach the same minimum to
  // one part in a million.
  EXPECT_NEAR(final_rms * final_rms, truth_rms * truth_rms, 1e-6 * truth_rms * truth_rms);

  const auto& back0 = start.rec.cameras.at(0);
  // Exact equality: the pose of camera 0 is held, not estimated and then moved back. Its focal is
  // free and is therefore not compared.
  EXPECT_EQ(back0.rotation, ref0.rotation);
  EXPECT_EQ(back0.translation, ref0.translation);
  const auto& t1 = start.rec.cameras.at(15).translation;
  EXPECT_NEAR(std::hypot(t1[0], t1[1], t1[2]), 1.0, 1e-12);
}

TEST(EuclideanAdjustment, SharedFocalComesBackEqualForEveryCamera) {
  fixture f = make_fixture(10, 0.5, 5, 0.005);
  ASSERT_EQ(adjust(f, 9), 0);
  const double focal = f.rec.cameras.begin()->second.focal;
  // The shot is made as a zoom, so equal focals cannot come from the input. They must be the same
  // double, not just close.
  for (const auto& [key, c] : f.rec.cameras) EXPECT_EQ(c.focal, focal) << key;
}

TEST(EuclideanAdjustment, RejectsUnusablePointsAndRestarts) {
  fixture f = make_fixture(10, 0.5, 8, 0.0);
  // Track 0 seen by no camera, track 1 by one.
  f.segments[0].first_frame = 100;
  f.segments[0].end_frame = 101;
  f.segments[1].end_frame = f.segments[1].first_frame + 1;
  // Worked out from the segments rather than set to 2, because the shot may hold other tracks that
  // are too short. It must be taken before the adjustment removes their points.
  const std::vector<std::uint64_t> expected = unusable_tracks(f);
  ASSERT_GE(expected.size(), 2u);
  const std::size_t before = f.rec.points3d.size();
  LogCapture log;
  ASSERT_EQ(adjust(f, 39, 50, 2), 0);
  const std::string text = log.text();
  const std::string restart = "(" + std::to_string(expected.size()) +
                              ", 0) bad points detected. Restart the optimizer.\n";
  EXPECT_NE(text.find(restart), std::string::npos) << text;
  std::string lines;
  // The lines follow the order of the points, which is also the order expected in
  // removed3d_tracks.
  for (std::uint64_t k : expected) lines += "Rejected by SBA: " + std::to_string(k) + "\n";
  lines += "Total rejected points by SBA: " + std::to_string(expected.size()) + "\n";
  EXPECT_NE(text.find(lines), std::string::npos) << text;
  EXPECT_EQ(f.rec.points3d.size(), before - expected.size());
  EXPECT_EQ(f.rec.points3d_tracks.size(), f.rec.points3d.size());
  EXPECT_EQ(f.rec.removed3d_tracks, expected);
  for (std::uint64_t reason : f.rec.removed3d_reasons) EXPECT_EQ(reason, removed_by_bundle_adjustment);
}

// Compares with exact equality, so even a write-back that changes a value by rounding shows up.
// The mode is not compared, which lets a caller switch it between checks.
void expect_identical(const nview_reconstruction& a, const nview_reconstruction& b) {
  EXPECT_EQ(a.points3d, b.points3d);
  EXPECT_EQ(a.points3d_tracks, b.points3d_tracks);
  EXPECT_EQ(a.removed3d_tracks, b.removed3d_tracks);
  EXPECT_EQ(a.removed3d_reasons, b.removed3d_reasons);
  ASSERT_EQ(a.cameras.size(), b.cameras.size());
  for (const auto& [key, c] : a.cameras) {
    const nview_camera& d = b.cameras.at(key);
    EXPECT_EQ(c.rotation, d.rotation) << key;
    EXPECT_EQ(c.translation, d.translation) << key;
    EXPECT_EQ(c.focal, d.focal) << key;
    EXPECT_EQ(c.cx, d.cx) << key;
    EXPECT_EQ(c.cy, d.cy) << key;
    EXPECT_EQ(c.aspect, d.aspect) << key;
  }
}

TEST(EuclideanAdjustment, FailureLeavesTheReconstructionUnchanged) {
  fixture f = make_fixture(10, 0.5, 9, 0.0);
  // A point at a camera centre has no finite residual.
  f.rec.points3d[0] = {0.0, 0.0, 0.0};
  // Copied after the bad point is planted, so the point itself must also still be there
  // afterwards.
  const nview_reconstruction before = f.rec;
  LogCapture log;
  EXPECT_EQ(adjust(f, 7), -1);
  expect_identical(f.rec, before);
  // A failed run must not report rejections, since it removes nothing.
  EXPECT_EQ(log.text().find("Total rejected"), std::string::npos);

  // The projective adjustment meets the same bad point and has to fail in the same way.
  f.rec.mode = mode_projective;
  EXPECT_EQ(nview_bundle_adjustment_projective(f.rec, f.segments.data(), f.grid.data(),
                                               static_cast<std::size_t>(f.shot.slots()), nullptr,
                                               1.0, 20, 5, [] {}),
            -1);
  expect_identical(f.rec, before);
}

TEST(EuclideanAdjustment, EdgeCasesReturnAtOnce) {
  fixture f = make_fixture(10, 0.5, 10, 0.0);
  const nview_reconstruction before = f.rec;
  {
    LogCapture log;
    // A limit of 0 iterations means no work here, and counts as success.
    EXPECT_EQ(adjust(f, 7, 0), 0);
    EXPECT_TRUE(log.text().empty());
  }
  EXPECT_EQ(f.rec.points3d, before.points3d);
  // A direction camera without a translation has no direction.
  f.rec.cameras.at(9).translation = {0.0, 0.0, 0.0};
  EXPECT_EQ(adjust(f, 7), -1);
  // Put back so that the comparison covers the rest of the reconstruction.
  f.rec.cameras.at(9).translation = before.cameras.at(9).translation;
  expect_identical(f.rec, before);
  // No cameras: nothing to do.
  fixture empty = make_fixture(10, 0.5, 10, 0.0);
  empty.rec.cameras.clear();
  EXPECT_EQ(adjust(empty, 7), 0);
}

TEST(ProjectiveAdjustment, HuberKeepsInliersAtTheNoiseFloor) {
  fixture f = make_fixture(10, 0.5, 12, 0.003);
  f.rec.mode = mode_projective;
  // 10 % of the observations 20 sigma off.
  std::mt19937 rng(4);
  std::bernoulli_distribution outlier(0.1);
  std::vector<bool> is_outlier(f.grid.size(), false);
  for (std::size_t i = 0; i < f.grid.size(); ++i)
    if (outlier(rng)) {
      // Only x moves, by 10 pixels against a sigma of 0.5. The marks let the final error leave
      // these cells out.
      f.grid[i].x += 10.0f;
      is_outlier[i] = true;
    }
  // Copies taken before the run: camera 4 stands for the intrinsics, which this adjustment must
  // not touch, and camera 0 for the fixed pose.
  const auto intrinsics_before = f.rec.cameras.at(4);
  const auto ref0 = f.rec.cameras.at(0);
  std::vector<double> norms;
  for (const auto& [key, c] : f.rec.cameras)
    norms.push_back(std::hypot(c.translation[0], c.translation[1], c.translation[2]));
  ASSERT_EQ(nview_bundle_adjustment_projective(f.rec, f.segments.data(), f.grid.data(),
                                               static_cast<std::size_t>(f.shot.slots()), nullptr,
                                               1.0, 50, 5, [] {}),
            0);
  EXPECT_EQ(f.rec.cameras.at(0).rotation, ref0.rotation);
  EXPECT_EQ(f.rec.cameras.at(0).translation, ref0.translation);
  EXPECT_EQ(f.rec.cameras.at(4).focal, intrinsics_before.focal);
  std::size_t i = 0;
  for (const auto& [key, c] : f.rec.cameras)
    EXPECT_NEAR(std::hypot(c.translation[0], c.translation[1], c.translation[2]), norms[i++],
                1e-12);

  double sum = 0.0;
  std::size_t n = 0;
  for (std::size_t p = 0; p < f.rec.points3d.size(); ++p) {
    const track_segment& s = f.segments[f.rec.points3d_tracks[p]];
    const auto& X = f.rec.points3d[p];
    for (const auto& [key, c] : f.rec.cameras) {
      if (!s.observes(static_cast<std::int32_t>(key))) continue;
      const std::size_t cell = key * static_cast<std::size_t>(f.shot.slots()) +
                               static_cast<std::size_t>(s.column);
      // Measures the inliers alone: the outliers took part in the fit, and the question is how far
      // they pulled it.
      if (is_outlier[cell]) continue;
      double Xc[3];
      for (int r = 0; r < 3; ++r)
        Xc[r] = c.rotation[3 * r] * X[0] + c.rotation[3 * r + 1] * X[1] +
                c.rotation[3 * r + 2] * X[2] + c.translation[r];
      const double dx = c.focal * Xc[0] / Xc[2] + c.cx - f.grid[cell].x;
      const double dy = c.focal * c.aspect * Xc[1] / Xc[2] + c.cy - f.grid[cell].y;
      sum += dx * dx + dy * dy;
      ++n;
    }
  }
  // A little above the sigma of 0.5, which leaves room for what influence the outliers keep under
  // the robust loss.
  EXPECT_LT(std::sqrt(sum / (2.0 * static_cast<double>(n))), 0.6);
}

// On a zoom the dispatch's intrinsic mode decides what becomes of the
// focals: kept as given, one for the shot, or one per camera following the
// zoom from a start 2 % off.
TEST(Dispatch, EuclideanIntrinsicModesTreatTheFocalsApart) {
  for (const std::uint32_t mode : {0u, 1u, 2u}) {
    fixture f = make_fixture(12, 0.3, 17, 0.002, 200);
    // Even and odd cameras err in opposite directions, so no common scale of the focals can undo
    // the error.
    for (auto& [key, c] : f.rec.cameras) c.focal *= key % 2 == 0 ? 1.02 : 0.98;
    // Copied after the 2 % change: a mode that keeps the focals must return these values, not the
    // true ones.
    const camera_map given = f.rec.cameras;
    reconstruction_parameters params;
    params.lm_log_status = 5;
    params.robust_sigma = 10.0;
    params.nview_euclidean_sba_max_iterations = 100;
    const nview_camera& c0 = f.rec.cameras.begin()->second;
    LogCapture log;
    ASSERT_EQ(nview_bundle_adjustment(&f.rec, f.segments.data(), f.grid.data(),
                                      static_cast<std::uint64_t>(f.shot.slots()), c0.cx, c0.cy,
                                      c0.aspect, mode, &params, [] {}),
              0)
        << mode;
    // The closure gives the true focal of a frame, against which the estimating modes are judged.
    vistrel::support::expect_focals_as_mode(
        mode, given, f.rec.cameras, [&](std::size_t frame) { return f.shot.cameras[frame].f; },
        0.003, 0.0, "mode " + std::to_string(mode));
  }
}

TEST(Dispatch, ModesLogTheirHeaderAndChooseTheAdjustment) {
  fixture f = make_fixture(4, 0.5, 13, 0.0);
  reconstruction_parameters params;
  params.lm_log_status = 5;
  {
    f.rec.mode = mode_two_view_focal;
    LogCapture log;
    EXPECT_EQ(nview_bundle_adjustment(&f.rec, f.segments.data(), f.grid.data(),
                                      static_cast<std::uint64_t>(f.shot.slots()), 0, 0, 1, 0,
                                      &params, [] {}),
              -1);
    // This mode is turned down before the header is logged.
    EXPECT_TRUE(log.messages().empty());
  }
  {
    f.rec.mode = mode_euclidean;
    LogCapture log;
    // The intrinsic mode 5 is refused after the header has gone out, so a throw and a full header
    // are expected together.
    EXPECT_THROW(nview_bundle_adjustment(&f.rec, f.segments.data(), f.grid.data(),
                                         static_cast<std::uint64_t>(f.shot.slots()), 0, 0, 1, 5,
                                         &params, [] {}),
                 std::runtime_error);
    EXPECT_EQ(log.messages().size(), 6u);  // header, four keys, line end
  }
  {
    // A reconstruction mode that the dispatch does not handle throws instead of returning -1.
    f.rec.mode = static_cast<reconstruction_mode>(7);
    EXPECT_THROW(nview_bundle_adjustment(&f.rec, f.segments.data(), f.grid.data(),
                                         static_cast<std::uint64_t>(f.shot.slots()), 0, 0, 1, 0,
                                         &params, [] {}),
                 std::runtime_error);
  }
  {
    // Cameras at frames 3, 10 and 20 with 150 points: five lines.
    nview_reconstruction r;
    r.mode = mode_projective;
    for (std::size_t key : {3u, 10u, 20u}) r.cameras.emplace(key, nview_camera{});
    r.points3d.assign(150, {0.0, 0.0, 1.0});
    // All 150 points refer to track 0; they are there for the count in the header and not for a
    // meaningful fit.
    r.points3d_tracks.assign(150, 0);
    params.nview_projective_sba_max_iterations = 1;
    LogCapture log;
    // The outcome on these blank cameras does not matter, whether a return code or an exception,
    // because the header is logged first.
    try {
      nview_bundle_adjustment(&r, f.segments.data(), f.grid.data(), 1, 0, 0, 1, 5, &params,
                              [] {});
    } catch (const std::exception&) {
    }
    const auto messages = log.messages();
    // A header, three keys and a line end make five. The adjustment may log more after them, hence
    // the lower bound.
    ASSERT_GE(messages.size(), 5u);
    EXPECT_EQ(messages[0], "\nProjective bundle adjustment (150 points, 3 views): ");
    EXPECT_EQ(messages[1], "3, ");
    EXPECT_EQ(messages[3], "20, ");
    EXPECT_EQ(messages[4], "\n");
  }
}

}  // namespace
}  // namespace solvix::optim
