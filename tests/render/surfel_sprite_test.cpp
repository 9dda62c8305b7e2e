// A surfel's rectangles and visibility, its sprite cut from a frame, the
// sprites composited far to near, and the footage the pre-render asks for.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <type_traits>
#include <vector>

#include <boost/make_shared.hpp>

#include "kibo/Kibo_MemTrackedObject.h"
#include "lumora/host/Images.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "rask/RaskTesting.h"
#include "tests/render/smart_frames.h"

namespace vistrel::testing {
namespace {

namespace images = lumora::host::images;
using qel::analysis::effect::RationalTime;

template <class P>
constexpr images::Depth DepthOf() {
  // Any type other than the two integer pixels falls through to float.
  return std::is_same_v<P, LF_Pixel8> ? images::Depth::k8
         : std::is_same_v<P, LF_Pixel16> ? images::Depth::k16
                                         : images::Depth::kFloat;
}

// A square surfel: the one size serves as both width and height, and both positions are centres.
template <class P>
SurfelP<P> At(float source_x, float source_y, float x, float y, float size, std::int32_t frame) {
  return boost::make_shared<Surfel<P>>(source_x, source_y, x, y, size, size, frame);
}

// --- Rectangles and the mask record.

TEST(SurfelGeometry, AFortyWideSurfelAtTenAndAHalfTakesFortyOnePixels) {
  // The source spans 30.5 - 20 = 10.5 to 50.5 across. Its pixel rectangle rounds outwards, to 10
  // and 51, which is where the extra column comes from; the rows, 0 to 40, are whole already and
  // gain none.
  const Surfel<LF_Pixel8> s(30.5f, 20.0f, 0.0f, 0.0f, 40.0f, 40.0f, 3);
  const FloatRect source = s.GetSourceRect();
  EXPECT_EQ(source.x, 10.5f);
  EXPECT_EQ(source.y, 0.0f);
  EXPECT_EQ(source.width, 40.0f);
  const PixelRect pixels = s.GetSourcePixelRect();
  EXPECT_EQ(pixels, (PixelRect{10, 0, 41, 40}));  // columns 10 to 50
  // The destination is centred on (0, 0), hence the corner at -20. GetRectAt gives the same
  // rectangle moved by its arguments.
  EXPECT_EQ(s.GetDestinationRect(), (FloatRect{-20.0f, -20.0f, 40.0f, 40.0f}));
  EXPECT_EQ(s.GetRectAt(1.0f, 2.0f), (FloatRect{-19.0f, -18.0f, 40.0f, 40.0f}));
}

TEST(SurfelGeometry, TheMaskRecordOfAFortyOnePixelSprite) {
  const Rask_MaskParams params = SurfelMaskParams(41.0f);  // q = 10.25
  // q is a quarter of the side: 10.25 x 65536 = 671744 = 0x000A4000, stored low byte first, and
  // its negative is 0xFFF5C000.
  const std::array<std::uint8_t, 48> expected = {
      0x00, 0x40, 0x0A, 0x00,  0x00, 0x40, 0x0A, 0x00,  0x00, 0xC0, 0xF5, 0xFF,  // +q, +q, -q in 16.16
      0, 0, 0, 0,                                                                   // 0
      0, 0, 0, 0, 0, 0, 0xF0, 0x3F,                                                 // 1.0
      0, 0, 0, 0,                                                                   // 0
      0x00, 0x00, 0x01, 0x00,                                                       // 1.0 in 16.16
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // Comparing raw bytes pins the order and width of the fields as well as their values.
  std::array<std::uint8_t, 48> bytes{};
  std::memcpy(bytes.data(), &params, sizeof params);
  EXPECT_EQ(bytes, expected);
  // Half away from zero: 1.25 · 0.25 · 65536 = 20480 exactly, 0.1 · 0.25 · 65536 = 1638.4.
  EXPECT_EQ(SurfelMaskParams(1.25f).expansion, -20480);
  EXPECT_EQ(SurfelMaskParams(0.1f).corner_radius, 1638);
}

// The positions are centres, in pixels of the rendered frame. They are not rescaled when the
// resolution changes, so a surfel can drop out just because the frame shrinks from 200 x 120 to
// 100 x 60.
struct VisibilityCase {
  const char* name;
  float source_x, source_y, x, y, size;
  bool full, half;  // visible at full and at half resolution of a 200 x 120 layer
};

// SmartFramesTest already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class SurfelVisibility : public SmartFramesTest, public ::testing::WithParamInterface<VisibilityCase> {};

// Edges that merely touch do not overlap: size 8 centred at x = -4 spans -8 to 0 and is hidden,
// while at -3.5 it spans -7.5 to 0.5 and is visible. The source rectangle is held to the same
// frame, so a surfel centred at 150 in either rectangle is lost at half size.
TEST_P(SurfelVisibility, BothRectanglesMustOverlapTheRenderedFrame) {
  const VisibilityCase& c = GetParam();
  const Surfel<LF_Pixel8> s(c.source_x, c.source_y, c.x, c.y, c.size, c.size, 0);
  EXPECT_EQ(s.IsVisible(*effect), c.full);
  SetDownsample(2);
  EXPECT_EQ(s.IsVisible(*effect), c.half);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SurfelVisibility,
    ::testing::Values(VisibilityCase{"Inside", 50, 30, 40, 20, 8, true, true},
                      // Right of the half-size output but left of the layer's
                      // width: drawn nowhere, its sprite outside the frame.
                      VisibilityCase{"RightOfTheHalfFrame", 50, 30, 150, 20, 8, true, false},
                      VisibilityCase{"SourceRightOfTheHalfFrame", 150, 30, 40, 20, 8, true, false},
                      VisibilityCase{"TouchingTheLeftEdge", 50, 30, -4, 20, 8, false, false},
                      VisibilityCase{"OverlappingTheLeftEdge", 50, 30, -3.5f, 20, 8, true, true},
                      VisibilityCase{"SourceAbove", 50, -5, 40, 20, 8, false, false},
                      VisibilityCase{"NoSize", 50, 30, 40, 20, 0, false, false}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// --- Sprites.

class SurfelSpriteTest : public SmartFramesTest {
 protected:
  // Cuts one sprite in pixel type P from frame 6, of which the host lends only `area`, given in
  // layer pixels. The area has to contain the source pixels, columns 10 to 50 and rows 20 to 59,
  // for the centre check to hold.
  template <class P>
  void ExpectFootageSprite(LF_Rect area) {
    AddFrame(6, true, area, DepthOf<P>());
    SurfelRenderer<P> renderer;
    renderer.Surfels().push_back(At<P>(30.5f, 40.0f, 60.0f, 60.0f, 40.0f, 6));
    // Counted around the cut while the sprite is still alive, so a shape built for the mask has to
    // be gone by the time the call returns.
    const std::size_t shapes = Kibo_MemTrackedObject::LiveObjectCount();
    CutSpritesFromFrames<P>(*effect, &extra, renderer.Surfels(), {true, 6});
    EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), shapes);
    const auto sprite = renderer.Surfels()[0]->GetSprite();
    ASSERT_TRUE(sprite);
    const LF_World& w = sprite->World();
    EXPECT_EQ(w.width, 41);
    EXPECT_EQ(w.height, 40);
    // The sprite starts at its own zero, even when the frame it was cut from has another origin.
    EXPECT_EQ(w.origin_x, 0);
    EXPECT_EQ(w.origin_y, 0);
    // The mask rounds the corners by about a quarter of the side, which leaves the four outermost
    // pixels fully transparent.
    for (auto [x, y] : {std::pair{0, 0}, std::pair{40, 0}, std::pair{0, 39}, std::pair{40, 39}})
      EXPECT_EQ(images::Read(w, x, y).alpha, 0.0f) << x << "," << y;
    // The centre shows the footage under the source rectangle (it starts at
    // layer pixel (10, 20)), whatever part of the layer the frame covers.
    const LF_PixelFloat centre = images::Read(w, 20, 20);
    // Sprite pixel (20, 20) plus the source corner (10, 20) is layer pixel (30, 40). The tolerance
    // below is one 8-bit step.
    const LF_PixelFloat footage = FootagePixel(6, 30, 40);
    EXPECT_NEAR(centre.alpha, 1.0f, 1e-6);
    EXPECT_NEAR(centre.red, footage.red, 1.0 / 255);
    EXPECT_NEAR(centre.green, footage.green, 1.0 / 255);
    EXPECT_NEAR(centre.blue, footage.blue, 1.0 / 255);
  }
};

TEST_F(SurfelSpriteTest, TheSpriteHoldsTheFootageUnderItsSourcePixelsMaskedAtTheCorners) {
  ExpectFootageSprite<LF_Pixel8>({0, 0, 200, 120});
}

TEST_F(SurfelSpriteTest, TheSameAtSixteenBits) {
  ExpectFootageSprite<LF_Pixel16>({0, 0, 200, 120});
}

TEST_F(SurfelSpriteTest, TheSameInFloatFromAFrameWhoseOriginIsNotZero) {
  // The lent world is 115 x 83 with its origin at (5, 7), so the source corner (10, 20) is its
  // pixel (5, 13). Ignoring the origin would show footage from the wrong place.
  ExpectFootageSprite<LF_PixelFloat>({5, 7, 120, 90});
}

TEST_F(SurfelSpriteTest, AnInvisibleSurfelGetsNoSprite) {
  AddFrame(1);
  // The source lies inside the frame but the destination spans -54 to -46, left of it. The cut has
  // to give up before it acquires a host suite, so the empty image is enough here.
  Surfel<LF_Pixel8> s(30.0f, 30.0f, -50.0f, 30.0f, 8.0f, 8.0f, 1);
  LF_World image{};
  CutSurfelSprite(s, *effect, image);
  EXPECT_FALSE(s.GetSprite());
  EXPECT_EQ(host.Log().Count("acquire"), 0u);
}

TEST_F(SurfelSpriteTest, TheNearerOfTwoOverlappingSpritesShowsAndSwappingTheirOrderSwapsIt) {
  AddFrame(1);
  AddFrame(2);
  // Same place on screen, sprites from two frames: frame 1's blue is 1/255,
  // frame 2's 2/255.
  const auto far = At<LF_Pixel8>(50, 50, 100, 60, 20, 1);
  // The sprites cover columns 90 to 109 and 92 to 111, so the pixel read at (101, 61) lies well
  // inside both, away from the rounded corners. Only drawing order can decide its blue.
  const auto near = At<LF_Pixel8>(50, 50, 102, 61, 20, 2);
  for (const bool swapped : {false, true}) {
    SurfelRenderer<LF_Pixel8> renderer;
    // The list is drawn from front to back of the vector, so the last surfel ends on top. The two
    // surfels outlive each renderer, and the second pass cuts sprites for surfels that already
    // hold one.
    renderer.Surfels() = swapped ? std::vector{near, far} : std::vector{far, near};
    CutSpritesFromFrames<LF_Pixel8>(*effect, &extra, renderer.Surfels(), {true, 1});
    LF_World* output = host.NewLentWorld(200, 120, images::Depth::k8);
    renderer.Composite(*effect, output);
    const LF_PixelFloat p = images::Read(*output, 101, 61);
    EXPECT_NEAR(p.blue * 255, swapped ? 1.0 : 2.0, 1e-3) << swapped;
    host.ReleaseLentWorld(output);
  }
}

TEST_F(SurfelSpriteTest, SpritesArePlacedByTheirTruncatedCornerLessTheOutputsOrigin) {
  AddFrame(1);
  // Left edge at 6.3 - 10 = -3.7: truncated to -3, so output column 0 shows
  // sprite column 3 and column 16 sprite column 19.
  SurfelRenderer<LF_Pixel8> renderer;
  // The source spans 50 to 70 exactly, so the sprite is 20 columns wide and its last column, 19,
  // lands on -3 + 19 = 16. Rounding down to -4 instead would shift each column by one.
  renderer.Surfels().push_back(At<LF_Pixel8>(60.0f, 50.0f, 6.3f, 50.0f, 20.0f, 1));
  CutSpritesFromFrames<LF_Pixel8>(*effect, &extra, renderer.Surfels(), {true, 1});
  const auto sprite = renderer.Surfels()[0]->GetSprite();
  ASSERT_TRUE(sprite);
  LF_World* output = host.NewLentWorld(200, 120, images::Depth::k8);
  renderer.Composite(*effect, output);
  const auto expect_column = [&](const LF_World& world, std::int32_t out_x, std::int32_t out_y,
                                 std::int32_t sprite_x, std::int32_t sprite_y) {
    const LF_PixelFloat a = images::Read(world, out_x, out_y), b = images::Read(sprite->World(), sprite_x, sprite_y);
    EXPECT_EQ(a.red, b.red) << out_x;
    EXPECT_EQ(a.alpha, b.alpha) << out_x;
  };
  // Row 50 of the output is the sprite's row 10 (top 50 - 10 = 40).
  expect_column(*output, 0, 50, 3, 10);
  expect_column(*output, 16, 50, 19, 10);
  // An output covering (30, 35) onwards of the frame holds the same sprite
  // pixels shifted by its origin.
  LF_World* part = host.NewLentWorld(100, 60, images::Depth::k8);
  // Placement subtracts the output's origin: layer column -3 lands at -3 + 10 = 7 and row 50 at 50
  // - 35 = 15. This output therefore shows sprite column 0, which the full frame clips.
  part->origin_x = -10;
  part->origin_y = 35;
  renderer.Composite(*effect, part);
  expect_column(*part, 7, 15, 0, 10);  // layer column -3, row 50
  host.ReleaseLentWorld(part);
  host.ReleaseLentWorld(output);
}

TEST_F(SurfelSpriteTest, CompositingWithoutAnOutputTransfersNothing) {
  AddFrame(1);
  SurfelRenderer<LF_Pixel8> renderer;
  renderer.Surfels().push_back(At<LF_Pixel8>(60.0f, 50.0f, 60.0f, 50.0f, 20.0f, 1));
  CutSpritesFromFrames<LF_Pixel8>(*effect, &extra, renderer.Surfels(), {true, 1});
  // A sprite has been cut by now, so it is the null output alone that keeps the transfer count at
  // zero.
  EXPECT_NO_THROW(renderer.Composite(*effect, nullptr));
  EXPECT_EQ(host.Log().Count("callback transfer"), 0u);
}

TEST_F(SurfelSpriteTest, AMaskThatFailsIsThrownAndLeavesNoShapeBehind) {
  AddFrame(1);
  SurfelRenderer<LF_Pixel8> renderer;
  renderer.Surfels().push_back(At<LF_Pixel8>(60.0f, 50.0f, 60.0f, 50.0f, 20.0f, 1));
  const std::size_t shapes = Kibo_MemTrackedObject::LiveObjectCount();
  // The first mask call fails with 7303, which has to surface as a thrown std::int32_t. By then
  // the frame is checked out and the shape may exist, so the counts below show that unwinding
  // gives both back.
  rask::testing::FailNthMask(1, 7303);
  EXPECT_THROW(CutSpritesFromFrames<LF_Pixel8>(*effect, &extra, renderer.Surfels(), {true, 1}), std::int32_t);
  // The failure is set in the mask library, not in the fixture, and would otherwise stay armed for
  // later tests.
  rask::testing::ClearMaskFailure();
  EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), shapes);
  EXPECT_EQ(Held(), 0);
}

// --- What the pre-render asks for.

TEST_F(SurfelSpriteTest, SourceRectanglesAreTheBoundingBoxesOfEachFramesVisibleSurfels) {
  SurfelRenderer<LF_Pixel8> renderer;
  renderer.Surfels() = {At<LF_Pixel8>(20.5f, 30.0f, 50, 50, 10, 4),   // 15..26 x 25..35
                        At<LF_Pixel8>(60.0f, 10.0f, 50, 50, 10, 4),   // 55..65 x 5..15
                        At<LF_Pixel8>(60.0f, 10.0f, -50, 50, 10, 4),  // not visible
                        At<LF_Pixel8>(100.0f, 100.0f, 50, 50, 4, 2)};
  // Frame 4 joins 15..26 x 25..35 with 55..65 x 5..15 into 15..65 x 5..35, stored as corner and
  // size: {15, 5, 50, 30}. Frame 2 is 98..102 on both axes.
  renderer.ComputeSourceRects(*effect);
  const std::map<std::int32_t, PixelRect> expected = {{2, {98, 98, 4, 4}}, {4, {15, 5, 50, 30}}};
  EXPECT_EQ(renderer.SourceFrameRects(), expected);
}

TEST_F(SurfelSpriteTest, EachSourceFrameIsAskedForOverItsRectangleThenTheCurrentFrameWhole) {
  SetDownsample(2);
  const std::map<std::int32_t, PixelRect> rects = {{12, {1, 2, 3, 4}}, {30, {0, 0, 5, 5}}};
  const RationalTime duration(1001, 30000);
  // The rectangles are taken as pixels of the downsampled layer and go out unscaled: {1, 2, 3, 4}
  // becomes right 1 + 3 = 4 and bottom 2 + 4 = 6. The duration's numerator becomes the step and
  // its denominator the time scale.
  RequestSourceFrames(&in, &pre_extra, rects, 17, duration);
  ASSERT_EQ(Requests().size(), 3u);
  EXPECT_EQ(Requests()[0].id, 12);
  EXPECT_EQ(Requests()[0].rect.right, 4);
  EXPECT_EQ(Requests()[0].rect.bottom, 6);
  EXPECT_EQ(Requests()[0].time, 12 * 1001 + 30);  // a millisecond into the frame
  EXPECT_EQ(Requests()[0].step, 1001);
  EXPECT_EQ(Requests()[0].scale, 30000u);
  EXPECT_EQ(Requests()[1].id, 30);
  EXPECT_EQ(Requests()[2].id, 17);
  EXPECT_EQ(Requests()[2].rect.right, 100);  // the whole half-size layer
  EXPECT_EQ(Requests()[2].rect.bottom, 60);
  // The current frame among the sources is asked for once.
  RequestSourceFrames(&in, &pre_extra, rects, 30, duration);
  EXPECT_EQ(Requests().size(), 5u);
  EXPECT_EQ(Requests()[4].id, 30);
}

}  // namespace
}  // namespace vistrel::testing
