// Whole pictures against golden images: the panel overlay with every marker
// look, a selection hull and a self-crossing lasso, and a rendered frame at
// half resolution with track points and the analysis banner.
#include <gtest/gtest.h>

#include <string>

#include "qel/analysis/effect/LassoSelection.h"
#include "qel/analysis/effect/OutputOverlay.h"
#include "qel/analysis/effect/OverlayDrawing.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/png_image.h"

namespace vistrel::testing {
namespace {

namespace px = teskui::pennix;
using qel::effect::World8;

std::string Golden(const char* name) { return std::string(VISTREL_OVERLAY_GOLDEN_DIR) + "/" + name; }

class GoldenTest : public OverlayEffectTest {
 protected:
  GoldenTest() { UseSupplier(teskui::pennix::CreateRasterSupplier()); }

  // A dark grey to blue ramp, so translucent strokes and fills show.
  boost::shared_ptr<World8> Background(int32_t w, int32_t h) {
    auto world = World8::Create(&in, &out, w, h, true);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) {
        world->Row(y)[x] = {255, 40, static_cast<std::uint8_t>(40 + y * 60 / h), static_cast<std::uint8_t>(60 + x * 120 / w)};
      }
    }
    return world;
  }
};

TEST_F(GoldenTest, PanelOverlayAtTwiceTheLayerSize) {
  zoom = 2.0;
  TrackTableBuilder table(0, 2, 8);
  Install(table, 0);
  auto effect_object = Make();
  fx::AnalysisUIContext& context = Context();
  auto snapshot = std::make_shared<fx::AnalysisUIData>(*effect_object);
  // Slots 0-1 plain, 2 selected, 3 hovered, 4 selected and hovered, 5
  // auto-deleted, 6 half size, 7 selected in the hull's corner.
  const fx::ScreenPointVector points{Pt(20, 20, 0),  Pt(40, 25, 1), Pt(70, 30, 2),         Pt(100, 25, 3),
                                     Pt(130, 30, 4), {25, 80, 1.0, 5, 5, false, true},      Pt(60, 95, 6, 0.5),
                                     Pt(90, 70, 7)};
  snapshot->screenPoints = std::make_shared<const fx::ScreenPointVector>(points);
  snapshot->screenPointsValid = true;
  context.uiData = snapshot;
  fx::AnalysisUIContext::SetPoints({points[2], points[4], points[7]}, context.selectedPoints);
  fx::AnalysisUIContext::SetPoints({points[3], points[4]}, context.hoveredPoints);

  auto world = Background(320, 240);
  const std::vector<fx::PointF> lasso{{80, 100}, {150, 60}, {150, 110}, {90, 55}, {110, 115}};  // crosses itself
  qel::effect::DrawWithPennixOnWorld(*effect_object, world, [&](px::Pennix* drawer) {
    const std::vector<fx::PointF> hull = fx::ComputeSelectionConvexHull(context.GetSelectionPolygonPoints({2, 2}));
    ASSERT_EQ(hull.size(), 3u);
    fx::DrawSelectionHullFill(*effect_object, hull, drawer);
    fx::DrawRubberBand(*effect_object, lasso, 1.5f, drawer);
    fx::DrawTrackPointsOverlay(*effect_object, context, snapshot, {2, 2}, false, drawer);
  });
  EXPECT_TRUE(CompareToGolden(world->World(), Golden("panel_overlay.png"), 2));
}

TEST_F(GoldenTest, RenderedFrameAtHalfResolutionWithPointsAndBanner) {
  TestAnalysisEffect::ResetBannerImageCache();
  in.width = 1280;
  in.height = 720;
  in.downsample_x = {1, 2};
  in.downsample_y = {1, 2};
  TrackTableBuilder table(0, 3, 40);
  for (std::uint32_t s = 0; s < 40; ++s) {
    table.Line(s, 0, 3, {40.0f + 31.0f * s, 80.0f + static_cast<float>((s * 97) % 560)}, {2, 1});
  }
  Install(table, 1);
  auto world = Background(640, 360);
  fx::RenderTrackPoints<LF_Pixel8>(*Make(24), world->World());
  fx::DrawWarningBanner<LF_Pixel8>(*Make(24), {4, {}}, 0, 0, world->World());
  EXPECT_TRUE(CompareToGolden(world->World(), Golden("render_half.png"), 2));
}

}  // namespace
}  // namespace vistrel::testing
