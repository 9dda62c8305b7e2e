// Banner geometry, striped fills and text images.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "pennix/Suppliers.h"
#include "qel/effect/BannerLayout.h"
#include "qel/effect/Stripes.h"
#include "qel/effect/TextImage.h"
#include "tests/effect/host_fixture.h"

namespace vistrel::testing {
namespace {

using teskui::pennix::Color;
using teskui::pennix::PathVerb;
using teskui::pennix::RecordedKind;
using teskui::pennix::RecordedOp;
using teskui::pennix::Rect;

// `base` is the scale asked for and `scale` the one expected once the text, `text_width` wide, has
// to fit into `available`.
struct LayoutCase {
  float base;
  int32_t text_width, available;
  float scale;
};

class BannerLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(BannerLayoutTest, ScalesDownOnlyWhenTheBannerIsTooWide) {
  const LayoutCase c = GetParam();
  const qel::effect::BannerLayout layout = qel::effect::ComputeBannerLayout(c.base, c.text_width, c.available);
  // The font size stays at 48 whatever the scale; the height and text offset carry it. At scale
  // 0.5 the banner is 48 high and the offset is -12.
  EXPECT_FLOAT_EQ(layout.font_size, 48.0f);
  EXPECT_FLOAT_EQ(layout.scale, c.scale);
  EXPECT_FLOAT_EQ(layout.banner_height, 96.0f * c.scale);
  EXPECT_FLOAT_EQ(layout.text_offset, -24.0f * c.scale);
}

// The expected scales agree with a needed width that is the larger of 1200 and the text width plus
// 80. Text of 500 in 600 gives 600 / 1200 = 0.5, and text of 1500 in 1000 gives 1000 / 1580. With
// exactly 1200 available the base of 2 is kept, and no room at all gives 0.
INSTANTIATE_TEST_SUITE_P(Widths, BannerLayoutTest,
                         ::testing::Values(LayoutCase{1.0f, 500, 2000, 1.0f}, LayoutCase{1.0f, 500, 600, 0.5f},
                                           LayoutCase{1.0f, 1500, 1000, 1000.0f / 1580.0f},
                                           LayoutCase{2.0f, 500, 1200, 2.0f},  // exactly fits
                                           LayoutCase{1.0f, 0, 0, 0.0f}),
                         [](const auto& param_info) {
                           // Test names may hold only letters, digits and underscores, so the base
                           // is cast to an integer to lose its decimal point:
                           // "text500_in600_base1".
                           return "text" + std::to_string(param_info.param.text_width) + "_in" +
                                  std::to_string(param_info.param.available) + "_base" +
                                  std::to_string(static_cast<int>(param_info.param.base));
                         });

// For a height of 10 a stripe is 7.07 wide and the next begins 6.07 further on. Starting at
// -14.14, the nineteenth begins at -14.14 + 18 * 6.07 = 95.12, still inside the width of 100; a
// twentieth would begin at 101.19, outside it.
TEST(Stripes, TenHighGivesNineteenOverlappingStripes) {
  const qel::effect::StripePlan plan = qel::effect::PlanStripes(Rect{0, 0, 100, 10});
  ASSERT_FALSE(plan.empty);
  ASSERT_FALSE(plan.plain);
  ASSERT_EQ(plan.stripes.size(), 19u);
  const auto& first = plan.stripes[0];
  // Corners in the order bottom left, bottom right, top right, top left. The top edge lies 14.14
  // to the right of the bottom one, which gives the slant, and the first stripe starts that far
  // left of zero so that its top left corner is at 0.
  const float expected[4][2] = {{-14.14f, 10}, {-7.07f, 10}, {7.07f, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(first[i].x, expected[i][0], 1e-4) << i;
    EXPECT_NEAR(first[i].y, expected[i][1], 1e-4) << i;
  }
  EXPECT_NEAR(plan.stripes[1][0].x - first[0].x, 6.07f, 1e-4);  // width 7.07 less the unit overlap
  // The last stripe must begin before the right edge, and the one after it would begin at or past
  // that edge, so the band is covered with no stripe to spare. The small allowance is for float
  // rounding.
  EXPECT_LT(plan.stripes.back()[0].x, 100.0f);
  EXPECT_GE(plan.stripes.back()[0].x + 6.07f, 100.0f - 1e-3f);
}

// The rectangle's x of 50 does not move the first stripe, which starts at -14.14 as it does for x
// = 0. Only y follows the rectangle: its bottom is 20 + 10 = 30.
TEST(Stripes, StripesStartFromZeroNotFromTheRectangle) {
  const qel::effect::StripePlan plan = qel::effect::PlanStripes(Rect{50, 20, 10, 10});
  ASSERT_FALSE(plan.stripes.empty());
  EXPECT_NEAR(plan.stripes[0][0].x, -14.14f, 1e-4);
  EXPECT_FLOAT_EQ(plan.stripes[0][0].y, 30.0f);
}

// `empty` means that nothing is to be drawn, `plain` that one unstriped rectangle is. No case here
// sets both, and in neither state does the plan hold stripes.
struct DegenerateCase {
  const char* name;
  Rect rect;
  bool empty, plain;
};

class DegenerateStripesTest : public ::testing::TestWithParam<DegenerateCase> {};

// Narrow layers reach these: heights below 1 would step backwards forever
// and negative sizes would draw outside the band.
TEST_P(DegenerateStripesTest, EndWithoutDrawingStripes) {
  const DegenerateCase c = GetParam();
  const qel::effect::StripePlan plan = qel::effect::PlanStripes(c.rect);
  EXPECT_EQ(plan.empty, c.empty);
  EXPECT_EQ(plan.plain, c.plain);
  EXPECT_TRUE(plan.stripes.empty());
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
// A height above 0 but below 1 still paints a plain band. A zero or negative size, a NaN or an
// infinite height gives an empty plan, and a NaN in the position alone is enough for that too.
INSTANTIATE_TEST_SUITE_P(Sizes, DegenerateStripesTest,
                         ::testing::Values(DegenerateCase{"height_0_4", {0, 0, 100, 0.4f}, false, true},
                                           DegenerateCase{"height_0_99", {0, 0, 100, 0.99f}, false, true},
                                           DegenerateCase{"height_0", {0, 0, 100, 0.0f}, true, false},
                                           DegenerateCase{"width_negative", {0, 0, -5, 10}, true, false},
                                           DegenerateCase{"width_0", {0, 0, 0, 10}, true, false},
                                           DegenerateCase{"height_negative", {0, 0, 100, -3}, true, false},
                                           DegenerateCase{"width_nan", {0, 0, kNaN, 10}, true, false},
                                           DegenerateCase{"height_infinite", {0, 0, 100, kInf}, true, false},
                                           DegenerateCase{"x_nan", {kNaN, 0, 100, 10}, true, false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// Draws through a supplier that logs the operations, so the tests can check which calls were made,
// in what order and with which colours, without looking at pixels.
class StripeDrawingTest : public EffectHostTest {
 protected:
  StripeDrawingTest()
      : recording_(std::make_shared<teskui::pennix::RecordingLog>()),
        supplier_(teskui::pennix::CreateRecordingSupplier(recording_)),
        surface_(supplier_->CreateScratchSurface(200, 100)),
        pennix_(supplier_.get(), surface_.get()) {}

  std::vector<RecordedOp> OpsOf(RecordedKind kind) const {
    std::vector<RecordedOp> found;
    for (const RecordedOp& op : recording_->Ops()) {
      if (op.kind == kind) found.push_back(op);
    }
    return found;
  }
  // A stripe's outline opens with one move, so the number of moves in a fill is the number of
  // stripes in its path. The comparison adds 1 when true and 0 when false.
  static int Moves(const RecordedOp& op) {
    int n = 0;
    for (const auto& e : op.geometry) n += e.verb == PathVerb::kMove;
    return n;
  }

  // The order of these members matters. They are initialised as declared, and each needs an
  // earlier one: the supplier takes the log, the surface comes from the supplier, and pennix_ is
  // given plain pointers to both. Destruction runs in reverse, so pennix_ goes first.
  std::shared_ptr<teskui::pennix::RecordingLog> recording_;
  boost::intrusive_ptr<teskui::pennix::SupplierInterface> supplier_;
  boost::intrusive_ptr<teskui::pennix::SurfaceInterface> surface_;
  teskui::pennix::Pennix pennix_;
};

// The band of 100 by 10 has nineteen stripes. Those at even positions, 0 to 18, make ten in colour
// A, and the odd ones make nine in colour B. Each colour is filled once as a single path, not
// stripe by stripe.
TEST_F(StripeDrawingTest, AlternateStripesFillTwoPathsStartingWithColourA) {
  const Color a{0.8f, 0.2f, 0.0f, 0.8f}, b{0.1f, 0.1f, 0.9f, 0.8f};
  qel::effect::FillStripes(Rect{0, 0, 100, 10}, a, b, &pennix_);
  const auto policies = OpsOf(RecordedKind::kSetPolicies);
  ASSERT_EQ(policies.size(), 1u);
  EXPECT_EQ(policies[0].values[0], 2);
  EXPECT_EQ(policies[0].values[1], 0);
  const auto fills = OpsOf(RecordedKind::kFill);
  ASSERT_EQ(fills.size(), 2u);
  EXPECT_EQ(fills[0].color, a);
  EXPECT_EQ(fills[1].color, b);
  EXPECT_EQ(Moves(fills[0]), 10);
  EXPECT_EQ(Moves(fills[1]), 9);
  EXPECT_TRUE(OpsOf(RecordedKind::kPaintRect).empty());
}

TEST_F(StripeDrawingTest, EqualColoursAndLowBandsPaintOnePlainRectangle) {
  const Color a{0.5f, 0.5f, 0.5f, 1.0f};
  qel::effect::FillStripes(Rect{0, 0, 100, 10}, a, a, &pennix_);
  qel::effect::FillStripes(Rect{0, 0, 100, 0.4f}, a, Color{0, 0, 0, 1}, &pennix_);
  EXPECT_EQ(OpsOf(RecordedKind::kPaintRect).size(), 2u);
  EXPECT_TRUE(OpsOf(RecordedKind::kFill).empty());

  // The log is not cleared between calls, so a count still at 2 shows that the negative width
  // painted nothing.
  qel::effect::FillStripes(Rect{0, 0, -1, 10}, a, Color{0, 0, 0, 1}, &pennix_);
  EXPECT_EQ(OpsOf(RecordedKind::kPaintRect).size(), 2u);
}

class StripesInWorldTest : public EffectHostTest {};

TEST_F(StripesInWorldTest, TheFirstColoursAlphaIsWrittenIntoEveryPixel) {
  UseSupplier(teskui::pennix::CreateRasterSupplier(true));
  auto world = qel::effect::World8::Create(&in, &out, 40, 10, true);
  qel::effect::FillStripesInWorld(&in, &out, Color{1, 0, 0, 0.5f}, Color{0, 0, 1, 0.5f}, world);
  for (int y = 0; y < 10; ++y) {
    // 0.5 * 255 is 127.5, and the fraction is dropped to give 127.
    for (int x = 0; x < 40; ++x) ASSERT_EQ(world->Row(y)[x].alpha, 127) << x << "," << y;
  }
  // Stripes were drawn opaque: both colours show at full strength.
  bool red = false, blue = false;
  // One row is searched across its whole width, so the check does not depend on where a stripe
  // lies. At 10 high the stripes are about 7 wide, so 40 pixels cross both colours.
  for (int x = 0; x < 40; ++x) {
    red |= world->Row(5)[x].red == 255;
    blue |= world->Row(5)[x].blue == 255;
  }
  EXPECT_TRUE(red);
  EXPECT_TRUE(blue);
}

TEST_F(StripesInWorldTest, OpaqueOrEqualColoursKeepTheAlphaAsDrawn) {
  UseSupplier(teskui::pennix::CreateRasterSupplier(false));
  auto world = qel::effect::World8::Create(&in, &out, 20, 10, true);
  qel::effect::FillStripesInWorld(&in, &out, Color{1, 0, 0, 1}, Color{0, 1, 0, 1}, world);
  EXPECT_EQ(world->Row(3)[3].alpha, 255);

  auto plain = qel::effect::World8::Create(&in, &out, 20, 10, true);
  const Color half{0, 0, 1, 0.5f};
  // Equal colours take the plain rectangle path, so the half alpha comes from the painting itself
  // and may round to 127 or 128; the tolerance accepts both.
  qel::effect::FillStripesInWorld(&in, &out, half, half, plain);
  EXPECT_NEAR(plain->Row(3)[3].alpha, 127.5, 0.5);  // painted with colour A's own alpha
  EXPECT_EQ(plain->Row(3)[3].blue, 255);   // straight colour after the conversion
}

// No supplier is installed here, so no colour is drawn and red stays 0, yet the first colour's
// alpha is still written. The missing supplier leaves out_flags at 0.
TEST_F(StripesInWorldTest, WithoutASupplierOnlyTheAlphaIsSet) {
  auto world = qel::effect::World8::Create(&in, &out, 4, 4, true);
  qel::effect::FillStripesInWorld(&in, &out, Color{1, 0, 0, 0.5f}, Color{0, 0, 1, 1}, world);
  EXPECT_EQ(world->Row(2)[2].alpha, 127);
  EXPECT_EQ(world->Row(2)[2].red, 0);
  EXPECT_EQ(out.out_flags, 0);
}

class TextImageTest : public EffectHostTest {};

TEST_F(TextImageTest, TheWorldFitsTheMeasuredTextWithItsBaselineBelowTheAscent) {
  auto recording = std::make_shared<teskui::pennix::RecordingLog>();
  const auto supplier = teskui::pennix::CreateRecordingSupplier(recording);
  UseSupplier(supplier);
  const Color white{1, 1, 1, 1};
  const auto image = qel::effect::RenderTextImage(&in, &out, u"Solving", 48.0f, white);
  // Kept in a variable because the iterators found below point into it. It is taken before the
  // test makes its own font, so it holds only what rendering the text logged.
  const auto ops = recording->Ops();
  const auto measured = std::find_if(ops.begin(), ops.end(), [](const RecordedOp& op) {
    return op.kind == RecordedKind::kMeasureText;
  });
  ASSERT_NE(measured, ops.end());
  EXPECT_EQ(measured->values[0], -1);  // the whole text
  // A second font of the same name and size, made to work out the expected height and baseline
  // from its own metrics and not from fixed numbers.
  const teskui::pennix::FontP font(supplier->CreateFont(u"Pennix Sans", 0, 48.0f));
  // The measured width is rounded up and 4 is added, 2 pixels for each side: a text measuring
  // 150.3 would give 151 + 4 = 155. The height is formed the same way from ascent plus descent.
  EXPECT_EQ(image->Width(), static_cast<int>(std::ceil(measured->measured)) + 4);
  EXPECT_EQ(image->Height(), static_cast<int>(std::ceil(font->GetAscent() + font->GetDescent())) + 4);
  EXPECT_GT(image->Height(), 48);  // the line is taller than the em
  const auto text = std::find_if(ops.begin(), ops.end(), [](const RecordedOp& op) {
    return op.kind == RecordedKind::kDrawText;
  });
  ASSERT_NE(text, ops.end());
  EXPECT_EQ(text->text, u"Solving");
  // The origin is the middle of the image across and, down, the ascent below the 2-pixel top
  // margin.
  EXPECT_FLOAT_EQ(text->origin.x, image->Width() * 0.5f);
  EXPECT_NEAR(text->origin.y, font->GetAscent() + 2.0f, 1e-4);
  EXPECT_EQ(text->alignment, 1);
  EXPECT_EQ(text->color, white);
  EXPECT_FLOAT_EQ(text->font_size, 48.0f);
  // The flush has to come last, after the text, so that no drawing is still pending when the image
  // is handed back.
  EXPECT_EQ(ops.back().kind, RecordedKind::kFlush);
}

TEST_F(TextImageTest, TheTextIsDrawnIntoThePixels) {
  UseSupplier(teskui::pennix::CreateRasterSupplier(false));
  const auto image = qel::effect::RenderTextImage(&in, &out, u"Analysis failed.", 20.0f, Color{1, 1, 1, 1});
  // Counts each pixel the text touched at all, faint edges included, not just fully opaque ones.
  int opaque = 0;
  for (int y = 0; y < image->Height(); ++y) {
    for (int x = 0; x < image->Width(); ++x) opaque += image->Row(y)[x].alpha > 0;
  }
  EXPECT_GT(opaque, 0);
  EXPECT_EQ(image->Row(0)[0].alpha, 0);  // the 2-pixel margin stays clear
}

// With no font to measure by, the width is a fixed 20 and the height is the font size with its
// fraction dropped, 48.7 to 48. The caller still gets a usable image, fully transparent where it
// is sampled, and out_flags stays 0.
TEST_F(TextImageTest, WithoutASupplierABlankWorldOfTheFontHeight) {
  const auto image = qel::effect::RenderTextImage(&in, &out, u"Solving", 48.7f, Color{1, 1, 1, 1});
  EXPECT_EQ(image->Width(), 20);
  EXPECT_EQ(image->Height(), 48);
  EXPECT_EQ(image->Row(10)[10].alpha, 0);
  EXPECT_EQ(out.out_flags, 0);
}

}  // namespace
}  // namespace vistrel::testing
