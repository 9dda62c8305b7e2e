// Rendered frames of a solved shot against golden images: the solved points
// at an analysed frame, 2D points under a banner, and surfels. Every depth
// is held to the one 8-bit golden.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "tests/support/png_image.h"
#include "tests/support/render_scene.h"

namespace vistrel::testing {
namespace {

using support::RenderRun;
using support::RenderScene;

constexpr int kTolerance = 2;  // per channel, of 255

// A golden is rewritten from the 8-bit render only.
bool UpdatingGoldens() {
  const char* flag = std::getenv("VISTREL_UPDATE_GOLDEN");
  return flag != nullptr && std::string(flag) == "1";
}

std::string Golden(const char* name) { return std::string(VISTREL_RENDER_GOLDEN_DIR) + "/" + name + ".png"; }

// What the host handed back, as the 8-bit straight-alpha picture a golden
// holds.
RgbaImage ToRgba(const lumora::driver::Image& image) {
  RgbaImage out;
  out.width = image.width;
  out.height = image.height;
  out.rgba.reserve(image.pixels.size() * 4);
  const auto byte = [](float v) {
    return static_cast<std::uint8_t>(std::lround(std::fmin(std::fmax(v, 0.0f), 1.0f) * 255.0f));
  };
  for (const LF_PixelFloat& p : image.pixels) {
    out.rgba.push_back(byte(p.red));
    out.rgba.push_back(byte(p.green));
    out.rgba.push_back(byte(p.blue));
    out.rgba.push_back(byte(p.alpha));
  }
  return out;
}

// Where sprites overlap thinly, the 8-bit composite's rounding, divided by a
// small alpha, moves the straight colour by more than the tolerance; a
// deeper render is held to the golden by its premultiplied channels.
bool SameWhenPremultiplied(const RgbaImage& image, const std::string& golden_path) {
  std::string error;
  const std::optional<RgbaImage> golden = ReadPngFile(golden_path, &error);
  if (!golden || golden->width != image.width || golden->height != image.height) return false;
  for (std::size_t i = 0; i < image.rgba.size(); i += 4) {
    const int a = image.rgba[i + 3], b = golden->rgba[i + 3];
    if (std::abs(a - b) > kTolerance) return false;
    for (std::size_t c = 0; c < 3; ++c) {
      const double d = (image.rgba[i + c] * a - golden->rgba[i + c] * b) / 255.0;
      if (std::abs(d) > kTolerance) return false;
    }
  }
  return true;
}

class RenderGoldenTest : public ::testing::Test {
 protected:
  explicit RenderGoldenTest(RenderScene::Options options = {}) : scene(options) {
    scene.Solve(support::SmallRenderScene());
    scene.Shot().GoToRow(12);
  }

  // The smart render at every depth, with the drawing in either pixel
  // layout, against the one golden.
  void ExpectGolden(const char* name) {
    for (const bool layout5 : {true, false}) {
      scene.libraries->UseRasterLayout5(layout5);
      for (const std::int32_t depth : {8, 16, 32}) {
        SCOPED_TRACE(::testing::Message() << "layout " << (layout5 ? 5 : 7) << ", depth " << depth);
        if ((depth != 8 || !layout5) && UpdatingGoldens()) continue;
        const RenderRun run = scene.Render(true, depth);
        ASSERT_TRUE(run.Ok()) << run.result.error;
        const RgbaImage image = ToRgba(run.Image());
        if (depth == 8 || !SameWhenPremultiplied(image, Golden(name))) {
          EXPECT_TRUE(CompareToGolden(image, Golden(name), kTolerance));
        }
      }
    }
  }

  RenderScene scene;
};

TEST_F(RenderGoldenTest, SolvedPointsAtAnAnalysedFrame) {
  scene.SetParam(kRenderTrackPointsParam, 1);
  scene.SetParam(kShowTrackPointsParam, kShow3DSolved);
  ExpectGolden("points3d");
}

TEST_F(RenderGoldenTest, TrackPointsUnderTheBannerOfAFailedSolve) {
  scene.SetParam(kRenderTrackPointsParam, 1);
  scene.SetParam(kShowTrackPointsParam, kShow2DSource);
  scene.SetSolveFailed();
  ExpectGolden("layering");
}

TEST_F(RenderGoldenTest, AFrameThatDiffersFailsAndLeavesItsPictures) {
  scene.SetParam(kRenderTrackPointsParam, 1);
  scene.SetParam(kShowTrackPointsParam, kShow3DSolved);
  const RenderRun run = scene.Render(true, 8);
  ASSERT_TRUE(run.Ok());
  RgbaImage image = ToRgba(run.Image());
  image.At(7, 5)[1] = static_cast<std::uint8_t>(image.At(7, 5)[1] ^ 0x40);
  // A copy of the golden, so that an update run cannot rewrite the real one.
  std::string error;
  const auto golden = ReadPngFile(Golden("points3d"), &error);
  ASSERT_TRUE(golden) << error;
  ASSERT_TRUE(WritePngFile("render_perturbed.png", *golden));
  if (!UpdatingGoldens()) {
    const ::testing::AssertionResult result = CompareToGolden(image, "render_perturbed.png", kTolerance);
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find("(7, 5)"), std::string::npos) << result.message();
    const auto diff = ReadPngFile("render_perturbed.diff.png", &error);
    ASSERT_TRUE(diff) << error;
    EXPECT_EQ(diff->At(7, 5)[1], 255);  // 64 x 16, saturated
    EXPECT_EQ(diff->At(8, 5)[1], 0);
    EXPECT_TRUE(ReadPngFile("render_perturbed.actual.png", &error));
  }
  std::remove("render_perturbed.png");
  std::remove("render_perturbed.diff.png");
  std::remove("render_perturbed.actual.png");
}

class SurfelGoldenTest : public RenderGoldenTest {
 protected:
  SurfelGoldenTest() : RenderGoldenTest(RenderScene::Options{.experimental = true}) {}
};

TEST_F(SurfelGoldenTest, SurfelsOfSeveralSourceFrames) {
  scene.SetParam(kRenderAsSurfelsParam, 1);
  scene.SetParam(kSurfelRadiusParam, 6);
  const RenderRun run = scene.Render(true, 8);
  ASSERT_TRUE(run.Ok());
  EXPECT_GE(run.first.requests.size(), 3u);
  ExpectGolden("surfels");
}

}  // namespace
}  // namespace vistrel::testing
