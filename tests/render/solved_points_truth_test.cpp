// The solved points drawn into a rendered frame sit where the true camera
// sees the true points: each isolated marker's centre of coverage against a
// flat background is the true projection, at full and half resolution and
// every depth.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include <Eigen/Core>

#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "tests/support/render_scene.h"

namespace vistrel::testing {
namespace {

using support::RenderRun;
using support::RenderScene;

constexpr int kRow = 12;
constexpr int kWindow = 9;         // half side of the window a marker is measured in, full size
constexpr double kIsolation = 24;  // layer pixels to the next seen point
constexpr float kLight = 0.75f, kDark = 0.25f;

class SolvedPointsTruthTest : public ::testing::Test {
 protected:
  SolvedPointsTruthTest() {
    scene.Solve(support::SmallRenderScene());
    scene.Shot().GoToRow(kRow);
    scene.SetParam(kRenderTrackPointsParam, 1);
    scene.SetParam(kShowTrackPointsParam, kShow3DSolved);
  }

  // Footage of one flat grey.
  void PaintFlat(float grey) {
    lumora::host::Layer* layer = scene.host.Comp().FindLayer(scene.LayerId());
    scene.host.Comp().FindItem(layer->item_id)->painter = [grey](std::int32_t, std::int32_t, std::int32_t) {
      return LF_PixelFloat{1.0f, grey, grey, grey};
    };
    scene.host.ForgetFootage();
  }

  // The true pixels of the seen points far from each other and the edges.
  std::vector<Eigen::Vector2d> IsolatedTruePixels() {
    std::vector<Eigen::Vector2d> all, isolated;
    for (const std::uint32_t i : scene.Shot().PointsSeenIn(kRow))
      all.push_back(scene.Shot().TruePixel(i, kRow));
    for (const Eigen::Vector2d& p : all) {
      bool alone = p.x() > 2 * kIsolation && p.y() > 2 * kIsolation && p.x() < 480 - 2 * kIsolation &&
                   p.y() < 270 - 2 * kIsolation;
      for (const Eigen::Vector2d& q : all) alone = alone && (&p == &q || (p - q).norm() > kIsolation);
      if (alone) isolated.push_back(p);
    }
    return isolated;
  }

  RenderScene scene;
};

// The centre of a marker's coverage, in continuous pixel coordinates (pixel
// x covers [x, x + 1)). Over backgrounds of grey `light` and `dark` a pixel
// of coverage a shows a·marker + (1 − a)·background, so a follows from the
// two renders whatever the marker's colours.
Eigen::Vector2d CoverageCentroid(const lumora::driver::Image& over_light, const lumora::driver::Image& over_dark,
                                 const Eigen::Vector2d& near, int window) {
  double sum = 0.0;
  Eigen::Vector2d moment = Eigen::Vector2d::Zero();
  const int cx = static_cast<int>(std::floor(near.x())), cy = static_cast<int>(std::floor(near.y()));
  for (int y = cy - window; y <= cy + window; ++y) {
    for (int x = cx - window; x <= cx + window; ++x) {
      const double a = 1.0 - (over_light.At(x, y).green - over_dark.At(x, y).green) / (kLight - kDark);
      sum += a;
      moment += a * Eigen::Vector2d(x + 0.5, y + 0.5);
    }
  }
  return sum > 0.0 ? Eigen::Vector2d(moment / sum) : Eigen::Vector2d(-1, -1);
}

TEST_F(SolvedPointsTruthTest, MarkersAreCentredOnTheTrueProjection) {
  const std::vector<Eigen::Vector2d> truth = IsolatedTruePixels();
  ASSERT_GE(truth.size(), 4u);
  for (const std::int32_t downsample : {1, 2}) {
    for (const std::int32_t depth : {8, 16, 32}) {
      SCOPED_TRACE(::testing::Message() << "downsample " << downsample << ", depth " << depth);
      PaintFlat(kLight);
      const RenderRun light = scene.Render(true, depth, downsample);
      PaintFlat(kDark);
      const RenderRun dark = scene.Render(true, depth, downsample);
      ASSERT_TRUE(light.Ok() && dark.Ok());
      for (const Eigen::Vector2d& layer_pixel : truth) {
        const Eigen::Vector2d expected = layer_pixel / downsample;
        const Eigen::Vector2d centre = CoverageCentroid(light.Image(), dark.Image(), expected, kWindow / downsample + 1);
        EXPECT_LT((centre - expected).norm(), 0.1) << "true " << expected.transpose() << " drawn "
                                                   << centre.transpose();
      }
    }
  }
}

}  // namespace
}  // namespace vistrel::testing
