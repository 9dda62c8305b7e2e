// A solved effect saved into a project and opened again comes back as it
// was: the same solve reported, the same frames rendered, and neither the
// analysis nor the solve run again.
#include <gtest/gtest.h>

#include "host/SavedEffect.h"
#include "tests/e2e/e2e_host.h"

namespace vistrel::e2e {
namespace {

using lumora::driver::BackgroundWork;
using lumora::driver::Image;
using lumora::driver::Instance;

using Reopen = StepByStep;

std::vector<Image> RenderFrames(lumora::driver::Driver& driver, Instance& fx, std::initializer_list<int> frames) {
  std::vector<Image> images;
  for (const int frame : frames) {
    driver.SetFrame(fx, frame);
    const auto r = driver.SmartRender(fx, 8);
    EXPECT_EQ(r.error, 0) << r.message;
    images.push_back(r.image);
  }
  return images;
}

bool SamePixels(const Image& a, const Image& b) {
  if (a.width != b.width || a.height != b.height || a.pixels.size() != b.pixels.size()) return false;
  for (size_t i = 0; i < a.pixels.size(); ++i) {
    const auto& p = a.pixels[i];
    const auto& q = b.pixels[i];
    if (p.alpha != q.alpha || p.red != q.red || p.green != q.green || p.blue != q.blue) return false;
  }
  return true;
}

bool SamePixel(const Image& a, const Image& b, size_t i) {
  const auto& p = a.pixels[i];
  const auto& q = b.pixels[i];
  return p.alpha == q.alpha && p.red == q.red && p.green == q.green && p.blue == q.blue;
}

// Where "Render Track Points" changes frame 10, once with the source's 2D
// points and once with the solved scene's: the indices of the pixels the
// points drew, and the frames with them.
struct DrawnPoints {
  std::vector<size_t> pixels_2d, pixels_3d;
  Image frame_2d, frame_3d;
};

std::vector<size_t> PixelsThatDiffer(const Image& a, const Image& b) {
  std::vector<size_t> differ;
  EXPECT_EQ(a.pixels.size(), b.pixels.size());
  for (size_t i = 0; i < std::min(a.pixels.size(), b.pixels.size()); ++i) {
    if (!SamePixel(a, b, i)) differ.push_back(i);
  }
  return differ;
}

DrawnPoints RenderDrawnPoints(E2eHost& host, Instance& fx) {
  lumora::driver::Driver& driver = host.Driver();
  host.Keep(driver.SetParam(fx, kRenderTrackPoints, 0));
  const Image bare = RenderFrames(driver, fx, {10})[0];
  host.Keep(driver.SetParam(fx, kRenderTrackPoints, 1));
  DrawnPoints drawn;
  host.Keep(driver.SetParam(fx, kShowTrackPoints, kShow2DSource));
  drawn.frame_2d = RenderFrames(driver, fx, {10})[0];
  host.Keep(driver.SetParam(fx, kShowTrackPoints, kShow3DSolved));
  drawn.frame_3d = RenderFrames(driver, fx, {10})[0];
  drawn.pixels_2d = PixelsThatDiffer(bare, drawn.frame_2d);
  drawn.pixels_3d = PixelsThatDiffer(bare, drawn.frame_3d);
  return drawn;
}

TEST_F(Reopen, TheOpenedEffectRendersAndReportsTheSolveWithoutAnalysingOrSolvingAgain) {
  Instance& fx = ApplyTo(ShotFrames("general"));
  host_.Keep(host_.Driver().SetParam(fx, kRenderTrackPoints, 1));
  // Before the analysis has finished a rendered frame carries a banner.
  const std::vector<Image> analysing = RenderFrames(host_.Driver(), fx, {10});
  ASSERT_TRUE(host_.Wait(fx, BackgroundWork::kAnalysis, 60).finished);
  ASSERT_TRUE(host_.Wait(fx, BackgroundWork::kSolve, 60).finished);
  IdleFor(fx, 0.2);
  const auto solved = Labels(fx);
  const std::vector<Image> before = RenderFrames(host_.Driver(), fx, {0, 10, E2E_FRAMES - 1});
  ASSERT_FALSE(SamePixels(analysing[0], before[1])) << "a frame renders the same analysed or not";
  const DrawnPoints drawn_before = RenderDrawnPoints(host_, fx);

  lumora::driver::SavedEffect saved;
  ASSERT_TRUE(host_.Driver().Save(fx, saved).Ok());
  const int32_t layer = fx.effect->layer_id;
  host_.Keep(host_.Driver().Remove(fx));

  std::vector<lumora::driver::CommandResult> results;
  Instance& opened = host_.Driver().Open(layer, saved, &results);
  for (const auto& r : results) host_.Keep(r);
  IdleFor(opened, 1.0);
  const std::vector<Image> after = RenderFrames(host_.Driver(), opened, {0, 10, E2E_FRAMES - 1});

  const auto reopened = Labels(opened);
  EXPECT_EQ(reopened.solve_type, solved.solve_type);
  EXPECT_EQ(reopened.error_px, solved.error_px);
  ASSERT_EQ(after.size(), before.size());
  for (size_t i = 0; i < after.size(); ++i) EXPECT_TRUE(SamePixels(after[i], before[i])) << "frame " << i;
  // The points themselves: drawn at all (a few pixels each for hundreds of
  // tracks), and drawn the same after the reopening, in 2D and in 3D.
  const DrawnPoints drawn_after = RenderDrawnPoints(host_, opened);
  EXPECT_GT(drawn_before.pixels_2d.size(), 1000u);
  EXPECT_GT(drawn_before.pixels_3d.size(), 1000u);
  EXPECT_EQ(drawn_after.pixels_2d, drawn_before.pixels_2d);
  EXPECT_EQ(drawn_after.pixels_3d, drawn_before.pixels_3d);
  EXPECT_TRUE(SamePixels(drawn_after.frame_2d, drawn_before.frame_2d));
  EXPECT_TRUE(SamePixels(drawn_after.frame_3d, drawn_before.frame_3d));
  // No job and no solve since the effect was opened.
  EXPECT_EQ(host_.Events().AnalysesStored(), 1);
  EXPECT_EQ(host_.Events().SolveReports(), 1);
  EXPECT_TRUE(host_.Host().GetLedger().Outstanding({lumora::host::LedgerKind::kTempProject}).empty());
  EXPECT_TRUE(CommandErrors().empty()) << CommandErrors().front().message;
}

}  // namespace
}  // namespace vistrel::e2e
