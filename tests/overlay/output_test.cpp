// What the overlay puts into rendered frames and asks of the host while
// pre-rendering: the layer requests, the track points and the banner.
#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

#include "qel/analysis/effect/LayerCheckout.h"
#include "qel/analysis/effect/OutputOverlay.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/WorldX.h"
#include "tests/overlay/overlay_fixture.h"
#include "tests/support/png_image.h"

namespace vistrel::testing {
namespace {

namespace px = teskui::pennix;
using qel::effect::World8;

bool SameRect(const PF_LRect& a, const PF_LRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct ClampCase {
  PF_LRect rect;
  PF_LRect clamped;
};

class OutputClampTest : public ::testing::TestWithParam<ClampCase> {};

TEST_P(OutputClampTest, EdgesStayOnTheLayerAndNeverInvert) {
  const PF_LRect got = qel::effect::ClampRectToLayer(GetParam().rect, 1920, 1080);
  EXPECT_TRUE(SameRect(got, GetParam().clamped))
      << got.left << " " << got.top << " " << got.right << " " << got.bottom;
}

INSTANTIATE_TEST_SUITE_P(Requests, OutputClampTest,
                         ::testing::Values(ClampCase{{-10, -10, 5000, 5000}, {0, 0, 1920, 1080}},
                                           ClampCase{{2000, 0, 2100, 100}, {1920, 0, 1920, 100}},
                                           ClampCase{{-200, 0, -100, 100}, {0, 0, 0, 100}},
                                           ClampCase{{100, 900, 50, 2000}, {100, 900, 100, 1080}},
                                           ClampCase{{10, 20, 30, 40}, {10, 20, 30, 40}}));

// A world of the host's filled with a test pattern, and the output
// composition of drawing over it.
class OutputDrawingTest : public OverlayEffectTest {
 protected:
  OutputDrawingTest() { UseSupplier(teskui::pennix::CreateRasterSupplier()); }

  boost::shared_ptr<World8> NewWorld(int32_t w, int32_t h) { return World8::Create(&in, &out, w, h, true); }

  static void DrawSquares(px::Pennix* drawer) {
    const px::BrushP red(drawer->GetSupplier()->CreateBrush({1, 0, 0, 1}));
    const px::BrushP blue(drawer->GetSupplier()->CreateBrush({0, 0, 1, 0.5f}));
    for (const auto& [rect, brush] : {std::pair{px::Rect{50, 60, 20, 10}, &red}, std::pair{px::Rect{5, 5, 30, 30}, &blue}}) {
      const px::PathP path(drawer->GetSupplier()->CreatePath());
      path->MoveTo({rect.x, rect.y});
      path->LineTo({rect.x + rect.width, rect.y});
      path->LineTo({rect.x + rect.width, rect.y + rect.height});
      path->LineTo({rect.x, rect.y + rect.height});
      path->Close();
      drawer->GetSurface()->Fill(*path, **brush, px::kFillNonZero);
    }
  }
};

TEST_F(OutputDrawingTest, AtOriginZeroTheOriginHelperDrawsWhatDrawWithPennixDraws) {
  auto effect_object = Make(24);
  const auto plain = NewWorld(120, 90);
  const auto moved = NewWorld(120, 90);
  World8::DrawWithPennix(*effect_object, &DrawSquares, plain->World());
  qel::effect::DrawWithPennixAtOutputOrigin<PF_Pixel8>(*effect_object, &DrawSquares, moved->World());
  const RgbaImage a = ImageFromWorld(plain->World()), b = ImageFromWorld(moved->World());
  EXPECT_EQ(a.rgba, b.rgba);
  EXPECT_EQ(a.At(55, 65)[0], 255);  // something was drawn
}

TEST_F(OutputDrawingTest, AnOutputAtAnOriginShowsTheMatchingCropOfTheWholeFrame) {
  auto effect_object = Make(24);
  const auto whole = NewWorld(120, 90);
  qel::effect::DrawWithPennixAtOutputOrigin<PF_Pixel8>(*effect_object, &DrawSquares, whole->World());
  const auto part = NewWorld(80, 50);
  part->World().origin_x = 10;
  part->World().origin_y = 20;
  qel::effect::DrawWithPennixAtOutputOrigin<PF_Pixel8>(*effect_object, &DrawSquares, part->World());
  const RgbaImage full = ImageFromWorld(whole->World()), crop = ImageFromWorld(part->World());
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      ASSERT_EQ(std::memcmp(crop.At(x, y), full.At(x + 10, y + 20), 4), 0) << x << ", " << y;
    }
  }
}

}  // namespace
}  // namespace vistrel::testing
