// What the tracker tells the framework's overlay and banner: the warning
// banner hidden by "Hide Warning Banner" except for errors, status 13 in the
// colours of a failed solve, and the track-point size from "Track Point Size".
#include <gtest/gtest.h>

#include "qel/analysis/effect/AnalysisUIData.h"
#include "qel/analysis/effect/OutputOverlay.h"
#include "tests/commands/commands_fixture.h"

namespace vistrel::testing {
namespace {

using OverlayHooksTest = CommandsTest;
using qel::analysis::effect::RGBAColor;

TEST_F(OverlayHooksTest, TheBannerHidesOnlyWhatIsNotAnError) {
  lumora::driver::Instance& instance = Apply();
  instance.effect->params[18].def.u.checkbox.value = 1;
  auto r = Records(instance);
  EXPECT_TRUE(r->effect->IsWarningBannerHidden());
  std::vector<LF_Pixel8> pixels(64 * 36, LF_Pixel8{255, 1, 2, 3});
  LF_World output{LF_WorldFlag_WRITEABLE, pixels.data(), 64 * 4, 64, 36, 0, 0, LF_PixelFormat_ARGB32};
  host.Log().Clear();
  qel::analysis::effect::DrawWarningBanner<LF_Pixel8>(*r->effect, {4, u""}, 0, 0, output);
  EXPECT_EQ(host.Log().Count("acquire"), 0u);  // nothing is drawn
  EXPECT_EQ(pixels[0].red, 1);
  for (const std::int32_t error : {9, 10, 11}) {
    host.Log().Clear();
    try {
      qel::analysis::effect::DrawWarningBanner<LF_Pixel8>(*r->effect, {error, u""}, 0, 0, output);
    } catch (...) {
      // Without a drawing supplier the banner's text cannot be drawn; the
      // attempt is what counts here.
    }
    EXPECT_GT(host.Log().Count("acquire"), 0u) << error;
  }
  instance.effect->params[18].def.u.checkbox.value = 0;
  EXPECT_FALSE(Records(instance)->effect->IsWarningBannerHidden());
}

TEST_F(OverlayHooksTest, NoCameraForTheFrameHasTheColoursOfAFailedSolve) {
  lumora::driver::Instance& instance = Apply();
  auto r = Records(instance);
  RGBAColor a13, b13, a10, b10, a8, b8;
  r->effect->GetStatusColors(13, &a13, &b13);
  r->effect->GetStatusColors(10, &a10, &b10);
  r->effect->GetStatusColors(8, &a8, &b8);
  EXPECT_EQ(a13, a10);
  EXPECT_EQ(b13, b10);
  EXPECT_NE(a13, a8);
  EXPECT_TRUE(r->effect->IsErrorStatus(10));
  EXPECT_FALSE(r->effect->IsErrorStatus(13));
}

TEST_F(OverlayHooksTest, TrackPointsTakeTheirSizeFromTheParameter) {
  lumora::driver::Instance& instance = Apply();
  instance.effect->params[7].def.u.slider.value = 50.0;
  auto r = Records(instance);
  EXPECT_DOUBLE_EQ(r->effect->GetTrackPointSizeFraction(), 0.5);
  EXPECT_DOUBLE_EQ(qel::analysis::effect::AnalysisUIData(*r->effect).trackPointSize, 0.5);
}

}  // namespace
}  // namespace vistrel::testing
