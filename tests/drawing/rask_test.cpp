// Sprite masks: a feathered rounded rectangle over the shape's bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "rask/Rask.h"
#include "rask/RaskTesting.h"

namespace {

// Masks small worlds in three pixel formats and reads the alpha back at chosen depths from the
// edge. SpriteParams derives radius, feather and inward expansion from a quarter of the width,
// World owns the pixels that its LF_World points into, and ExpectCornerClearCentreKept runs one
// set of checks scaled by each format's full alpha. The remaining tests cover refused arguments
// and the failure armed through rask::testing, which is held outside the call's arguments and so
// has to be used up or cleared before other masking.
Rask_MaskParams SpriteParams(float width) {
  const float q = width * 0.25f;
  // Fixed point with 16 fraction bits: a width of 32 gives q = 8 and a stored value of 524288.
  const auto fixed = static_cast<LF_Fixed>(std::lround(q * 65536.0));
  Rask_MaskParams params{};
  params.corner_radius = fixed;
  params.feather = fixed;
  params.expansion = -fixed;
  params.opacity = 1.0;
  params.scale = 0x10000;
  return params;
}

// A world of one pixel type, every pixel opaque with colour (r, g, b).
template <class Pixel>
struct World {
  // world.data points into pixels, so the vector must not be resized while the world is in use,
  // and a copied World would still point at the original's pixels.
  World(int w, int h, int format, Pixel fill) : pixels(static_cast<std::size_t>(w) * h, fill) {
    world.data = pixels.data();
    // Rows are packed without padding, which is what lets At index by y · width + x.
    world.rowbytes = w * static_cast<int>(sizeof(Pixel));
    world.width = w;
    world.height = h;
    world.pixel_format = format;
  }
  Pixel& At(int x, int y) { return pixels[static_cast<std::size_t>(y) * world.width + x]; }
  std::vector<Pixel> pixels;
  LF_World world{};
};

template <class Pixel>
void ExpectCornerClearCentreKept(int format, Pixel opaque, double full_alpha) {
  World<Pixel> sprite(32, 24, format, opaque);
  Fenn_Shape shape(M_FloatShortRect{0, 0, 32, 24});
  ASSERT_EQ(Fenn_SetShapeType(&shape, kFenn_KindBezier), kFenn_NoError);
  const Rask_MaskParams params = SpriteParams(32);
  ASSERT_EQ(Rask_MaskWithWorld(&shape, &params, &sprite.world, nullptr), kRask_NoError);

  // The corner pixel's centre (0.5, 0.5) is about 10.6 from the arc's centre (8, 8), beyond the
  // radius of 8, so nothing of its alpha remains.
  for (auto [x, y] : {std::pair{0, 0}, std::pair{31, 0}, std::pair{0, 23}, std::pair{31, 23}}) {
    EXPECT_EQ(static_cast<double>(sprite.At(x, y).alpha), 0.0) << x << "," << y;
  }
  EXPECT_EQ(static_cast<double>(sprite.At(16, 12).alpha), full_alpha);
  EXPECT_EQ(static_cast<double>(sprite.At(16, 8).alpha), full_alpha);  // 8.5 deep: past the feather of 8
  // On the edge's middle the pixel centre is 0.5 deep: 1/16 of the alpha.
  EXPECT_NEAR(static_cast<double>(sprite.At(16, 0).alpha), full_alpha / 16.0, full_alpha / 200.0);
  // Pixel centres count: row 4 is 4.5 deep, and 4.5/8 of 255 is about 143.
  EXPECT_NEAR(static_cast<double>(sprite.At(16, 4).alpha), full_alpha * 4.5 / 8.0, full_alpha / 200.0);
  // Colour is left alone.
  EXPECT_EQ(sprite.At(0, 0).red, opaque.red);
  EXPECT_EQ(sprite.At(16, 0).blue, opaque.blue);
}

TEST(RaskMask, EightBit) { ExpectCornerClearCentreKept<LF_Pixel8>(LF_PixelFormat_ARGB32, {255, 10, 20, 30}, 255.0); }
TEST(RaskMask, SixteenBit) {
  ExpectCornerClearCentreKept<LF_Pixel16>(LF_PixelFormat_ARGB64, {32768, 1000, 2000, 3000}, 32768.0);
}
TEST(RaskMask, Float) { ExpectCornerClearCentreKept<LF_PixelFloat>(LF_PixelFormat_ARGB128, {1.0f, 0.1f, 0.2f, 0.3f}, 1.0); }

TEST(RaskMask, RefusesWhatItCannotMask) {
  World<LF_Pixel8> sprite(4, 4, LF_PixelFormat_ARGB32, {255, 0, 0, 0});
  Fenn_Shape shape(M_FloatShortRect{0, 0, 4, 4});
  const Rask_MaskParams params = SpriteParams(4);
  EXPECT_EQ(Rask_MaskWithWorld(nullptr, &params, &sprite.world, nullptr), kRask_BadArgument);
  EXPECT_EQ(Rask_MaskWithWorld(&shape, nullptr, &sprite.world, nullptr), kRask_BadArgument);
  EXPECT_EQ(Rask_MaskWithWorld(&shape, &params, nullptr, nullptr), kRask_BadArgument);
  // Only a copy of the descriptor is changed, so sprite.world stays valid for the calls that
  // follow.
  LF_World no_pixels = sprite.world;
  no_pixels.data = nullptr;
  EXPECT_EQ(Rask_MaskWithWorld(&shape, &params, &no_pixels, nullptr), kRask_BadWorld);
  LF_World odd_format = sprite.world;
  odd_format.pixel_format = 0x1234;
  EXPECT_EQ(Rask_MaskWithWorld(&shape, &params, &odd_format, nullptr), kRask_BadWorld);
  // A default shape has no computed bounds, and the mask is built from bounds, hence the shape
  // failure.
  Fenn_Shape unbounded;
  EXPECT_EQ(Rask_MaskWithWorld(&unbounded, &params, &sprite.world, nullptr), kRask_ShapeFailure);
  EXPECT_EQ(sprite.At(0, 0).alpha, 255);  // nothing was touched
}

TEST(RaskMask, TheNthCallCanBeMadeToFailBeforeItTouchesTheWorld) {
  World<LF_Pixel8> sprite(4, 4, LF_PixelFormat_ARGB32, {255, 0, 0, 0});
  Fenn_Shape shape(M_FloatShortRect{0, 0, 4, 4});
  const Rask_MaskParams params = SpriteParams(4);
  // Counting starts here: the first call passes, the second returns 7777, and the third passes
  // again because the failure fires once.
  rask::testing::FailNthMask(2, 7777);
  EXPECT_EQ(Rask_MaskWithWorld(&shape, &params, &sprite.world, nullptr), kRask_NoError);
  // The first call has already lowered this alpha. Putting it back to 255 lets the next check tell
  // whether the failing call wrote anything.
  sprite.At(0, 0).alpha = 255;
  EXPECT_EQ(Rask_MaskWithWorld(&shape, &params, &sprite.world, nullptr), 7777);
  EXPECT_EQ(sprite.At(0, 0).alpha, 255);
  EXPECT_EQ(Rask_MaskWithWorld(&shape, &params, &sprite.world, nullptr), kRask_NoError);
  EXPECT_LT(sprite.At(0, 0).alpha, 255);  // masked this time
  rask::testing::FailNthMask(1, 7777);
  // Clearing disarms a failure that the next call would otherwise hit, and leaves none pending for
  // later tests.
  rask::testing::ClearMaskFailure();
  EXPECT_EQ(Rask_MaskWithWorld(&shape, &params, &sprite.world, nullptr), kRask_NoError);
}

}  // namespace
