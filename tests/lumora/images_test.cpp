// Copy, fill, transfer and HLS-to-RGB behind the utility callbacks.
#include <gtest/gtest.h>

#include "HostFixture.h"

namespace lumora::testing {
namespace {

using host::images::Depth;

// Calls the image functions through the host's utility callbacks on worlds of a few pixels and
// compares the results with values worked out by hand. ImagesTest borrows worlds from the host,
// and At reads or writes single pixels in their memory directly, so the checks do not depend on
// the host's own pixel access. Several tests count on a new world being all zero, since a pixel
// the call must leave alone is expected to read 0. The hue conversion needs no world and has its
// own table of cases.
class ImagesTest : public HostTest {
 protected:
  // Each world is also listed in worlds_, so TearDown can give it back even when a failed ASSERT
  // ends the test early.
  LF_World* World(int32_t w, int32_t h, Depth d) {
    LF_World* world = host_.NewLentWorld(w, h, d);
    worlds_.push_back(world);
    return world;
  }
  void TearDown() override {
    for (auto* w : worlds_) host_.ReleaseLentWorld(w);
  }
  std::vector<LF_World*> worlds_;
};

// Pixel must fit the depth of the world, and x and y must lie inside it; neither is checked. Rows
// are stepped in bytes by rowbytes, since they may be longer than the width.
template <typename Pixel>
Pixel& At(LF_World* w, int32_t x, int32_t y) {
  return *reinterpret_cast<Pixel*>(static_cast<uint8_t*>(w->data) + y * w->rowbytes + x * sizeof(Pixel));
}

TEST_F(ImagesTest, DepthsMapFullScaleAndBack) {
  LF_World* w8 = World(1, 1, Depth::k8);
  LF_World* w16 = World(1, 1, Depth::k16);
  LF_World* wf = World(1, 1, Depth::kFloat);
  struct Case { uint8_t v8; uint16_t v16; float vf; };
  // Full scale is 255 in 8 bits and 32768 in 16. The middle case gives 128 · 32768 / 255 =
  // 16448.25, stored as 16448; on the way back 16448 / 32768 · 255 = 127.998, which rounds to 128.
  for (const Case c : {Case{255, 32768, 1.0f}, Case{0, 0, 0.0f}, Case{128, 16448, 128 / 255.0f}}) {
    At<LF_Pixel8>(w8, 0, 0) = {c.v8, c.v8, c.v8, c.v8};
    ASSERT_EQ(host_.Utils()->copy(nullptr, w8, w16, nullptr, nullptr), LF_Err_NONE);
    EXPECT_EQ(At<LF_Pixel16>(w16, 0, 0).alpha, c.v16);
    ASSERT_EQ(host_.Utils()->copy(nullptr, w16, wf, nullptr, nullptr), LF_Err_NONE);
    // The float comes from the rounded 16-bit value, 0.501953 against 0.501961, hence the
    // tolerance.
    EXPECT_NEAR(At<LF_PixelFloat>(wf, 0, 0).red, c.vf, 1e-4);
    // Cleared so that the old value cannot pass for the result of the last copy.
    At<LF_Pixel8>(w8, 0, 0) = {};
    ASSERT_EQ(host_.Utils()->copy(nullptr, wf, w8, nullptr, nullptr), LF_Err_NONE);
    EXPECT_EQ(At<LF_Pixel8>(w8, 0, 0).blue, c.v8);
  }
}

TEST_F(ImagesTest, StraightAlphaOverMatchesHandComputedPixels) {
  LF_World* src = World(2, 2, Depth::k8);
  LF_World* dst = World(2, 2, Depth::k8);
  At<LF_Pixel8>(src, 0, 0) = {255, 255, 0, 0};    // opaque red
  // White under zero alpha: if colour were added without its alpha, it would show in the green
  // pixel below.
  At<LF_Pixel8>(src, 1, 0) = {0, 255, 255, 255};  // transparent
  At<LF_Pixel8>(src, 0, 1) = {128, 0, 0, 255};    // half blue
  At<LF_Pixel8>(src, 1, 1) = {64, 255, 255, 255}; // quarter white
  At<LF_Pixel8>(dst, 0, 0) = {255, 0, 255, 0};
  At<LF_Pixel8>(dst, 1, 0) = {255, 0, 255, 0};
  At<LF_Pixel8>(dst, 0, 1) = {255, 0, 255, 0};
  At<LF_Pixel8>(dst, 1, 1) = {0, 0, 0, 0};
  const LF_Rect all{0, 0, 2, 2};
  ASSERT_EQ(host_.Utils()->transfer_rect(nullptr, 0, 0, 0, &all, src, LF_Transfer_IN_FRONT, nullptr, 0, 0, dst), LF_Err_NONE);
  const auto expect = [&](int x, int y, LF_Pixel8 e) {
    const LF_Pixel8 p = At<LF_Pixel8>(dst, x, y);
    EXPECT_EQ(p.alpha, e.alpha) << x << "," << y;
    EXPECT_EQ(p.red, e.red) << x << "," << y;
    EXPECT_EQ(p.green, e.green) << x << "," << y;
    EXPECT_EQ(p.blue, e.blue) << x << "," << y;
  };
  expect(0, 0, {255, 255, 0, 0});
  expect(1, 0, {255, 0, 255, 0});
  // 255 · (1 − 128/255) = 127 green, 255 · 128/255 = 128 blue.
  expect(0, 1, {255, 0, 127, 128});
  // Over an empty destination the colour stays at 255 and only the alpha is 64. A result
  // multiplied by its alpha would give 64 in the colours as well.
  expect(1, 1, {64, 255, 255, 255});
}

TEST_F(ImagesTest, TransferModesOtherThanOverAreErrors) {
  LF_World* a = World(1, 1, Depth::k8);
  LF_World* b = World(1, 1, Depth::k8);
  // The list leaves out 2, the mode passed in the null-world test below.
  for (const int32_t mode : {0, 1, 3, 17})
    EXPECT_EQ(host_.Utils()->transfer_rect(nullptr, 0, 0, 0, nullptr, a, mode, nullptr, 0, 0, b), LF_Err_BAD_MODE);
}

TEST_F(ImagesTest, NullWorldIsABadParameterAndAnInvertedRectangleIsEmpty) {
  LF_World* w = World(2, 2, Depth::k8);
  const LF_Pixel8 white{255, 255, 255, 255};
  EXPECT_EQ(host_.Utils()->fill(nullptr, &white, nullptr, nullptr), LF_Err_BAD_PARAMETER);
  EXPECT_EQ(host_.Utils()->copy(nullptr, nullptr, w, nullptr, nullptr), LF_Err_BAD_PARAMETER);
  EXPECT_EQ(host_.Utils()->copy(nullptr, w, nullptr, nullptr, nullptr), LF_Err_BAD_PARAMETER);
  EXPECT_EQ(host_.Utils()->transfer_rect(nullptr, 0, 0, 0, nullptr, nullptr, 2, nullptr, 0, 0, w), LF_Err_BAD_PARAMETER);
  EXPECT_EQ(host_.Utils()->premultiply(nullptr, 1, nullptr), LF_Err_BAD_PARAMETER);
  // Only left and right are swapped; one negative extent is enough to make the rectangle empty.
  const LF_Rect inverted{2, 0, 0, 2};
  EXPECT_EQ(host_.Utils()->fill(nullptr, &white, &inverted, w), LF_Err_NONE);
  EXPECT_EQ(host_.Utils()->copy(nullptr, w, w, &inverted, nullptr), LF_Err_NONE);
  // Still the zero of a new world; a fill that had run would have left 255.
  EXPECT_EQ(At<LF_Pixel8>(w, 0, 0).alpha, 0);
  EXPECT_EQ(At<LF_Pixel8>(w, 1, 1).alpha, 0);
}

TEST_F(ImagesTest, FillWithColourOrNone) {
  LF_World* w = World(3, 1, Depth::k16);
  const LF_Pixel8 grey{255, 128, 128, 128};
  const LF_Rect first_two{0, 0, 2, 1};
  // The colour is given in 8 bits and converted to the depth of the world, so alpha 255 is read
  // back as 32768. The third pixel lies outside the rectangle and stays 0.
  ASSERT_EQ(host_.Utils()->fill(nullptr, &grey, &first_two, w), LF_Err_NONE);
  EXPECT_EQ(At<LF_Pixel16>(w, 1, 0).alpha, 32768);
  EXPECT_EQ(At<LF_Pixel16>(w, 2, 0).alpha, 0);
  // No colour means all channels become zero, and no rectangle means the whole world.
  ASSERT_EQ(host_.Utils()->fill(nullptr, nullptr, nullptr, w), LF_Err_NONE);
  EXPECT_EQ(At<LF_Pixel16>(w, 0, 0).alpha, 0);
  EXPECT_EQ(At<LF_Pixel16>(w, 0, 0).red, 0);
}

TEST_F(ImagesTest, CopyScalesAndCopiesOnlyTheOverlapOfAnOutsideRectangle) {
  LF_World* src = World(2, 2, Depth::k8);
  At<LF_Pixel8>(src, 0, 0) = {255, 10, 0, 0};
  At<LF_Pixel8>(src, 1, 0) = {255, 20, 0, 0};
  At<LF_Pixel8>(src, 0, 1) = {255, 30, 0, 0};
  At<LF_Pixel8>(src, 1, 1) = {255, 40, 0, 0};
  LF_World* big = World(4, 4, Depth::k8);
  // Each source pixel covers a block of 2 by 2 without blending: (1,1) comes from (0,0), (2,1)
  // from (1,0) and (3,3) from (1,1).
  ASSERT_EQ(host_.Utils()->copy(nullptr, src, big, nullptr, nullptr), LF_Err_NONE);
  EXPECT_EQ(At<LF_Pixel8>(big, 1, 1).red, 10);
  EXPECT_EQ(At<LF_Pixel8>(big, 2, 1).red, 20);
  EXPECT_EQ(At<LF_Pixel8>(big, 3, 3).red, 40);

  // Source rectangle (1,1)-(3,3) reaches outside the 2x2 source: only the
  // top-left destination pixel has a source pixel.
  LF_World* out = World(2, 2, Depth::k8);
  // The rectangle is as large as the destination, so nothing is scaled: (0,0) reads source (1,1),
  // while (1,0) would read (2,1), which does not exist, and is left as it was.
  const LF_Rect outside{1, 1, 3, 3};
  ASSERT_EQ(host_.Utils()->copy(nullptr, src, out, &outside, nullptr), LF_Err_NONE);
  EXPECT_EQ(At<LF_Pixel8>(out, 0, 0).red, 40);
  EXPECT_EQ(At<LF_Pixel8>(out, 1, 0).alpha, 0);
  EXPECT_EQ(At<LF_Pixel8>(out, 0, 1).alpha, 0);
  EXPECT_EQ(At<LF_Pixel8>(out, 1, 1).alpha, 0);
}

struct HlsCase {
  int32_t hue_degrees;
  int32_t lightness;  // 16.16
  // The alpha is not compared, as the conversion test looks at red, green and blue only.
  LF_Pixel8 expected;
};

class HlsTest : public HostTest, public ::testing::WithParamInterface<HlsCase> {};

TEST_P(HlsTest, HueInSixteenSixteenDegrees) {
  const HlsCase& c = GetParam();
  // Hue is in degrees with 16 fraction bits; the largest case, 360 · 65536 = 23592960, fits in 32
  // bits. The saturation 0x10000 is 1.0.
  const LF_PixelHLS hls{c.hue_degrees * 65536, c.lightness, 0x10000};
  LF_Pixel8 rgb{};
  ASSERT_EQ(host_.Utils()->hls_to_rgb(nullptr, &hls, &rgb), LF_Err_NONE);
  EXPECT_EQ(rgb.red, c.expected.red);
  EXPECT_EQ(rgb.green, c.expected.green);
  EXPECT_EQ(rgb.blue, c.expected.blue);
}

// 0x8000 is lightness 0.5 and 0x999A about 0.6. At full saturation 0.6 gives a spread of 1 - |2 ·
// 0.6 - 1| = 0.8, so the channels lie between 0.2 and 1.0, that is 51 and 255. Hue 360 has to give
// the same red as 0.
INSTANTIATE_TEST_SUITE_P(Hues, HlsTest,
                         ::testing::Values(HlsCase{0, 0x8000, {255, 255, 0, 0}}, HlsCase{120, 0x8000, {255, 0, 255, 0}},
                                           HlsCase{240, 0x8000, {255, 0, 0, 255}},
                                           // Lightness 0.6 lifts the other channels to 0.2.
                                           HlsCase{0, 0x999A, {255, 255, 51, 51}},
                                           HlsCase{360, 0x8000, {255, 255, 0, 0}}));

}  // namespace
}  // namespace lumora::testing
