// What the render asks the drawing library for when it draws track points
// into the output, read from the recording back end: the solved points'
// markers where the solved camera sees them, scaled with the downsample and
// squeezed for non-square pixels, and no solved points where the frame has no
// usable solve while its banner stays.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <Eigen/Core>

#include "pennix/RecordingSurface.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "tests/support/render_scene.h"

namespace vistrel::testing {
namespace {

namespace px = teskui::pennix;
using support::RenderRun;
using support::RenderScene;

constexpr int kRow = 12;

// One stroke's extent in output pixels.
struct StrokeBox {
  Eigen::Vector2d centre;
  Eigen::Vector2d half;  // half width, half height
};

class TrackPointsOutputTest : public ::testing::Test {
 protected:
  TrackPointsOutputTest() : scene({.supplier = lumora::host::SupplierMode::kRecording}) {
    scene.Solve(support::SmallRenderScene());
    scene.Shot().GoToRow(kRow);
    scene.SetParam(kRenderTrackPointsParam, 1);
    scene.SetParam(kShowTrackPointsParam, kShow3DSolved);
  }

  RenderRun Render(std::int32_t downsample = 1) {
    scene.libraries->Recording()->Clear();
    return scene.Render(true, 8, downsample);
  }

  std::vector<px::RecordedOp> Ops(px::RecordedKind kind) const {
    std::vector<px::RecordedOp> ops;
    for (const px::RecordedOp& op : scene.libraries->Recording()->Ops())
      if (op.kind == kind) ops.push_back(op);
    return ops;
  }

  // Every marker is an outline cross and a fill cross over it; the outline's
  // box, in drawing order.
  std::vector<StrokeBox> Markers() const {
    const std::vector<px::RecordedOp> strokes = Ops(px::RecordedKind::kStroke);
    EXPECT_EQ(strokes.size() % 2, 0u);
    std::vector<StrokeBox> boxes;
    for (std::size_t i = 0; i + 1 < strokes.size(); i += 2) {
      Eigen::Vector2d lo = Eigen::Vector2d::Constant(std::numeric_limits<double>::max());
      Eigen::Vector2d hi = -lo;
      for (const px::PathElement& e : strokes[i].geometry) {
        lo = lo.cwiseMin(Eigen::Vector2d(e.pt[0].x, e.pt[0].y));
        hi = hi.cwiseMax(Eigen::Vector2d(e.pt[0].x, e.pt[0].y));
      }
      boxes.push_back({(lo + hi) / 2, (hi - lo) / 2});
    }
    return boxes;
  }

  bool SaidSomething() const { return !Ops(px::RecordedKind::kDrawText).empty(); }

  RenderScene scene;
};

TEST_F(TrackPointsOutputTest, MarkersSitOnTheSolvedPointsAndShrinkWithTheDownsample) {
  ASSERT_TRUE(Render().Ok());
  const std::vector<StrokeBox> full = Markers();
  // Every point seen well inside the frame has a marker at its true pixel.
  std::size_t inside = 0;
  for (const std::uint32_t i : scene.Shot().PointsSeenIn(kRow)) {
    const Eigen::Vector2d truth = scene.Shot().TruePixel(i, kRow);
    if (truth.x() < 10 || truth.y() < 10 || truth.x() > 470 || truth.y() > 260) continue;
    ++inside;
    double nearest = std::numeric_limits<double>::max();
    for (const StrokeBox& m : full) nearest = std::min(nearest, (m.centre - truth).norm());
    EXPECT_LT(nearest, 0.01) << "point " << i << " at " << truth.transpose();
  }
  ASSERT_GE(inside, 10u);
  ASSERT_GE(full.size(), inside);
  for (const StrokeBox& m : full) {
    EXPECT_GT(m.half.x(), 1.0);
    EXPECT_NEAR(m.half.x(), m.half.y(), 1e-3);  // square pixels: the crosses are square
  }
  EXPECT_FALSE(SaidSomething());  // an analysed frame: no banner

  ASSERT_TRUE(Render(2).Ok());
  const std::vector<StrokeBox> half = Markers();
  ASSERT_EQ(half.size(), full.size());
  for (std::size_t k = 0; k < full.size(); ++k) {
    EXPECT_LT((half[k].centre - full[k].centre / 2).norm(), 1e-3) << k;
    EXPECT_LT((half[k].half - full[k].half / 2).norm(), 1e-3) << k;
  }
}

TEST_F(TrackPointsOutputTest, APixelAspectOfTwoHalvesTheMarkersWidth) {
  ASSERT_TRUE(Render().Ok());
  const std::vector<StrokeBox> square = Markers();
  scene.Instance().pixel_aspect = {2, 1};
  ASSERT_TRUE(Render().Ok());
  const std::vector<StrokeBox> wide = Markers();
  ASSERT_FALSE(wide.empty());
  ASSERT_FALSE(square.empty());
  for (const StrokeBox& m : wide) EXPECT_NEAR(m.half.x(), m.half.y() / 2, 1e-3);
}

struct SpoiltSolve {
  const char* name;
  void (*spoil)(RenderScene&);
};

class UnusableSolve : public TrackPointsOutputTest, public ::testing::WithParamInterface<SpoiltSolve> {};

TEST_P(UnusableSolve, ShowsNoSolvedPointsButItsBanner) {
  GetParam().spoil(scene);
  const RenderRun run = Render();
  ASSERT_TRUE(run.Ok()) << run.result.error;
  EXPECT_TRUE(Markers().empty());
  EXPECT_TRUE(SaidSomething());
  EXPECT_EQ(run.Count("callback transfer"), 2u);  // the banner's band and text
  // The analysis' own 2D points still show under it (the second time the
  // banner comes from its cache instead of being spelt out).
  scene.SetParam(kShowTrackPointsParam, kShow2DSource);
  const RenderRun with_points = Render();
  ASSERT_TRUE(with_points.Ok());
  EXPECT_FALSE(Markers().empty());
  EXPECT_EQ(with_points.Count("callback transfer"), 3u);
}

INSTANTIATE_TEST_SUITE_P(Statuses, UnusableSolve,
                         ::testing::Values(SpoiltSolve{"SolveFailed", [](RenderScene& s) { s.SetSolveFailed(); }},
                                           SpoiltSolve{"NoCameraForTheRow",
                                                       [](RenderScene& s) { s.DropCameraOfRow(kRow); }}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vistrel::testing
