// The four render commands of the tracker through the simulated host: the
// output's size and result rectangle, the pixel depth, the 1 x 1 layer, the
// settings re-check, and the input always back in when a step fails.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "kibo/Kibo_MemTrackedObject.h"
#include "lumora/LF_Constants.h"
#include "pennix/RecordingSurface.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "rask/RaskTesting.h"
#include "tests/support/render_scene.h"

namespace vistrel::testing {
namespace {

using support::RenderRun;
using support::RenderScene;
using Worlds = std::vector<std::string>;

// Renders whole frames through the simulated host and judges them by their pixels, rectangles,
// error codes and logged calls. Render's first argument picks the smart render over the plain one,
// the second gives the depth, and a downsampling factor and a requested rectangle may follow. In
// what it returns, first holds the answers of the phase before the drawing, and result those of
// the drawing. Several tests change a parameter or inject a failure between renders of one scene,
// so the order of their steps matters.
bool SameRect(const LF_Rect& a, const LF_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

std::string Describe(const LF_Rect& r) {
  return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
         std::to_string(r.bottom);
}

// Every pixel of both images equal.
::testing::AssertionResult SameImage(const lumora::driver::Image& a, const lumora::driver::Image& b) {
  // Sizes come first, because the loops take their bounds from a and would ask a smaller b for
  // pixels it lacks. Channels are compared exactly, which suits an input passed through untouched.
  if (a.width != b.width || a.height != b.height)
    return ::testing::AssertionFailure() << a.width << "x" << a.height << " vs " << b.width << "x" << b.height;
  for (std::int32_t y = 0; y < a.height; ++y) {
    for (std::int32_t x = 0; x < a.width; ++x) {
      const LF_PixelFloat p = a.At(x, y), q = b.At(x, y);
      if (p.alpha != q.alpha || p.red != q.red || p.green != q.green || p.blue != q.blue)
        return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    }
  }
  return ::testing::AssertionSuccess();
}

// --- Sizes and rectangles.

struct SizeCase {
  std::int32_t width, downsample, output_width, output_height;
};

class FrameSetupSize : public ::testing::TestWithParam<SizeCase> {};

// 1919 / 3 is 639.67 and must come out as 640; plain integer division would give 639. The height
// is 1080 in all cases, so 1080 / 3 = 360 is exact.
TEST_P(FrameSetupSize, IsTheDownsampledLayerRoundedUpAtOriginZero) {
  const SizeCase& c = GetParam();
  RenderScene scene;
  scene.Unsolved(c.width, 1080, 3);
  const RenderRun run = scene.Render(false, 8, c.downsample);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.first.output_width, c.output_width);
  EXPECT_EQ(run.first.output_height, c.output_height);
  EXPECT_EQ(run.first.output_origin.h, 0);
  EXPECT_EQ(run.first.output_origin.v, 0);
  EXPECT_EQ(run.Image().width, c.output_width);
}

INSTANTIATE_TEST_SUITE_P(Layers, FrameSetupSize,
                         ::testing::Values(SizeCase{1920, 1, 1920, 1080}, SizeCase{1920, 3, 640, 360},
                                           SizeCase{1919, 3, 640, 360}));

struct RequestCase {
  LF_Rect request, result;
};

class PreRenderResult : public ::testing::TestWithParam<RequestCase> {};

// Each edge is clamped by itself: for {2000, 0, 2100, 100} left and right both become 1920 and
// bottom stays 100, an empty rectangle without negative width. The maximum rectangle stays the
// whole layer whatever was asked.
TEST_P(PreRenderResult, IsTheRequestClampedOntoTheLayerAndTheInputIsAskedForThatRectangle) {
  RenderScene scene;
  scene.Unsolved(1920, 1080, 3);
  const RenderRun run = scene.Render(true, 8, 1, GetParam().request);
  ASSERT_TRUE(run.Ok()) << run.result.error;
  EXPECT_TRUE(SameRect(run.first.result_rect, GetParam().result)) << Describe(run.first.result_rect);
  EXPECT_TRUE(SameRect(run.first.max_result_rect, {0, 0, 1920, 1080}));
  EXPECT_FALSE(run.first.solid);
  ASSERT_EQ(run.first.requests.size(), 1u);
  EXPECT_TRUE(SameRect(run.first.requests[0].rect, GetParam().result)) << Describe(run.first.requests[0].rect);
}

INSTANTIATE_TEST_SUITE_P(Requests, PreRenderResult,
                         ::testing::Values(RequestCase{{-10, -10, 5000, 5000}, {0, 0, 1920, 1080}},
                                           // Off the layer: empty at its edge, never inverted.
                                           RequestCase{{2000, 0, 2100, 100}, {1920, 0, 1920, 100}},
                                           RequestCase{{-200, 0, -100, 100}, {0, 0, 0, 100}},
                                           RequestCase{{100, 50, 300, 60}, {100, 50, 300, 60}}));

// --- The pixel depth.

class SolvedRenderTest : public ::testing::Test {
 protected:
  // The options are a parameter because the scene takes them when it is built, before a derived
  // fixture's constructor body can run.
  explicit SolvedRenderTest(RenderScene::Options options = {}) : scene(options) {
    scene.Solve(support::SmallRenderScene());
    scene.Shot().GoToRow(12);
  }

  RenderScene scene;
};

TEST_F(SolvedRenderTest, TheSmartRenderComposesAtTheRequestedDepth) {
  for (const std::int32_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    // An analysed frame without points: the input, unchanged.
    RenderRun run = scene.Render(true, depth);
    ASSERT_TRUE(run.Ok());
    EXPECT_TRUE(SameImage(run.Image(), scene.Footage(depth)));
    EXPECT_TRUE(run.result.new_worlds.empty());
    // With points, the drawing is converted to the depth the request named.
    scene.SetParam(kRenderTrackPointsParam, 1);
    run = scene.Render(true, depth);
    ASSERT_TRUE(run.Ok());
    const char* deep = depth == 16 ? "480x270 16" : "480x270 float";
    // Drawing happens in an 8-bit world at all three depths; 16 and 32 add one deeper world for
    // the conversion, so depth 16 lists two and depth 8 just one.
    EXPECT_EQ(run.result.new_worlds, depth == 8 ? Worlds{"480x270 8"} : (Worlds{"480x270 8", deep}));
    scene.SetParam(kRenderTrackPointsParam, 0);
  }
}

TEST_F(SolvedRenderTest, TheRenderComposesSixteenBitsForADeepOutputElseEight) {
  scene.SetParam(kRenderTrackPointsParam, 1);
  EXPECT_EQ(scene.Render(false, 8).result.new_worlds, Worlds{"480x270 8"});
  EXPECT_EQ(scene.Render(false, 16).result.new_worlds, (Worlds{"480x270 8", "480x270 16"}));
}

// Zero check-outs show that the depth is judged first, so there is no frame to give back on this
// path.
TEST_F(SolvedRenderTest, AnyOtherDepthIsABadParameterBeforeAnythingIsCheckedOut) {
  for (const std::int32_t depth : {0, 12, 64}) {
    const RenderRun run = scene.Render(true, depth);
    EXPECT_EQ(run.result.error, LF_Err_BAD_PARAMETER) << depth;
    EXPECT_EQ(run.Count("checkout_layer_pixels"), 0u);
    EXPECT_EQ(run.Count("checkout_output"), 0u);
    EXPECT_TRUE(run.result.unbalanced.empty());
  }
}

class ExperimentalRenderTest : public SolvedRenderTest {
 protected:
  ExperimentalRenderTest() : SolvedRenderTest(RenderScene::Options{.experimental = true}) {
    scene.SetParam(kRenderAsSurfelsParam, 1);
    scene.SetParam(kSurfelRadiusParam, 3);
  }
};

TEST_F(ExperimentalRenderTest, TheRenderNeverDrawsSurfels) {
  const RenderRun run = scene.Render(false, 16);
  ASSERT_TRUE(run.Ok());
  EXPECT_TRUE(SameImage(run.Image(), scene.Footage(16)));
  EXPECT_EQ(run.Count("callback fill"), 0u);
  // The smart render of the same frame does.
  const RenderRun smart = scene.Render(true, 16);
  ASSERT_TRUE(smart.Ok());
  // Surfels take their pictures from other source frames, so more than the one input is checked
  // out.
  EXPECT_GT(smart.Count("checkout_layer_pixels"), 1u);
  EXPECT_EQ(smart.Count("callback fill"), smart.result.new_worlds.size() + 1);  // each sprite, then the output
}

// Surfels are switched on throughout; either condition is enough to fall back. A single request
// shows that further source frames were not even asked for in the first phase.
TEST_F(ExperimentalRenderTest, PointsOrAFrameThatIsNotAnalysedPassTheInputThroughInstead) {
  scene.SetParam(kRenderTrackPointsParam, 1);
  RenderRun run = scene.Render(true, 8);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.first.requests.size(), 1u);
  EXPECT_EQ(run.Count("checkout_layer_pixels"), 1u);
  scene.SetParam(kRenderTrackPointsParam, 0);
  scene.DropCameraOfRow(12);  // status 13
  run = scene.Render(true, 8);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.first.requests.size(), 1u);
  EXPECT_EQ(run.Count("checkout_layer_pixels"), 1u);
}

// --- A partial request draws what the whole frame has there.

// Every channel of `part` within `tolerance` of the same pixels of `whole`
// at (left, top).
::testing::AssertionResult IsCropOf(const lumora::driver::Image& part, const lumora::driver::Image& whole,
                                    std::int32_t left, std::int32_t top, float tolerance) {
  // The loops walk part, so it must lie inside whole once shifted. With left = 100 and top = 60
  // its pixel (5, 5) is held against (105, 65).
  for (std::int32_t y = 0; y < part.height; ++y) {
    for (std::int32_t x = 0; x < part.width; ++x) {
      const LF_PixelFloat p = part.At(x, y), q = whole.At(x + left, y + top);
      const float d = std::max({std::abs(p.alpha - q.alpha), std::abs(p.red - q.red), std::abs(p.green - q.green),
                                std::abs(p.blue - q.blue)});
      if (d > tolerance) return ::testing::AssertionFailure() << "pixel " << x << "," << y << " off by " << d * 255;
    }
  }
  return ::testing::AssertionSuccess();
}

void ExpectPartialRenderIsACrop(RenderScene& scene) {
  // Gives a part of 420 - 100 = 320 by 240 - 60 = 180. A point at (150, 100) in the whole frame
  // belongs at (50, 40) in it; drawn without that shift it would fail the comparison.
  const LF_Rect request{100, 60, 420, 240};
  for (const std::int32_t depth : {8, 16, 32}) {
    SCOPED_TRACE(depth);
    const RenderRun whole = scene.Render(true, depth);
    const RenderRun part = scene.Render(true, depth, 1, request);
    ASSERT_TRUE(whole.Ok() && part.Ok());
    ASSERT_EQ(part.Image().width, 320);
    ASSERT_EQ(part.Image().height, 180);
    EXPECT_TRUE(IsCropOf(part.Image(), whole.Image(), request.left, request.top, 2.0f / 255.0f));
  }
}

TEST_F(SolvedRenderTest, APartialRequestOfSolvedPointsIsACropOfTheWholeFrame) {
  scene.SetParam(kRenderTrackPointsParam, 1);
  scene.SetParam(kShowTrackPointsParam, kShow3DSolved);
  ExpectPartialRenderIsACrop(scene);
}

TEST_F(ExperimentalRenderTest, APartialRequestOfSurfelsIsACropOfTheWholeFrame) { ExpectPartialRenderIsACrop(scene); }

// --- A track that names no cell of the track table gives no surfel.

struct TrackCase {
  const char* name;
  std::uint64_t column;  // kept when kKeep
  std::int32_t first, end;  // kept when first == end
};
// One below the largest 64-bit value, because ColumnMinusOne uses the largest itself as a real
// test input.
constexpr std::uint64_t kKeep = ~std::uint64_t{0} - 1;

class SurfelTrackIndex : public ExperimentalRenderTest, public ::testing::WithParamInterface<TrackCase> {};

// Bad tracks must cost just their own surfels, so the world count has to drop but not reach zero.
// The baseline needs more than ten worlds for that drop to mean something.
TEST_P(SurfelTrackIndex, OutsideTheTableIsNoSurfelAndNoRead) {
  const TrackCase& c = GetParam();
  const RenderRun before = scene.Render(true, 8);
  ASSERT_TRUE(before.Ok());
  ASSERT_GT(before.result.new_worlds.size(), 10u);
  VistrelState& state = scene.Shot().State();
  // Works on a copy and hands it over whole with SetScenePoints, leaving the list the state held
  // until then unchanged.
  auto points = boost::make_shared<ScenePointVector>(*state.GetScenePoints());
  // Every other point goes wrong; the rest keep their surfels.
  for (std::size_t i = 0; i < points->size(); i += 2) {
    ScenePoint& p = (*points)[i];
    if (c.column != kKeep) p.trackColumn = c.column;
    // An equal pair such as 0, 0 means keep, so a column case leaves the rows alone and a row case
    // leaves the column alone.
    if (c.first != c.end) p.firstFrame = c.first, p.endFrame = c.end;
  }
  state.SetScenePoints(points);
  const RenderRun after = scene.Render(true, 8);
  ASSERT_TRUE(after.Ok()) << after.result.error;
  EXPECT_LT(after.result.new_worlds.size(), before.result.new_worlds.size());
  EXPECT_GT(after.result.new_worlds.size(), 0u);
}

// ColumnMinusOne turns negative if narrowed to a signed number, while RowsAtIntMax sits where
// adding a little to a 32-bit row overflows; a bounds check must hold for both and for rows below
// zero.
INSTANTIATE_TEST_SUITE_P(
    Tracks, SurfelTrackIndex,
    ::testing::Values(TrackCase{"ColumnMinusOne", ~std::uint64_t{0}, 0, 0},
                      TrackCase{"ColumnOfPointsPerFrame", 80, 0, 0},
                      TrackCase{"ColumnIntMax", 0x7FFFFFFF, 0, 0},
                      TrackCase{"RowsPastTheEnd", kKeep, 1000, 1010},
                      TrackCase{"RowsAtIntMax", kKeep, 0x7FFFFFFE, 0x7FFFFFFF},
                      TrackCase{"NegativeRows", kKeep, -20, -10}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- A 1 x 1 layer has no state.

TEST(OneByOneLayer, IsAskedForUnderIdZeroAsRequestedAndShowsClickAnalyzeUnlessHidden) {
  RenderScene scene({.supplier = lumora::host::SupplierMode::kRecording});
  scene.Unsolved(1, 1, 3);
  ASSERT_EQ(scene.State(), nullptr);
  scene.GoToFrame(2);
  const LF_Rect request{-5, -5, 7, 9};
  RenderRun run = scene.Render(true, 8, 1, request);
  ASSERT_TRUE(run.Ok()) << run.result.error;
  ASSERT_EQ(run.first.requests.size(), 1u);
  EXPECT_EQ(run.first.requests[0].checkout_id, 0);
  // Here the request is passed on as it came, from -5 up to 7 and 9, although the layer is one
  // pixel; the larger layers above have theirs clamped.
  EXPECT_TRUE(SameRect(run.first.requests[0].rect, request));
  EXPECT_EQ(run.Count("checkout_layer_pixels 0"), 1u);
  bool said = false;
  for (const auto& op : scene.libraries->Recording()->Ops())
    said = said || (op.kind == teskui::pennix::RecordedKind::kDrawText && op.text == u"Click Analyze to begin.");
  EXPECT_TRUE(said);
  EXPECT_EQ(run.Count("callback transfer"), 2u);  // band and text over the input
  scene.SetParam(kHideWarningBannerParam, 1);
  run = scene.Render(true, 8, 1, request);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.Count("callback transfer"), 0u);
  EXPECT_TRUE(SameImage(run.Image(), scene.Footage(8)));
}

// --- Failures give the input back.

struct FailureCase {
  const char* name;
  const char* call;  // empty: the mask library
  int nth;
  LF_Err code;
  // Equal to code except where a suite is refused, which comes back as 13.
  LF_Err expected;
  bool surfels;  // on the surfel path, else with 2D points under a banner
};

class RenderFailure : public ExperimentalRenderTest, public ::testing::WithParamInterface<FailureCase> {};

// The first phase succeeds and the failure strikes in the drawing phase. The live object count
// must return to its earlier value, which shows that tracked objects are freed on the error path
// too.
TEST_P(RenderFailure, EndsWithTheHostsCodeAndEverythingBack) {
  const FailureCase& c = GetParam();
  if (!c.surfels) {
    scene.SetParam(kRenderAsSurfelsParam, 0);
    scene.SetParam(kRenderTrackPointsParam, 1);
    scene.SetParam(kShowTrackPointsParam, kShow2DSource);
    scene.DropCameraOfRow(12);  // status 13: points and a banner
  }
  const std::size_t shapes = Kibo_MemTrackedObject::LiveObjectCount();
  if (*c.call == '\0') {
    rask::testing::FailNthMask(c.nth, c.code);
  } else {
    scene.host.Injector().Fail(c.call, c.nth, c.code);
  }
  const RenderRun run = scene.Render(true, 16);
  // The mask failure is set in the library and not in the scene, so it is cleared before the
  // checks and cannot reach a later test.
  rask::testing::ClearMaskFailure();
  EXPECT_TRUE(run.first.Ok());
  EXPECT_EQ(run.result.error, c.expected);
  // The streamed front() is evaluated only when the check fails, so it is not called on an empty
  // list.
  EXPECT_TRUE(run.result.unbalanced.empty()) << run.result.unbalanced.front();
  EXPECT_TRUE(run.flags.empty()) << run.flags.front();
  EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), shapes);
  // A refused suite also has to leave a message and an output flag for the host.
  if (c.expected == 13) {
    EXPECT_EQ(run.result.message, "Not able to acquire QXFX Suite.");
    EXPECT_TRUE(run.result.out_flags & 0x100);
  }
  // Nothing is left behind for the next frame.
  scene.host.Injector().Clear();
  EXPECT_TRUE(scene.Render(true, 16).Ok());
}

INSTANTIATE_TEST_SUITE_P(
    Calls, RenderFailure,
    ::testing::Values(FailureCase{"OutputCheckout", "checkout_output", 1, 7, 7, false},
                      FailureCase{"InputCopy", "callback copy", 1, 7, 7, false},
                      FailureCase{"PointsTransfer", "callback transfer", 1, 9, 9, false},
                      FailureCase{"BannerWorldSuite", "acquire LF World Suite 2", 3, 7, 13, false},
                      FailureCase{"ThirdSourceFrame", "checkout_layer_pixels", 3, 7, 7, true},
                      FailureCase{"SpriteWorld", "LF World Suite 2 fn0", 2, 7, 7, true},
                      FailureCase{"Mask", "", 2, 7303, 7303, true},
                      FailureCase{"SpriteTransfer", "callback transfer", 2, 9, 9, true}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The call succeeds but yields no world. By then the input is already out, hence the one check-in,
// while zero fills, copies and transfers show that drawing had not begun.
TEST_F(SolvedRenderTest, AnOutputCheckoutWithoutAWorldIsABadParameterBeforeAnythingIsDrawn) {
  scene.SetParam(kRenderTrackPointsParam, 1);
  scene.host.Injector().AnswerNone("checkout_output", 1);
  const RenderRun run = scene.Render(true, 8);
  EXPECT_EQ(run.result.error, LF_Err_BAD_PARAMETER);
  EXPECT_EQ(run.Count("callback fill"), 0u);
  EXPECT_EQ(run.Count("callback copy"), 0u);
  EXPECT_EQ(run.Count("callback transfer"), 0u);
  EXPECT_EQ(run.Count("checkin_layer_pixels"), 1u);
  EXPECT_TRUE(run.result.unbalanced.empty());
}

// A missing input is no error, unlike a missing output: there is one fill and the pixel looked at
// stays transparent. With no image received there is none to check in.
TEST_F(SolvedRenderTest, AnInputCheckoutWithoutAnImageLeavesTheContentCleared) {
  scene.host.Injector().AnswerNone("checkout_layer_pixels", 1);
  const RenderRun run = scene.Render(true, 8);
  ASSERT_TRUE(run.Ok());
  EXPECT_EQ(run.Count("callback fill"), 1u);
  EXPECT_EQ(run.Count("checkin_layer_pixels"), 0u);
  EXPECT_EQ(run.Image().At(100, 100).alpha, 0.0f);
}

// --- The settings re-check.

TEST_F(SolvedRenderTest, ASettingChangedSinceTheSolveIsNoticedOnlyWhereTheFrameIsAnalysed) {
  VistrelState& state = scene.Shot().State();
  ASSERT_FALSE(state.IsSolvePending());
  scene.SetParam(kRenderTrackPointsParam, 1);  // the frame counts as not analysed
  // Another shot type, set behind the effect's back (a changed-parameter
  // command would notice it itself), as a project saved elsewhere could carry.
  auto& params = scene.Instance().effect->params;
  LF_ParamDef& shot_type = params[kShotTypeParam].def;
  // A 1 becomes 2 and anything else becomes 1, so the value differs from the solved one whichever
  // it was.
  shot_type.u.popup.value = shot_type.u.popup.value == 1 ? 2 : 1;
  ASSERT_TRUE(scene.Render(true, 8).Ok());
  ASSERT_TRUE(scene.Render(false, 8).Ok());
  EXPECT_FALSE(state.IsSolvePending());
  // Set directly like the shot type, because a changed-parameter command could notice the new shot
  // type before the render does.
  params[kRenderTrackPointsParam].def.u.checkbox.value = 0;
  ASSERT_TRUE(scene.Render(false, 8).Ok());
  EXPECT_TRUE(state.IsSolvePending());
  // Reset so that the smart render has to notice the change on its own and does not pass on the
  // plain render's finding.
  state.SetSolvePending(false);
  ASSERT_TRUE(scene.Render(true, 8).Ok());
  EXPECT_TRUE(state.IsSolvePending());
}

TEST_F(SolvedRenderTest, ThePreRenderMakesAMissingState) {
  const auto records = scene.Effect(LF_Command_SMART_PRE_RENDER);
  // Takes the state away after the scene was solved; the null check that follows makes sure a
  // later state comes from the render.
  records->effect->DeleteAnalysisState(scene.Instance().sequence_data);
  ASSERT_EQ(scene.State(), nullptr);
  const RenderRun run = scene.Render(true, 8);
  ASSERT_TRUE(run.Ok());
  EXPECT_NE(scene.State(), nullptr);
}

}  // namespace
}  // namespace vistrel::testing
