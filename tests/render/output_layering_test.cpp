// The order the rendered frame is built in, from its pixels: the content,
// then the track points, then the banner over both. Four renders of a frame
// whose banner is a translucent band (no camera for the row): content alone
// (C), with points (P), with the banner (B), with both (X). Where the band
// lies over a point, X - B is what of P - C the band lets through; drawn the
// other way round, the points would show at full strength over the band.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "tests/support/render_scene.h"

namespace vistrel::testing {
namespace {

using support::RenderRun;
using support::RenderScene;
using Image = lumora::driver::Image;

constexpr int kRow = 12;
constexpr float kBandAlpha = 0.8f;
constexpr float kTolerance = 2.0f / 255.0f;

std::array<float, 4> Channels(const LF_PixelFloat& p) { return {p.alpha, p.red, p.green, p.blue}; }

float MaxDifference(const LF_PixelFloat& a, const LF_PixelFloat& b) {
  const auto x = Channels(a), y = Channels(b);
  float d = 0.0f;
  for (std::size_t c = 0; c < 4; ++c) d = std::max(d, std::abs(x[c] - y[c]));
  return d;
}

class OutputLayeringTest : public ::testing::Test {
 protected:
  OutputLayeringTest() {
    scene.Solve(support::SmallRenderScene());
    scene.Shot().GoToRow(kRow);
    scene.SetParam(kShowTrackPointsParam, kShow2DSource);
    scene.DropCameraOfRow(kRow);  // status 13: a banner over a frame with track points
  }

  Image Render(std::int32_t depth, bool points, bool banner) {
    scene.SetParam(kRenderTrackPointsParam, points ? 1 : 0);
    scene.SetParam(kHideWarningBannerParam, banner ? 0 : 1);
    const RenderRun run = scene.Render(true, depth);
    EXPECT_TRUE(run.Ok()) << run.result.error;
    return run.Image();
  }

  RenderScene scene;
};

TEST_F(OutputLayeringTest, TheBannerLiesOverThePointsAndBothOverTheContent) {
  for (const std::int32_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    const Image c = Render(depth, false, false);
    const Image p = Render(depth, true, false);
    const Image b = Render(depth, false, true);
    const Image x = Render(depth, true, true);
    const Image input = scene.Footage(depth);
    ASSERT_EQ(c.pixels.size(), input.pixels.size());
    for (std::size_t i = 0; i < c.pixels.size(); ++i) ASSERT_EQ(MaxDifference(c.pixels[i], input.pixels[i]), 0.0f);

    // The band's own colour, read back from each of its pixels as the
    // colour that over C at kBandAlpha gives B; the text shows another.
    std::map<std::array<int, 3>, int> votes;
    const auto band_colour = [&](std::size_t i) {
      const LF_PixelFloat &over = b.pixels[i], &under = c.pixels[i];
      const auto unmix = [](float v, float u) {
        return static_cast<int>(std::lround((v - (1.0f - kBandAlpha) * u) / kBandAlpha * 255.0f));
      };
      return std::array<int, 3>{unmix(over.red, under.red), unmix(over.green, under.green),
                                unmix(over.blue, under.blue)};
    };
    for (std::size_t i = 0; i < b.pixels.size(); ++i)
      if (MaxDifference(b.pixels[i], c.pixels[i]) > kTolerance) ++votes[band_colour(i)];
    ASSERT_FALSE(votes.empty());
    const std::array<int, 3> band =
        std::max_element(votes.begin(), votes.end(), [](const auto& l, const auto& r) { return l.second < r.second; })
            ->first;

    int under_band = 0;
    for (std::size_t i = 0; i < x.pixels.size(); ++i) {
      const bool in_band = MaxDifference(b.pixels[i], c.pixels[i]) > kTolerance;
      if (!in_band) {
        ASSERT_EQ(MaxDifference(x.pixels[i], p.pixels[i]), 0.0f) << "pixel " << i % 480 << "," << i / 480;
        continue;
      }
      const std::array<int, 3> seen = band_colour(i);
      bool text = false;
      for (std::size_t k = 0; k < 3; ++k) text = text || std::abs(seen[k] - band[k]) > 3;
      if (text) continue;
      const auto xs = Channels(x.pixels[i]), bs = Channels(b.pixels[i]), ps = Channels(p.pixels[i]),
                 cs = Channels(c.pixels[i]);
      bool marked = false;
      for (std::size_t k = 1; k < 4; ++k) {
        ASSERT_NEAR(xs[k] - bs[k], (1.0f - kBandAlpha) * (ps[k] - cs[k]), kTolerance)
            << "pixel " << i % 480 << "," << i / 480 << " channel " << k;
        marked = marked || std::abs(ps[k] - cs[k]) > 0.2f;
      }
      if (marked) ++under_band;
    }
    EXPECT_GT(under_band, 20);  // points do lie under the band
  }
}

}  // namespace
}  // namespace vistrel::testing
