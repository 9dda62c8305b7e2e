// What the overlay puts into rendered frames and asks of the host while
// pre-rendering: the layer requests, the track points and the banner.
#include <gtest/gtest.h>

#include <algorithm>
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

// An effect over caller records, for helpers that take the effect only to
// reach them.
class OverlayEffectForRecords {
 public:
  // Passes out_ by address, so this object has to outlive the effect it makes. The parameters,
  // output world and extra are null, which suits helpers that reach for nothing but the caller's
  // records.
  std::unique_ptr<OverlayTestEffect> Make(LF_InData* in) {
    return std::make_unique<OverlayTestEffect>(23, in, &out_, nullptr, nullptr, nullptr);
  }

 private:
  LF_OutData out_{};
};

// Compares edge by edge, so two empty rectangles in different places count as different: {640, 0,
// 640, 100} is not {0, 0, 0, 100}.
bool SameRect(const LF_Rect& a, const LF_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// A rectangle going in and what must come out on a layer of 1920 x 1080.
struct ClampCase {
  LF_Rect rect;
  LF_Rect clamped;
};

class OutputClampTest : public ::testing::TestWithParam<ClampCase> {};

// Left and right are held to 0..1920, top and bottom to 0..1080, and a right or bottom edge that
// would lie before its opposite is moved onto it. {100, 900, 50, 2000} gives right 100 instead of
// 50 and bottom 1080, an empty rectangle but not an inverted one.
TEST_P(OutputClampTest, EdgesStayOnTheLayerAndNeverInvert) {
  const LF_Rect got = qel::effect::ClampRectToLayer(GetParam().rect, 1920, 1080);
  EXPECT_TRUE(SameRect(got, GetParam().clamped))
      << got.left << " " << got.top << " " << got.right << " " << got.bottom;
}

// One case each for a rectangle larger than the layer, one wholly to its right, one wholly to its
// left, one inverted and one inside that must pass unchanged.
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
  // These tests compare pixels, so the drawing goes to a raster supplier instead of the fixture's
  // recording one.
  OutputDrawingTest() { UseSupplier(teskui::pennix::CreateRasterSupplier()); }

  boost::shared_ptr<World8> NewWorld(int32_t w, int32_t h) { return World8::Create(&in, &out, w, h, true); }

  // Draws in whole-frame coordinates and knows nothing of an output origin, so any shift has to
  // come from the helper that calls it. Red covers x 50..70 and y 60..70. Half-transparent blue
  // covers 5..35 both ways, so a crop starting at (10, 20) cuts through it.
  static void DrawSquares(px::Pennix* drawer) {
    const px::BrushP red(drawer->GetSupplier()->CreateBrush({1, 0, 0, 1}));
    const px::BrushP blue(drawer->GetSupplier()->CreateBrush({0, 0, 1, 0.5f}));
    // The pairs hold the addresses of the brush pointers, which is why the fill below dereferences
    // twice.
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

// Draws the same squares through both paths into two worlds of equal size and expects identical
// bytes.
TEST_F(OutputDrawingTest, AtOriginZeroTheOriginHelperDrawsWhatDrawWithPennixDraws) {
  auto effect_object = Make(24);
  const auto plain = NewWorld(120, 90);
  const auto moved = NewWorld(120, 90);
  World8::DrawWithPennix(*effect_object, &DrawSquares, plain->World());
  qel::effect::DrawWithPennixAtOutputOrigin<LF_Pixel8>(*effect_object, &DrawSquares, moved->World());
  const RgbaImage a = ImageFromWorld(plain->World()), b = ImageFromWorld(moved->World());
  EXPECT_EQ(a.rgba, b.rgba);
  // (55, 65) lies inside the red square. Without this check two blank images would also compare
  // equal.
  EXPECT_EQ(a.At(55, 65)[0], 255);  // something was drawn
}

TEST_F(OutputDrawingTest, AnOutputAtAnOriginShowsTheMatchingCropOfTheWholeFrame) {
  auto effect_object = Make(24);
  const auto whole = NewWorld(120, 90);
  qel::effect::DrawWithPennixAtOutputOrigin<LF_Pixel8>(*effect_object, &DrawSquares, whole->World());
  const auto part = NewWorld(80, 50);
  // The origin has to be in the world's record before the drawing call, which is given no other
  // offset. Pixel (0, 0) of this part then stands for (10, 20) of the frame, and its last pixel
  // (79, 49) for (89, 69), still inside 120 x 90.
  part->World().origin_x = 10;
  part->World().origin_y = 20;
  qel::effect::DrawWithPennixAtOutputOrigin<LF_Pixel8>(*effect_object, &DrawSquares, part->World());
  const RgbaImage full = ImageFromWorld(whole->World()), crop = ImageFromWorld(part->World());
  for (int32_t y = 0; y < 50; ++y) {
    for (int32_t x = 0; x < 80; ++x) {
      // Compares the four channel bytes of a pixel at once and stops at the first mismatch, since
      // a wrong shift would otherwise report up to 4000 failures.
      ASSERT_EQ(std::memcmp(crop.At(x, y), full.At(x + 10, y + 20), 4), 0) << x << ", " << y;
    }
  }
}

// --- Layer requests.

TEST(OutputCheckoutTime, ShiftedAMillisecondWithoutWrapping) {
  using fx::CheckoutTime;
  // Scale 30 is too coarse for so small a shift, so time, step and scale are all multiplied by
  // 1000, which keeps the same instant, and one of the finer units is added: 90 * 1000 + 1.
  EXPECT_EQ(fx::ShiftCheckoutTime({90, 1, 30}), (CheckoutTime{90001, 1000, 30000}));
  // At scale 24000 a millisecond is 24 whole units, so nothing is rescaled and the time becomes
  // 1000 + 24.
  EXPECT_EQ(fx::ShiftCheckoutTime({1000, 1001, 24000}), (CheckoutTime{1024, 1001, 24000}));
  // An hour at scale 600 is 2,160,000 units: times 1000 would pass 2^31, so
  // the largest factor that fits, 994, is taken.
  EXPECT_EQ(fx::ShiftCheckoutTime({2160000, 20, 600}), (CheckoutTime{2160000 * 994 + 1, 20 * 994, 600 * 994}));
  // No factor above one fits a time this large, so it comes back unshifted.
  EXPECT_EQ(fx::ShiftCheckoutTime({INT32_MAX - 1, 1, 30}), (CheckoutTime{INT32_MAX - 1, 1, 30}));
  // The scale is fine enough here, but 24 more units would pass INT32_MAX, so the time is again
  // left alone.
  EXPECT_EQ(fx::ShiftCheckoutTime({INT32_MAX, 1, 24000}), (CheckoutTime{INT32_MAX, 1, 24000}));
}

// A pre-render record whose layer check-out writes down what it was asked.
class OutputCheckoutTest : public ::testing::Test {
 protected:
  // The request is copied, not pointed to, so it can still be read after the check-out call has
  // returned.
  struct Asked {
    std::int32_t index, id;
    LF_RenderRequest request;
    fx::CheckoutTime time;
  };
  // The check-out callback is a plain function with no pointer to the fixture, so its log has to
  // be static. The constructor clears it, or calls from an earlier test would be counted.
  static std::vector<Asked>& Calls() {
    static std::vector<Asked> calls;
    return calls;
  }
  // Answers with two different rectangles, so a test can tell whether the result and the maximum
  // result were mixed up on the way back.
  static LF_Err Checkout(LF_EffectRef, int32_t index, int32_t id, const LF_RenderRequest* request, int32_t time,
                         int32_t step, uint32_t scale, LF_CheckoutResult* result) {
    Calls().push_back({index, id, *request, {time, step, scale}});
    result->result_rect = {1, 2, 3, 4};
    result->max_result_rect = {5, 6, 7, 8};
    result->solid = 1;
    return Calls().size() == 99 ? 7 : 0;
  }

  // Field 2 and channel mask 0x3 differ from what a layer request must carry, and the 77 marks a
  // member that must be carried over. That lets the tests tell overwritten members from copied
  // ones. The rectangle overhangs the layer on each side to give the clamp work.
  OutputCheckoutTest() {
    Calls().clear();
    in.width = 1920;
    in.height = 1080;
    in.downsample_x = {1, 1};
    in.downsample_y = {1, 1};
    input.output_request.rect = {-10, -10, 5000, 5000};
    input.output_request.field = 2;
    input.output_request.channel_mask = 0x3;
    input.output_request.reserved[1] = 77;
    callbacks.checkout_layer = &Checkout;
    extra = {&input, &output, &callbacks};
  }

  LF_InData in{};
  LF_PreRenderInput input{};
  LF_PreRenderOutput output{};
  LF_PreRenderCallbacks callbacks{};
  LF_PreRenderExtra extra{};
};

TEST_F(OutputCheckoutTest, AClippedRequestStaysOnTheDownsampledLayer) {
  // The helper takes the id before the time and the index after it, while the callback gets the
  // index first. Hence 4 is expected as the id and 2 as the index.
  fx::CheckoutLayerAtTime(&in, &extra, 4, 90, 1, 30, 2, true);
  ASSERT_EQ(Calls().size(), 1u);
  const Asked& a = Calls()[0];
  EXPECT_EQ(a.index, 2);
  EXPECT_EQ(a.id, 4);
  EXPECT_TRUE(SameRect(a.request.rect, {0, 0, 1920, 1080}));
  EXPECT_EQ(a.request.field, 0);
  EXPECT_EQ(a.request.channel_mask, 0xF);
  EXPECT_EQ(a.request.preserve_rgb_of_zero_alpha, 1);
  EXPECT_EQ(a.request.reserved[1], 77);  // the rest of the host's request
  EXPECT_EQ(a.time, (fx::CheckoutTime{90001, 1000, 30000}));

  // A width that three does not divide shows the rounding: 1919 / 3 is 639.67 and counts as 640,
  // so the partly covered last column is kept. 1080 / 3 is exactly 360.
  in.width = 1919;
  in.downsample_x = {1, 3};
  in.downsample_y = {1, 3};
  EXPECT_EQ(fx::GetDownsampledLayerSize(&in), (std::pair<std::int32_t, std::int32_t>{640, 360}));
  // This lies wholly to the right of the 640 wide layer, so both its side edges clamp to 640 and
  // the request is empty.
  input.output_request.rect = {2000, 0, 2100, 100};
  fx::CheckoutLayerAtTime(&in, &extra, 4, 0, 1, 30, 2, true);
  EXPECT_TRUE(SameRect(Calls()[1].request.rect, {640, 0, 640, 100}));
  // Without clipping the host's rectangle is ignored and the whole downsampled layer is asked for.
  fx::CheckoutLayerAtTime(&in, &extra, 4, 0, 1, 30, 2, false);
  EXPECT_TRUE(SameRect(Calls()[2].request.rect, {0, 0, 640, 360}));
}

TEST_F(OutputCheckoutTest, AFrameIsAskedForAtFrameTimesDurationAndNeverWraps) {
  // Frame 30 at 1001 units a frame is 30030, and the millisecond shift adds 24 at scale 24000. The
  // rectangle is passed on as given.
  fx::CheckoutLayerAtFrame(&in, &extra, 1001, 24000, {5, 6, 7, 8}, 30, 3, 1);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_TRUE(SameRect(Calls()[0].request.rect, {5, 6, 7, 8}));
  EXPECT_EQ(Calls()[0].time, (fx::CheckoutTime{30030 + 24, 1001, 24000}));
  // 3,000,000 * 1001 is about 3.0 billion, past the 2,147,483,647 a 32-bit time can hold.
  EXPECT_THROW(fx::CheckoutLayerAtFrame(&in, &extra, 1001, 24000, {0, 0, 1, 1}, 3000000, 3, 1), std::overflow_error);
  // 2^40 * 2^30 is 2^70, which does not fit 64 bits either, so the overflow has to be noticed
  // without relying on a wrapped product.
  EXPECT_THROW(fx::CheckoutLayerAtFrame(&in, &extra, 1LL << 40, 24000, {0, 0, 1, 1}, 1LL << 30, 3, 1),
               std::overflow_error);
  EXPECT_EQ(Calls().size(), 1u);  // nothing asked for a time that does not fit
}

TEST_F(OutputCheckoutTest, TheInputForPreRenderAnswersWithTheHostsRectangles) {
  OverlayEffectForRecords effect_records;
  in.current_time = 12;
  in.time_step = 1;
  in.time_scale = 25;
  // The effect is a temporary that ends with this statement, so the results are read from the
  // records below and not from the effect.
  fx::CheckoutInputForPreRender(*effect_records.Make(&in), &extra);
  ASSERT_EQ(Calls().size(), 1u);
  EXPECT_EQ(Calls()[0].index, 0);
  EXPECT_EQ(Calls()[0].id, 0);
  EXPECT_TRUE(SameRect(Calls()[0].request.rect, {-10, -10, 5000, 5000}));  // the host's own request
  // The effect's own input is asked for at the exact current time, without the shift that the
  // layer requests get.
  EXPECT_EQ(Calls()[0].time, (fx::CheckoutTime{12, 1, 25}));
  // The callback's answer has to reach the host's pre-render output, each rectangle in its own
  // member.
  EXPECT_TRUE(SameRect(output.result_rect, {1, 2, 3, 4}));
  EXPECT_TRUE(SameRect(output.max_result_rect, {5, 6, 7, 8}));
  EXPECT_EQ(output.solid, 1);
}

// --- Track points and the banner in rendered frames.

class OutputOverlayTest : public OverlayEffectTest {
 protected:
  OutputOverlayTest() {
    // One track through frames 0..9 at (100, 50) at frame 0.
    TrackTableBuilder table(0, 10, 3);
    // The tests count on this start: the half resolution marker is expected at (50, 25), and one
    // test looks at pixel (100, 50).
    table.Line(1, 0, 10, {100, 50}, {3, 0});
    table.Line(2, 0, 10, {400, 300}, {0, 2});
    // Also sets the current time to frame 0, so a test begins on an analyzed frame unless it moves
    // the time itself.
    Install(table, 0);
  }
  void Downsample(std::uint32_t factor) {
    in.downsample_x = {1, factor};
    in.downsample_y = {1, factor};
  }
  void Raster() { UseSupplier(teskui::pennix::CreateRasterSupplier()); }
  // Puts the fixture's recording supplier in use, the one whose log Ops() reads.
  void Recorded() { UseSupplier(supplier); }
  // Fills the world with a pattern that depends on position, so a shifted or overwritten pixel
  // shows. The casts wrap at 256: column 300 holds 44.
  boost::shared_ptr<World8> Filled(int32_t w, int32_t h) {
    auto world = World8::Create(&in, &out, w, h, true);
    for (int32_t y = 0; y < h; ++y) {
      for (int32_t x = 0; x < w; ++x) world->Row(y)[x] = {255, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 90};
    }
    return world;
  }
};

TEST_F(OutputOverlayTest, AtHalfResolutionAPointLandsAtHalfItsPositionAtHalfSize) {
  Recorded();
  Downsample(2);
  auto effect_object = Make(24);
  auto world = World8::Create(&in, &out, 960, 540, true);
  fx::RenderTrackPoints<LF_Pixel8>(*effect_object, world->World());
  const auto transforms = Ops(px::RecordedKind::kTransform);
  ASSERT_EQ(transforms.size(), 3u);  // the origin, then one marker each
  // The marker is scaled about its own centre, so halving its size does not move it away from (50,
  // 25).
  EXPECT_EQ(transforms[1].transform, px::Affine::ScalingAbout(0.5, 0.5, {50, 25}));
  const auto strokes = Ops(px::RecordedKind::kStroke);
  // Two strokes for each of the two markers.
  ASSERT_EQ(strokes.size(), 4u);
  EXPECT_EQ(strokes[0].geometry[0].pt[0], (px::Point{50 - 1.75f, 25 - 1.75f}));
  EXPECT_EQ(strokes[0].color.alpha, 0.65f);  // neither selected nor hovered
}

TEST_F(OutputOverlayTest, AFrameOutsideTheAnalysisLeavesTheOutputAsItWas) {
  Raster();
  // The table covers frames 0 to 9 and a frame is one host unit, so 40 lies past its end.
  in.current_time = 40;
  auto effect_object = Make(24);
  auto world = Filled(200, 120);
  const RgbaImage before = ImageFromWorld(world->World());
  fx::RenderTrackPoints<LF_Pixel8>(*effect_object, world->World());
  EXPECT_EQ(ImageFromWorld(world->World()).rgba, before.rgba);
  // The same world at an analyzed frame must change, which shows that the first comparison did not
  // pass merely because nothing is ever drawn.
  in.current_time = 0;
  fx::RenderTrackPoints<LF_Pixel8>(*Make(24), world->World());
  EXPECT_NE(ImageFromWorld(world->World()).rgba, before.rgba);
}

// The host's transfers, written down and passed on.
class TransferLog {
 public:
  struct Transfer {
    LF_Rect source;
    std::int32_t width, height, x, y;
  };
  // Copies the host's callback table and replaces one entry, so other calls still reach the host
  // directly. The old pointer and the copy are taken before the record is redirected.
  explicit TransferLog(LF_InData& in) : in_(in), saved_(in.utils), utils_(*in.utils) {
    utils_.transfer_rect = &Record;
    in_.utils = &utils_;
    Current() = this;
  }
  // The host's table has to go back before the copy dies with this object, or the record would
  // point at freed storage.
  ~TransferLog() {
    in_.utils = saved_;
    Current() = nullptr;
  }
  const std::vector<Transfer>& Transfers() const { return transfers_; }

 private:
  // The callback has no argument that could carry the log, so it finds it here. This allows one
  // live log at a time.
  static TransferLog*& Current() {
    static TransferLog* current = nullptr;
    return current;
  }
  static LF_Err Record(LF_EffectRef ref, int32_t quality, int32_t flags, int32_t field, const LF_Rect* rect,
                       const LF_World* source, int32_t mode, const void* mask, int32_t x, int32_t y,
                       LF_World* destination) {
    Current()->transfers_.push_back({*rect, source->width, source->height, x, y});
    // Goes through the saved table, because the record's own entry now leads back to this function
    // and would recurse without end.
    return Current()->saved_->transfer_rect(ref, quality, flags, field, rect, source, mode, mask, x, y, destination);
  }

  LF_InData& in_;
  const LF_UtilityCallbacks* saved_;
  // The input record points at this member while the log lives, so a log must stay where it was
  // built.
  LF_UtilityCallbacks utils_;
  std::vector<Transfer> transfers_;
};

// A layer's size and downsample factor, then the band and text placement expected in downsampled
// pixels.
struct BannerCase {
  std::int32_t width, height;
  std::uint32_t downsample;
  std::int32_t band_width, band_height, band_y, text_width, text_height, text_x, text_y;
};

class OutputBannerLayoutTest : public OutputOverlayTest, public ::testing::WithParamInterface<BannerCase> {};

TEST_P(OutputBannerLayoutTest, TheBandSpansTheLayerAboveItsCentreWithTheTextInTheMiddle) {
  const BannerCase& c = GetParam();
  Recorded();
  // An image cached by an earlier case could otherwise be used in place of one made for this layer
  // size.
  TestAnalysisEffect::ResetBannerImageCache();
  in.width = c.width;
  in.height = c.height;
  Downsample(c.downsample);
  // Rounds up, as the downsampled layer size does, so a partial last pixel still gets its column
  // or row.
  auto world = World8::Create(&in, &out, (c.width + c.downsample - 1) / c.downsample,
                              (c.height + c.downsample - 1) / c.downsample, true);
  const TransferLog log(in);
  fx::DrawWarningBanner<LF_Pixel8>(*Make(24), {4, {}}, 0, 0, world->World());
  // The band goes first and the text over it. In the other order the band would cover the text.
  ASSERT_EQ(log.Transfers().size(), 2u);
  const auto& band = log.Transfers()[0];
  const auto& text = log.Transfers()[1];
  // The band starts at x 0 and takes the full width. In the first case it runs from 456 to 576, so
  // its middle, 516, is 24 above the layer's centre at 540.
  EXPECT_EQ((std::vector<int>{band.width, band.height, band.x, band.y}),
            (std::vector<int>{c.band_width, c.band_height, 0, c.band_y}));
  EXPECT_TRUE(SameRect(band.source, {0, 0, c.band_width, c.band_height}));
  // The text is centred in the band with halves rounded down: (1920 - 906) / 2 is 507 and 456 +
  // (120 - 60) / 2 is 486. At half resolution (960 - 453) / 2 is 253.5 and gives 253.
  EXPECT_EQ((std::vector<int>{text.width, text.height, text.x, text.y}),
            (std::vector<int>{c.text_width, c.text_height, c.text_x, c.text_y}));
}

// The text image of "Analyzing in background (step 1 of 2)" is 906 x 60
// (DejaVu Sans at 48: 902 wide, 55.9 from ascent to descent, 2 all round).
INSTANTIATE_TEST_SUITE_P(Layers, OutputBannerLayoutTest,
                         ::testing::Values(BannerCase{1920, 1080, 1, 1920, 120, 456, 906, 60, 507, 486},
                                           BannerCase{1920, 1080, 2, 960, 60, 228, 453, 30, 253, 243},
                                           BannerCase{720, 480, 1, 720, 72, 189, 544, 36, 88, 207}));

TEST_F(OutputOverlayTest, HidingTheBannerSparesOnlyErrors) {
  Recorded();
  Overlay().banner_hidden = true;
  auto world = World8::Create(&in, &out, 1920, 1080, true);
  const TransferLog log(in);
  // With the banner hidden, none of these codes may cause a single transfer.
  for (const std::int32_t code : {1, 2, 3, 4, 5, 6, 7, 12}) {
    fx::DrawWarningBanner<LF_Pixel8>(*Make(24), {code, {}}, 0, 0, world->World());
  }
  EXPECT_TRUE(log.Transfers().empty());
  for (const std::int32_t code : {9, 10, 11}) {
    fx::DrawWarningBanner<LF_Pixel8>(*Make(24), {code, {}}, 0, 0, world->World());
  }
  // Three codes still show, each with one transfer for the band and one for the text.
  EXPECT_EQ(log.Transfers().size(), 6u);
}

TEST_F(OutputOverlayTest, EachStatusTextIsItsOwnCacheEntryAndStatusSevenIsDimmed) {
  Recorded();
  TestAnalysisEffect::ResetBannerImageCache();
  auto world = World8::Create(&in, &out, 1920, 1080, true);
  auto effect_object = Make(24);
  fx::DrawWarningBanner<LF_Pixel8>(*effect_object, {11, u"Layer one has no source."}, 0, 0, world->World());
  fx::DrawWarningBanner<LF_Pixel8>(*effect_object, {11, u"Layer two is a still."}, 0, 0, world->World());
  // Repeats the first text, which must find its existing entry. Since the code is 11 in each of
  // the three calls, two entries mean that the text is part of the key.
  fx::DrawWarningBanner<LF_Pixel8>(*effect_object, {11, u"Layer one has no source."}, 0, 0, world->World());
  EXPECT_EQ(effect_object->GetBannerImageCache()->size(), 2u);
  // Drops the texts recorded so far, so that the one found below belongs to status 7.
  recording->Clear();
  fx::DrawWarningBanner<LF_Pixel8>(*effect_object, {7, {}}, 0, 0, world->World());
  const auto texts = Ops(px::RecordedKind::kDrawText);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_FLOAT_EQ(texts[0].color.alpha, 0.4f);
}

// A full frame and a part of it with its origin at (10, 20) show the same
// pixels where they overlap: points and banner alike.
TEST_F(OutputOverlayTest, AnOutputOriginShiftsPointsAndBannerAlike) {
  Raster();
  in.width = 640;
  in.height = 360;
  // The points go first and the banner over them. The point renderer is given just the world and
  // its origin, while the banner takes the origin as separate arguments.
  const auto render = [this](LF_World& world) {
    fx::RenderTrackPoints<LF_Pixel8>(*Make(24), world);
    fx::DrawWarningBanner<LF_Pixel8>(*Make(24), {4, {}}, world.origin_x, world.origin_y, world);
  };
  auto whole = Filled(640, 360);
  render(whole->World());
  auto part = Filled(300, 200);
  // Has to be set before rendering. The part then covers x 10..310 and y 20..220 of the frame,
  // which takes in the track at (100, 50) but not the one at (400, 300).
  part->World().origin_x = 10;
  part->World().origin_y = 20;
  // The pattern under the part is the whole frame's, shifted.
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 300; ++x) part->Row(y)[x] = {255, static_cast<std::uint8_t>(x + 10), static_cast<std::uint8_t>(y + 20), 90};
  }
  // Created after the whole frame is rendered, so it holds the part's transfers alone.
  const TransferLog log(in);
  render(part->World());
  ASSERT_EQ(log.Transfers().size(), 3u);  // the points, then the band and the text
  // The band begins at the frame's left edge, ten pixels left of where this part starts.
  EXPECT_EQ(log.Transfers()[1].x, -10);
  const RgbaImage full = ImageFromWorld(whole->World()), crop = ImageFromWorld(part->World());
  // Counts mismatches instead of asserting on each pixel, so a failure gives one number that shows
  // its extent.
  int differing = 0;
  for (int32_t y = 0; y < 200; ++y) {
    for (int32_t x = 0; x < 300; ++x) differing += std::memcmp(crop.At(x, y), full.At(x + 10, y + 20), 4) != 0;
  }
  EXPECT_EQ(differing, 0);
  EXPECT_NE(std::memcmp(full.At(100, 50), full.At(103, 60), 4), 0);  // a point is there to compare
}

TEST_F(OutputOverlayTest, DeepOutputsGetTheEightBitPicture) {
  Raster();
  in.width = 640;
  in.height = 360;
  auto eight = World8::Create(&in, &out, 640, 360, true);
  // The deeper worlds have the same size and go through the same two calls, so their images can be
  // compared byte by byte with the eight-bit one.
  auto sixteen = qel::effect::WorldX<LF_Pixel16>::Create(&in, &out, 640, 360, true);
  auto floats = qel::effect::WorldX<LF_PixelFloat>::Create(&in, &out, 640, 360, true);
  fx::RenderTrackPoints<LF_Pixel8>(*Make(24), eight->World());
  fx::DrawWarningBanner<LF_Pixel8>(*Make(24), {4, {}}, 0, 0, eight->World());
  fx::RenderTrackPoints<LF_Pixel16>(*Make(24), sixteen->World());
  fx::DrawWarningBanner<LF_Pixel16>(*Make(24), {4, {}}, 0, 0, sixteen->World());
  fx::RenderTrackPoints<LF_PixelFloat>(*Make(24), floats->World());
  fx::DrawWarningBanner<LF_PixelFloat>(*Make(24), {4, {}}, 0, 0, floats->World());
  const RgbaImage a = ImageFromWorld(eight->World());
  for (const RgbaImage& b : {ImageFromWorld(sixteen->World()), ImageFromWorld(floats->World())}) {
    int worst = 0;
    // The bytes are promoted to int before the subtraction, so a negative difference such as 3 - 5
    // keeps its sign for abs.
    for (std::size_t i = 0; i < a.rgba.size(); ++i) worst = std::max(worst, std::abs(a.rgba[i] - b.rgba[i]));
    // One level is allowed for rounding between the depths.
    EXPECT_LE(worst, 1);
  }
  // Guards against three blank pictures passing as equal.
  EXPECT_GT(std::count_if(a.rgba.begin(), a.rgba.end(), [](std::uint8_t v) { return v != 0; }), 1000);
}

}  // namespace
}  // namespace vistrel::testing
