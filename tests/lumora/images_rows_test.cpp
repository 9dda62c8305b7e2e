// The row-by-row image operations against the pixel-by-pixel ones they
// replace, on random worlds: every pair of depths, scaled and unscaled
// copies, rectangles reaching outside the worlds or inverted.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "lumora/LF_Utility.h"
#include "lumora/host/Images.h"
#include "tests/lumora/per_pixel_images.h"
#include "tests/support/random.h"

namespace lumora::testing {
namespace {

using host::images::Depth;
using vistrel::support::Random;

// Runs each row-based image operation and its per-pixel reference on two copies of the same random
// world, then compares return codes and pixels. The loop index seeds Random, so the seed printed
// with a failure reproduces it. Worlds, rectangles and colours are drawn from that one generator
// in a fixed order; adding or moving a draw changes the later ones for the same seed. The last
// test leaves randomness out and walks through the 8-bit alpha and colour values.
constexpr Depth kDepths[] = {Depth::k8, Depth::k16, Depth::kFloat};
constexpr int kSeeds = 60;
// Float results may differ in the last bits of a division.
constexpr float kFloatTolerance = 1e-6f;

// The result becomes part of a test name, where gtest accepts only letters, digits and
// underscores.
const char* Name(Depth d) { return d == Depth::k8 ? "8" : d == Depth::k16 ? "16" : "float"; }

// A world with pixels of its own, its rows padded as a host's may be.
class OwnWorld {
 public:
  // Three spare pixels end each row, so code that steps by width instead of rowbytes goes wrong
  // from the second row on. At 4 bytes per pixel a world 10 wide has rowbytes 40 + 12 = 52. A
  // further 16 bytes follow the last row.
  OwnWorld(int32_t w, int32_t h, Depth depth) {
    const int32_t bytes = host::images::BytesPerPixel(depth);
    world_.rowbytes = w * bytes + 3 * bytes;
    pixels_.assign(static_cast<size_t>(world_.rowbytes) * h + 16, 0);
    world_.data = pixels_.data();
    world_.width = w;
    world_.height = h;
    world_.pixel_format = host::images::PixelFormatOf(depth);
  }
  // The copied world still points at the other object's pixels, so data is moved to the new
  // vector. Without this the expected world would share memory with the tested one, and comparing
  // them would prove nothing.
  OwnWorld(const OwnWorld& other) : world_(other.world_), pixels_(other.pixels_) { world_.data = pixels_.data(); }
  // A default assignment would copy the data pointer of the other object.
  OwnWorld& operator=(const OwnWorld&) = delete;

  LF_World* World() { return &world_; }
  Depth depth() const { return host::images::DepthOf(world_); }

  // Channels in range; alpha often exactly transparent or opaque, where the
  // row forms take their short cuts, and colour left under transparent
  // pixels.
  void Randomise(Random& random) {
    for (int32_t y = 0; y < world_.height; ++y) {
      for (int32_t x = 0; x < world_.width; ++x) {
        // Kind 0 gives alpha 0, kind 1 gives alpha 1, and the rest draw a random alpha.
        const int kind = random.between(0, 3);
        const auto channel = [&] { return static_cast<float>(random.uniform01()); };
        // Braces evaluate their parts from left to right, so the draws fall to alpha, red, green
        // and blue in a fixed order. Function arguments would give no such guarantee.
        LF_PixelFloat v{kind == 0 ? 0.0f : kind == 1 ? 1.0f : channel(), channel(), channel(), channel()};
        // About one pixel in ten is zero in all four channels, unlike the kind 0 pixels, which
        // keep a colour.
        if (random.chance(0.1)) v = {};
        host::images::Write(world_, x, y, v);
      }
    }
  }

 private:
  LF_World world_{};
  std::vector<uint8_t> pixels_;
};

// Every pixel equal (8 and 16 bits) or within the float tolerance.
::testing::AssertionResult SamePixels(OwnWorld& a, OwnWorld& b) {
  // Size and depth are taken from a alone, so b must have the same; only the row strides are read
  // separately.
  const LF_World& wa = *a.World();
  const LF_World& wb = *b.World();
  // Covers the visible pixels only, so differences in the row padding are not reported.
  const int32_t bytes = host::images::BytesPerPixel(a.depth()) * wa.width;
  for (int32_t y = 0; y < wa.height; ++y) {
    // y is widened before the multiplication, so the byte offset is not computed in 32 bits.
    const auto* ra = static_cast<const uint8_t*>(wa.data) + static_cast<ptrdiff_t>(y) * wa.rowbytes;
    const auto* rb = static_cast<const uint8_t*>(wb.data) + static_cast<ptrdiff_t>(y) * wb.rowbytes;
    if (a.depth() != Depth::kFloat) {
      // Whole rows are compared first; single pixels are read only in a row that differs, to name
      // the one at fault.
      if (std::memcmp(ra, rb, static_cast<size_t>(bytes)) != 0) {
        for (int32_t x = 0; x < wa.width; ++x) {
          const LF_PixelFloat pa = host::images::Read(wa, x, y), pb = host::images::Read(wb, x, y);
          if (std::memcmp(&pa, &pb, sizeof pa) != 0)
            return ::testing::AssertionFailure()
                   << "pixel " << x << "," << y << ": " << pa.alpha << " " << pa.red << " " << pa.green << " "
                   << pa.blue << " vs " << pb.alpha << " " << pb.red << " " << pb.green << " " << pb.blue;
        }
      }
      continue;
    }
    for (int32_t x = 0; x < wa.width; ++x) {
      const LF_PixelFloat pa = host::images::Read(wa, x, y), pb = host::images::Read(wb, x, y);
      const float da[] = {pa.alpha, pa.red, pa.green, pa.blue}, db[] = {pb.alpha, pb.red, pb.green, pb.blue};
      for (int c = 0; c < 4; ++c) {
        // Written as a negated <= so that a NaN difference fails; a plain > would be false for NaN
        // and let it pass.
        if (!(std::abs(da[c] - db[c]) <= kFloatTolerance))
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << " channel " << c << ": " << da[c]
                                               << " vs " << db[c];
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// A rectangle around a w × h world: inside, reaching outside, or inverted.
LF_Rect RandomRect(Random& random, int32_t w, int32_t h) {
  // For w = 40 the left edge starts between -20 and 40, so a rectangle can begin before the world
  // or at its far edge.
  LF_Rect r{random.between(-w / 2, w), random.between(-h / 2, h), 0, 0};
  // The width runs from -3 to one and a half times w. A negative width inverts the rectangle and 0
  // makes it empty; at w = 40 the right edge can reach 40 + 60 = 100.
  r.right = r.left + random.between(-3, w + w / 2);
  r.bottom = r.top + random.between(-3, h + h / 2);
  return r;
}

struct DepthPair {
  Depth from, to;
};

// Three depths give nine ordered pairs, those of equal depth included.
std::vector<DepthPair> AllPairs() {
  std::vector<DepthPair> pairs;
  for (const Depth a : kDepths)
    for (const Depth b : kDepths) pairs.push_back({a, b});
  return pairs;
}

class RowImages : public ::testing::TestWithParam<DepthPair> {};

TEST_P(RowImages, CopyMatchesThePixelForm) {
  const auto [from, to] = GetParam();
  for (int seed = 0; seed < kSeeds; ++seed) {
    Random random(seed);
    OwnWorld src(random.between(1, 40), random.between(1, 30), from);
    src.Randomise(random);
    OwnWorld dst(random.between(1, 40), random.between(1, 30), to);
    dst.Randomise(random);
    // Taken after dst has been randomised, so pixels outside the copied area must match too and a
    // stray write shows up.
    OwnWorld expected = dst;
    // Whole worlds (scaled when the sizes differ), unscaled rectangles of
    // equal size, and scaled ones.
    const int mode = seed % 3;
    LF_Rect s = RandomRect(random, src.World()->width, src.World()->height);
    LF_Rect d = RandomRect(random, dst.World()->width, dst.World()->height);
    // The destination takes the extent of the source rectangle, negative ones included: a source 3
    // wide at left 5 and a destination at left 10 give a right edge of 13.
    if (mode == 1) {
      d.right = d.left + (s.right - s.left);
      d.bottom = d.top + (s.bottom - s.top);
    }
    const LF_Rect* sp = mode == 0 ? nullptr : &s;
    const LF_Rect* dp = mode == 0 ? nullptr : &d;
    ASSERT_EQ(host::images::Copy(src.World(), dst.World(), sp, dp),
              per_pixel::Copy(src.World(), expected.World(), sp, dp));
    ASSERT_TRUE(SamePixels(dst, expected)) << "seed " << seed << " mode " << mode;
  }
}

TEST_P(RowImages, TransferMatchesThePixelForm) {
  const auto [from, to] = GetParam();
  for (int seed = 0; seed < kSeeds; ++seed) {
    Random random(seed);
    OwnWorld src(random.between(1, 40), random.between(1, 30), from);
    src.Randomise(random);
    OwnWorld dst(random.between(1, 40), random.between(1, 30), to);
    dst.Randomise(random);
    OwnWorld expected = dst;
    const LF_Rect s = RandomRect(random, src.World()->width, src.World()->height);
    // Worlds are at most 40 by 30, so the offset can put the source partly or wholly outside the
    // destination on each side.
    const int32_t x = random.between(-20, 40), y = random.between(-20, 30);
    // Seeds 0, 4, 8 and so on pass no source rectangle. The rectangle is drawn even then, which
    // keeps the order of draws the same for all seeds.
    const LF_Rect* sp = seed % 4 == 0 ? nullptr : &s;
    ASSERT_EQ(host::images::Transfer(sp, src.World(), LF_Transfer_IN_FRONT, x, y, dst.World()),
              per_pixel::Transfer(sp, src.World(), LF_Transfer_IN_FRONT, x, y, expected.World()));
    ASSERT_TRUE(SamePixels(dst, expected)) << "seed " << seed;
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, RowImages, ::testing::ValuesIn(AllPairs()),
                         [](const auto& param_info) {
                           return std::string("From") + Name(param_info.param.from) + "To" + Name(param_info.param.to);
                         });

class RowImagesOfOneDepth : public ::testing::TestWithParam<Depth> {};

TEST_P(RowImagesOfOneDepth, FillMatchesThePixelForm) {
  for (int seed = 0; seed < kSeeds; ++seed) {
    Random random(seed);
    OwnWorld world(random.between(1, 40), random.between(1, 30), GetParam());
    world.Randomise(random);
    OwnWorld expected = world;
    const LF_Rect r = RandomRect(random, world.World()->width, world.World()->height);
    const LF_Pixel8 colour{static_cast<uint8_t>(random.between(0, 255)), static_cast<uint8_t>(random.between(0, 255)),
                           static_cast<uint8_t>(random.between(0, 255)), static_cast<uint8_t>(random.between(0, 255))};
    const LF_Pixel8* c = seed % 3 == 0 ? nullptr : &colour;
    // Steps of 3 and 5 mix the cases: seed 3 has no colour, seed 5 no rectangle, and seeds 0, 15,
    // 30 and 45 have neither.
    const LF_Rect* rp = seed % 5 == 0 ? nullptr : &r;
    ASSERT_EQ(host::images::Fill(world.World(), c, rp), per_pixel::Fill(expected.World(), c, rp));
    ASSERT_TRUE(SamePixels(world, expected)) << "seed " << seed;
  }
}

TEST_P(RowImagesOfOneDepth, PremultiplyBothWaysMatchesThePixelForm) {
  for (int seed = 0; seed < kSeeds; ++seed) {
    Random random(seed);
    OwnWorld world(random.between(1, 40), random.between(1, 30), GetParam());
    world.Randomise(random);
    OwnWorld expected = world;
    // The backward runs start from random pixels that were never premultiplied, so colours larger
    // than their alpha occur as well.
    const bool forward = seed % 2 == 0;
    ASSERT_EQ(host::images::Premultiply(world.World(), forward), per_pixel::Premultiply(expected.World(), forward));
    ASSERT_TRUE(SamePixels(world, expected)) << "seed " << seed << (forward ? " forward" : " back");
  }
}

INSTANTIATE_TEST_SUITE_P(Depths, RowImagesOfOneDepth, ::testing::ValuesIn(kDepths),
                         [](const auto& param_info) { return std::string("Depth") + Name(param_info.param); });

// Every 8-bit pixel, both directions: the tables hold what the pixel form
// computes.
TEST(RowImagesPremultiply, EveryEightBitPixelBothWays) {
  // Alpha is the row and the colour value the column. Red runs up and green down, so each alpha
  // meets all 256 values in both channels; the pixel at row 10, column 3 is {10, 3, 252, 0}.
  for (const bool forward : {true, false}) {
    OwnWorld world(256, 256, Depth::k8);
    for (int a = 0; a < 256; ++a) {
      for (int v = 0; v < 256; ++v) {
        // The row offset is in bytes and has to be added before the cast; v then counts whole
        // pixels.
        auto* p = reinterpret_cast<LF_Pixel8*>(static_cast<uint8_t*>(world.World()->data) +
                                              a * world.World()->rowbytes) + v;
        *p = {static_cast<uint8_t>(a), static_cast<uint8_t>(v), static_cast<uint8_t>(255 - v), 0};
      }
    }
    OwnWorld expected = world;
    host::images::Premultiply(world.World(), forward);
    per_pixel::Premultiply(expected.World(), forward);
    EXPECT_TRUE(SamePixels(world, expected)) << (forward ? "forward" : "back");
  }
}

}  // namespace
}  // namespace lumora::testing
