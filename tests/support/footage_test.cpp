// The synthetic footage renderer and the track measure against its truth.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <random>

#include <Eigen/Dense>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/support/footage.h"
#include "tests/support/footage_files.h"
#include "tests/support/footage_geometry.h"
#include "tests/support/footage_render.h"
#include "tests/support/shot_json.h"
#include "tests/support/track_accuracy.h"

namespace vistrel::support {
namespace {

// Later tests count on the 6 frames: one renders frame 3, and others pass 6 as the end of a track.
FootageRecipe SmallRecipe(SceneKind kind, std::uint64_t seed = 7) {
  FootageRecipe recipe;
  recipe.scene.kind = kind;
  recipe.scene.frames = 6;
  recipe.scene.width = 480;
  recipe.scene.height = 270;
  recipe.scene.focal = 400.0;
  recipe.scene.seed = seed;
  recipe.cell_pixels = 12.0;
  recipe.gap_pixels = 8.0;
  recipe.candidate_patches = 300;
  return recipe;
}

// Size and type are compared first because the pixel comparison needs matching images, and
// countNonZero accepts a single channel only, which the grey frames have.
bool SameImage(const cv::Mat& a, const cv::Mat& b) {
  return a.size() == b.size() && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

// The grey of the cell under a point of a patch without grain, where the
// point lies more than a texel inside the cell (so no neighbour is blended
// in); nullopt elsewhere.
std::optional<int> CellAt(const Patch& patch, const Eigen::Vector2d& st) {
  // One texel measured in cells. With 4 texels per cell it is 0.25, so only fractions from 0.25 to
  // 0.75 pass in each direction.
  const double margin = 1.0 / patch.texels_per_cell;
  const double i = std::floor(st.x()), j = std::floor(st.y());
  if (st.x() - i < margin || i + 1 - st.x() < margin || st.y() - j < margin || j + 1 - st.y() < margin)
    return std::nullopt;
  // Points left of, above or beyond the grid of cells fall on the outline or off the patch, and
  // would index outside greys.
  if (i < 0 || j < 0 || i >= patch.cells || j >= patch.cells) return std::nullopt;
  // Row-major index of the cell's first texel, which can stand for the whole cell because there is
  // no grain. With 4 texels per cell and 32 per row, cell i = 2, j = 1 starts at 4 * 32 + 8 = 136.
  const int texel = static_cast<int>(j) * patch.texels_per_cell * patch.texels() + static_cast<int>(i) * patch.texels_per_cell;
  return patch.greys[static_cast<std::size_t>(texel)];
}

// Each TEST_P on this fixture runs once per scene kind listed in the instantiation below.
class FootageKinds : public ::testing::TestWithParam<SceneKind> {};

// Every pixel well inside a cell of a visible patch shows that cell's
// grey, up to the noise: the frames are drawn where the cameras and patches
// say, to a texel.
TEST_P(FootageKinds, FramesShowEachPatchWhereItsHomographyPutsIt) {
  FootageRecipe recipe = SmallRecipe(GetParam());
  // Without grain a cell has one grey, which CellAt relies on when it reads a single texel.
  recipe.grain = 0;
  const Footage footage = make_footage(recipe);
  ASSERT_GE(footage.patches.size(), 5u);
  for (const int frame : {0, footage.frames() - 1}) {
    const cv::Mat image = render_frame(footage, frame);
    ASSERT_EQ(image.type(), CV_8UC1);
    const auto views = view_patches(footage.patches, footage.shot.cameras[static_cast<std::size_t>(frame)],
                                    footage.width(), footage.height());
    int checked = 0;
    for (const PatchView& view : views) {
      const Patch& patch = footage.patches[static_cast<std::size_t>(view.patch)];
      // The inverse takes a pixel back to patch coordinates counted in cells; hnormalized divides
      // by the third component, which varies over a tilted patch.
      const Eigen::Matrix3d to_texture = view.texture_to_pixel.inverse();
      for (int y = 0; y < image.rows; y += 3)
        for (int x = 0; x < image.cols; x += 3) {
          // The box is inclusive at both ends. Testing it first skips the matrix product for
          // pixels the patch cannot reach.
          if (x < view.box.x0 || x > view.box.x1 || y < view.box.y0 || y > view.box.y1) continue;
          const Eigen::Vector2d st = (to_texture * Eigen::Vector3d(x, y, 1.0)).hnormalized();
          const auto grey = CellAt(patch, st);
          if (!grey) continue;
          // One level beyond the noise amplitude leaves room for rounding to 8 bits.
          ASSERT_LE(std::abs(int(image.at<std::uint8_t>(y, x)) - *grey), footage.recipe.noise_amplitude + 1)
              << "frame " << frame << " pixel " << x << "," << y;
          ++checked;
        }
    }
    // Skipped pixels assert nothing, so without this minimum a frame showing no usable cell would
    // pass.
    EXPECT_GT(checked, 200);
  }
}

// Patches never come near each other, so no corner inside the image is
// hidden; every corner cell holds its exact projection and its patch.
TEST_P(FootageKinds, CornerTableHoldsTheTrueProjectionsOfUnhiddenCorners) {
  const Footage footage = make_footage(SmallRecipe(GetParam()));
  const TrackTable table = footage.corner_table();
  const std::vector<Eigen::Vector3d> corners = footage.corners();
  ASSERT_EQ(table.points, static_cast<std::int32_t>(corners.size()));
  std::size_t visible = 0;
  for (int frame = 0; frame < footage.frames(); ++frame) {
    const PinholeCamera& camera = footage.shot.cameras[static_cast<std::size_t>(frame)];
    for (int i = 0; i < table.points; ++i) {
      const TrackCell& cell = table.at(frame, i);
      const Eigen::Vector2d px = camera.project(corners[static_cast<std::size_t>(i)]);
      // Positions are compared before visibility is looked at, so a corner outside the image must
      // carry its projection too, although its status is empty.
      EXPECT_NEAR(cell.x, px.x(), 1e-3);
      EXPECT_NEAR(cell.y, px.y(), 1e-3);
      EXPECT_EQ(cell.fourth, footage.patch_of_corner(i));
      // The image range is half-open: x = 0 is inside, x = width is not.
      const bool inside = px.x() >= 0 && px.y() >= 0 && px.x() < footage.width() && px.y() < footage.height();
      EXPECT_EQ(cell.status != TrackCell::kEmpty, inside);
      if (inside) {
        ++visible;
        // A corner that comes back after a gap starts anew. Seen, seen, unseen, seen must give
        // kStart, kContinue, kEmpty, kStart.
        const bool continues = frame > 0 && table.at(frame - 1, i).status != TrackCell::kEmpty;
        EXPECT_EQ(cell.status, continues ? TrackCell::kContinue : TrackCell::kStart);
      }
    }
  }
  EXPECT_GT(visible, 100u);
}

INSTANTIATE_TEST_SUITE_P(Scenes, FootageKinds,
                         ::testing::Values(SceneKind::general, SceneKind::tripod, SceneKind::planar),
                         [](const auto& param_info) { return std::string(to_string(param_info.param)); });

TEST(Footage, TheSameSeedDrawsTheSameFramesAndAnotherSeedOthers) {
  // The first two are built separately from equal recipes, so both the making of the scene and the
  // drawing of its frames have to be repeatable.
  const Footage a = make_footage(SmallRecipe(SceneKind::general, 11));
  const Footage b = make_footage(SmallRecipe(SceneKind::general, 11));
  const Footage c = make_footage(SmallRecipe(SceneKind::general, 12));
  EXPECT_TRUE(SameImage(render_frame(a, 3), render_frame(b, 3)));
  EXPECT_FALSE(SameImage(render_frame(a, 3), render_frame(c, 3)));
  EXPECT_EQ(a.corner_table().cells.size(), b.corner_table().cells.size());
}

// Two patches facing the camera, the nearer over part of the farther: the
// nearer is drawn on top and the farther's corners under it are hidden.
TEST(Footage, NearerPatchesHideFartherOnes) {
  // Assembled by hand instead of through make_footage, so that every projected position is known
  // in advance.
  Footage footage;
  footage.recipe = SmallRecipe(SceneKind::tripod);
  // Without noise the greys can be compared for equality.
  footage.recipe.noise_amplitude = 0;
  footage.recipe.scene.frames = 1;
  footage.shot.cameras.resize(1);
  PinholeCamera& camera = footage.shot.cameras[0];
  camera.f = 400.0;
  camera.cx = 240.0;
  camera.cy = 135.0;
  // Sizes and offsets grow with depth, so the depth cancels in the projection: a cell is 400 *
  // 0.05 = 20 pixels wide at any distance, and the patch of two cells 40.
  const auto flat_patch = [](double depth, double x, std::uint8_t grey) {
    Patch patch;
    patch.cells = 2;
    patch.texels_per_cell = 2;
    patch.u = Eigen::Vector3d(0.05 * depth, 0, 0);
    patch.v = Eigen::Vector3d(0, 0.05 * depth, 0);
    patch.origin = Eigen::Vector3d(x * depth, -0.05 * depth, depth);
    // Two cells of two texels each way make 4 * 4 = 16 texels.
    patch.greys.assign(16, grey);
    return patch;
  };
  // In the image the farther patch spans columns 240 to 280 and the nearer 260 to 300, both over
  // rows 115 to 155. Each has 3 * 3 corners, so the second patch's corners begin at index 9.
  footage.patches = {flat_patch(5.0, 0.0, 200), flat_patch(2.0, 0.05, 40)};  // the second is nearer
  const cv::Mat image = render_frame(footage, 0);
  // Both cover the pixel a quarter of the way into the nearer patch.
  EXPECT_EQ(image.at<std::uint8_t>(135, 240 + 30), 40);
  // Column 250 lies before the nearer patch begins at 260, so the farther one shows.
  EXPECT_EQ(image.at<std::uint8_t>(135, 240 + 10), 200);
  const TrackTable table = footage.corner_table();
  // The farther patch's corner at the middle of its right side lies under the nearer one.
  EXPECT_EQ(table.at(0, 5).status, TrackCell::kEmpty);
  // This corner projects to column 240, clear of the nearer patch.
  EXPECT_EQ(table.at(0, 0).status, TrackCell::kStart);
  EXPECT_EQ(table.at(0, 9).status, TrackCell::kStart);  // the nearer patch's first corner
}

// The same bad recipe must be reported as a non-empty message by validate and as an exception by
// make_footage.
TEST(Footage, AnInvalidRecipeIsRefused) {
  FootageRecipe recipe = SmallRecipe(SceneKind::general);
  recipe.cells = 0;
  EXPECT_FALSE(recipe.validate().empty());
  EXPECT_THROW(make_footage(recipe), std::invalid_argument);
}

// Tracks with a known error are measured against the true corners: SteadyPatch picks a patch,
// FollowCell builds a track on it, and measure_tracks compares that track with corners_.
class TrackMeasure : public ::testing::Test {
 protected:
  void SetUp() override {
    footage_ = make_footage(SmallRecipe(SceneKind::general));
    corners_ = footage_.corner_table();
  }

  // One track in slot 0 that starts at the centre of patch `patch`'s first
  // cell in `first` and follows it exactly, `offset` added from `from` on.
  TrackTable FollowCell(int patch, int first, int end, Eigen::Vector2d offset = Eigen::Vector2d::Zero(),
                        int from = 1 << 30) const {
    TrackTable tracks;
    tracks.first_frame = first;
    tracks.end_frame = end;
    tracks.points = 1;
    // A cell centre is not itself an entry of the corner table, so the measure has to derive its
    // true position.
    const Eigen::Vector3d point = footage_.patches[static_cast<std::size_t>(patch)].point(0.5, 0.5);
    for (int frame = first; frame < end; ++frame) {
      Eigen::Vector2d px = footage_.shot.cameras[static_cast<std::size_t>(frame)].project(point);
      // The value of from is a frame number of the shot, not a count from first. Its default lies
      // beyond the last frame, so no offset is applied.
      if (frame >= from) px += offset;
      tracks.cells.push_back({static_cast<float>(px.x()), static_cast<float>(px.y()),
                              frame == first ? TrackCell::kStart : TrackCell::kContinue, 0});
    }
    return tracks;
  }

  // A patch in view over the whole shot.
  int SteadyPatch() const {
    // The first patch that qualifies is returned, judged by the centre of its first cell, the same
    // point FollowCell tracks. The callers assert against the -1 that means none.
    for (std::size_t p = 0; p < footage_.patches.size(); ++p) {
      bool seen = true;
      for (const PinholeCamera& camera : footage_.shot.cameras) {
        const Eigen::Vector2d px = camera.project(footage_.patches[p].point(0.5, 0.5));
        seen = seen && px.x() > 0 && px.y() > 0 && px.x() < footage_.width() && px.y() < footage_.height();
      }
      if (seen) return static_cast<int>(p);
    }
    return -1;
  }

  Footage footage_;
  TrackTable corners_;
};

TEST_F(TrackMeasure, AnExactTrackHasNoErrorWhereverItStarts) {
  const int patch = SteadyPatch();
  ASSERT_GE(patch, 0);
  // Starting at frame 1 makes row 0 of the track table differ from row 0 of the corner table, so
  // rows must be matched through first_frame. Five of the six frames are measured.
  const TrackAccuracy exact = measure_tracks(corners_, FollowCell(patch, 1, footage_.frames()));
  EXPECT_EQ(exact.tracks, 1u);
  EXPECT_EQ(exact.matched, 1u);
  EXPECT_EQ(exact.points, static_cast<std::size_t>(footage_.frames() - 1));
  EXPECT_LT(exact.median_px, 1e-3);
  EXPECT_LT(exact.p95_px, 1e-3);
  EXPECT_EQ(exact.jumps, 0u);
  EXPECT_DOUBLE_EQ(exact.within_half_px, 1.0);
}

TEST_F(TrackMeasure, AnOffsetIsMeasuredAndALargeOneCountsAsAJump) {
  const int patch = SteadyPatch();
  ASSERT_GE(patch, 0);
  // The offset (0.3, 0.4) has length 0.5. Frame 0 is exact and the other five are off by 0.5,
  // which makes the median 0.5.
  const TrackAccuracy small = measure_tracks(corners_, FollowCell(patch, 0, 6, Eigen::Vector2d(0.3, 0.4), 1));
  EXPECT_NEAR(small.median_px, 0.5, 1e-3);
  EXPECT_EQ(small.jumps, 0u);
  // Frames 3, 4 and 5 are 6 pixels off, and each counts as a jump, not just the step into the
  // first. The three exact frames give 3 / 6 = 0.5 within half a pixel.
  const TrackAccuracy jumped = measure_tracks(corners_, FollowCell(patch, 0, 6, Eigen::Vector2d(6.0, 0.0), 3));
  EXPECT_EQ(jumped.jumps, 3u);
  EXPECT_NEAR(jumped.within_half_px, 0.5, 1e-9);
}

TEST_F(TrackMeasure, ATrackOffEveryPatchIsNotMatched) {
  TrackTable tracks;
  tracks.end_frame = 2;
  tracks.points = 1;
  // The background far from any patch: a pixel no patch outline contains.
  const auto views = view_patches(footage_.patches, footage_.shot.cameras[0], footage_.width(), footage_.height());
  // A negative x means nothing found yet, and both loops stop once it is replaced.
  Eigen::Vector2d empty(-1, -1);
  for (int y = 5; y < footage_.height() && empty.x() < 0; y += 7)
    for (int x = 5; x < footage_.width() && empty.x() < 0; x += 7) {
      bool covered = false;
      // A box encloses its patch's outline, so a pixel more than 2 outside every box is off every
      // patch.
      for (const PatchView& view : views)
        covered = covered || (x >= view.box.x0 - 2 && x <= view.box.x1 + 2 && y >= view.box.y0 - 2 && y <= view.box.y1 + 2);
      if (!covered) empty = Eigen::Vector2d(x, y);
    }
  ASSERT_GE(empty.x(), 0.0);
  tracks.cells = {{float(empty.x()), float(empty.y()), TrackCell::kStart, 0},
                  {float(empty.x()), float(empty.y()), TrackCell::kContinue, 0}};
  const TrackAccuracy result = measure_tracks(corners_, tracks);
  // An unmatched track still counts as a track but adds no measured points.
  EXPECT_EQ(result.tracks, 1u);
  EXPECT_EQ(result.matched, 0u);
  EXPECT_EQ(result.points, 0u);
}

TEST(FootageFiles, WritesFramesTruthAndCornersThatReadBack) {
  std::random_device random;
  // The random suffix keeps runs that share the temporary directory apart.
  const auto dir = std::filesystem::temp_directory_path() / ("vistrel-footage-" + std::to_string(random()));
  FootageRecipe recipe = SmallRecipe(SceneKind::tripod);
  recipe.scene.frames = 3;
  const Footage footage = make_footage(recipe);
  ASSERT_EQ(write_footage(footage, dir, 2), "");
  for (int frame = 0; frame < 3; ++frame) {
    // IMREAD_UNCHANGED keeps the single grey channel; the default would load three, and SameImage
    // would fail on the type. Equality also requires the files to be lossless.
    const cv::Mat read = cv::imread((dir / footage_frame_name(frame)).string(), cv::IMREAD_UNCHANGED);
    EXPECT_TRUE(SameImage(read, render_frame(footage, frame))) << frame;
  }
  EXPECT_FALSE(std::filesystem::exists(dir / footage_frame_name(3)));
  std::string error;
  const auto truth = read_footage_truth(dir, error);
  ASSERT_TRUE(truth) << error;
  ASSERT_EQ(truth->cameras.size(), 3u);
  // So tight a bound requires the truth file to store the rotation at nearly full double
  // precision.
  EXPECT_LT((truth->cameras.at(2).R - footage.shot.cameras[2].R).norm(), 1e-12);
  EXPECT_EQ(truth->corners.points, footage.corner_table().points);
  std::ifstream json(dir / kFootageTruthFile);
  EXPECT_EQ(nlohmann::json::parse(json).at("footage").at("pattern"), kFootageFramePattern);

  // With only the truth file gone and the frames still there, reading must return an empty result
  // instead of throwing.
  std::filesystem::remove(dir / kFootageTruthFile);
  EXPECT_FALSE(read_footage_truth(dir, error));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vistrel::support
