// Fills of the raster back end: fill rules, edge coverage, premultiplied
// colour, curves and byte order.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "RasterCanvas.h"

namespace {

using drawing_test::kOpaqueWhite;
using drawing_test::RasterCanvas;
using teskui::pennix::Color;
using teskui::pennix::PathP;
using teskui::pennix::Point;

// A square on the path, clockwise on screen or the other way round.
void AddSquare(PathP& path, float left, float top, float side, bool clockwise) {
  const Point corners[4] = {{left, top}, {left + side, top}, {left + side, top + side}, {left, top + side}};
  path->MoveTo(corners[0]);
  // Both directions start at corners[0]. Clockwise visits 1, 2, 3; the other way 4 - i gives 3, 2,
  // 1.
  for (int i = 1; i < 4; ++i) path->LineTo(clockwise ? corners[i] : corners[4 - i]);
  path->Close();
}

// One row of the ring table. Even-odd (0) counts crossings, so the inner square's direction does
// not matter: two crossings leave a hole. Non-zero (1) adds up directions: the same winding gives
// 1 + 1 = 2 and stays filled, the opposite gives 1 - 1 = 0 and a hole.
struct RingCase {
  const char* name;
  bool inner_same_winding;
  int fill_rule;
  bool hole_filled;
};

class RingFill : public testing::TestWithParam<RingCase> {};

TEST_P(RingFill, HoleFollowsWindingAndRule) {
  const RingCase& c = GetParam();
  RasterCanvas canvas(64, 64);
  PathP ring = canvas.Path();
  // Both squares must be on the one path, since the fill rule weighs their windings together;
  // filled separately, the inner one could never cut a hole.
  AddSquare(ring, 10, 10, 40, true);
  AddSquare(ring, 20.5f, 20.5f, 19.0f, c.inner_same_winding);  // inner edges through pixel middles
  canvas.surface->Fill(*ring, *canvas.Brush(kOpaqueWhite), c.fill_rule);

  EXPECT_EQ(canvas.Alpha(30, 30), c.hole_filled ? 255 : 0);
  EXPECT_EQ(canvas.Alpha(25, 35), c.hole_filled ? 255 : 0);
  // Pixels the inner edges halve: half covered beside an empty hole.
  const int edge = c.hole_filled ? 255 : 128;
  // The hole runs from 20.5 to 39.5, so pixels 20 and 39 each keep half their area in the ring:
  // 0.5 · 255 = 127.5. The margin of 1 leaves the rounding open.
  EXPECT_NEAR(canvas.Alpha(20, 30), edge, 1);
  EXPECT_NEAR(canvas.Alpha(39, 30), edge, 1);
  EXPECT_NEAR(canvas.Alpha(30, 20), edge, 1);
  EXPECT_NEAR(canvas.Alpha(30, 39), edge, 1);
  EXPECT_EQ(canvas.Alpha(15, 15), 255);  // the ring itself
  EXPECT_EQ(canvas.Alpha(45, 30), 255);
  EXPECT_EQ(canvas.Alpha(5, 5), 0);  // outside
  EXPECT_EQ(canvas.Alpha(55, 30), 0);
}

// The name field becomes part of the test's name, so it has to be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(WindingByRule, RingFill,
                         testing::Values(RingCase{"SameWindingEvenOdd", true, 0, false},
                                         RingCase{"OppositeWindingEvenOdd", false, 0, false},
                                         RingCase{"SameWindingNonZero", true, 1, true},
                                         RingCase{"OppositeWindingNonZero", false, 1, false}),
                         [](const testing::TestParamInfo<RingCase>& param_info) { return param_info.param.name; });

TEST(RasterFill, EdgesThroughPixelMiddlesGiveHalfCoverage) {
  RasterCanvas canvas(32, 32);
  PathP rect = canvas.Path();
  rect->MoveTo({10.5f, 8.5f});
  rect->LineTo({20.5f, 8.5f});
  rect->LineTo({20.5f, 20.0f});
  rect->LineTo({10.5f, 20.0f});
  rect->Close();
  canvas.surface->Fill(*rect, *canvas.Brush(kOpaqueWhite), 1);

  // Pixel n spans n to n + 1. The edges at 10.5 and 20.5 therefore halve columns 10 and 20, and
  // the corner pixel keeps 0.5 · 0.5 · 255, about 64.
  EXPECT_NEAR(canvas.Alpha(10, 15), 128, 1);  // left edge
  EXPECT_NEAR(canvas.Alpha(20, 15), 128, 1);  // right edge
  EXPECT_NEAR(canvas.Alpha(15, 8), 128, 1);   // top edge
  EXPECT_NEAR(canvas.Alpha(10, 8), 64, 1);    // corner: a quarter
  EXPECT_EQ(canvas.Alpha(15, 15), 255);
  EXPECT_EQ(canvas.Alpha(15, 20), 0);  // bottom edge on a pixel boundary
  EXPECT_EQ(canvas.Alpha(9, 15), 0);
}

TEST(RasterFill, DiagonalEdgeSplitsPixelsInHalf) {
  RasterCanvas canvas(16, 16);
  PathP triangle = canvas.Path();
  triangle->MoveTo({0, 0});
  triangle->LineTo({16, 0});
  triangle->LineTo({16, 16});
  triangle->Close();
  canvas.surface->Fill(*triangle, *canvas.Brush(kOpaqueWhite), 1);
  // The diagonal cuts these pixels from corner to corner. The margin of 9 leaves room for
  // approximated coverage.
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(canvas.Alpha(i, i), 128, 9) << i;
  EXPECT_EQ(canvas.Alpha(12, 3), 255);
  EXPECT_EQ(canvas.Alpha(3, 12), 0);
}

TEST(RasterFill, ColourIsStoredPremultipliedAndComposedOver) {
  RasterCanvas canvas(8, 8);
  PathP rect = canvas.Path();
  AddSquare(rect, 0, 0, 8, true);
  // The brush gives red, green, blue, alpha, while the bytes read back are alpha first. Blue is
  // stored as 0.5 · 0.5 · 255, about 64.
  canvas.surface->Fill(*rect, *canvas.Brush({1.0f, 0.0f, 0.5f, 0.5f}), 1);
  // The pointer looks into the canvas's own pixels, so the checks after the second fill read the
  // new values through it.
  const std::uint8_t* p = canvas.Pixel(3, 3);
  EXPECT_EQ(p[0], 128);  // alpha
  EXPECT_EQ(p[1], 128);  // red × alpha
  EXPECT_EQ(p[2], 0);
  EXPECT_EQ(p[3], 64);

  // Half-transparent blue over it: 0.5·src + 0.5·dst.
  canvas.surface->Fill(*rect, *canvas.Brush({0.0f, 0.0f, 1.0f, 0.5f}), 1);
  // Premultiplied source over destination: alpha 127.5 + 0.5 · 128 is about 191, red 0 + 0.5 · 128
  // = 64, blue 127.5 + 0.5 · 64 is about 160.
  EXPECT_NEAR(p[0], 191, 1);
  EXPECT_NEAR(p[1], 64, 1);
  EXPECT_NEAR(p[2], 0, 1);
  EXPECT_NEAR(p[3], 160, 1);
}

TEST(RasterFill, CircleFromArcsHasItsArea) {
  RasterCanvas canvas(64, 64);
  PathP circle = canvas.Path();
  circle->Arc({32.0f, 32.0f}, 20.0f, 0.0f, 360.0f);
  circle->Close();
  canvas.surface->Fill(*circle, *canvas.Brush(kOpaqueWhite), 1);
  // Summing coverage gives the filled area in pixels. The true circle has 1256.6, and the accepted
  // range is about 1244.1 to 1257.1.
  double area = 0.0;
  for (int y = 0; y < 64; ++y) {
    for (int x = 0; x < 64; ++x) area += canvas.Alpha(x, y) / 255.0;
  }
  // Chords stray at most 0.1 pixel inside the true circle.
  EXPECT_LE(area, std::numbers::pi * 20.0 * 20.0 + 0.5);
  EXPECT_GE(area, std::numbers::pi * 19.9 * 19.9);
  EXPECT_EQ(canvas.Alpha(32, 32), 255);
  EXPECT_EQ(canvas.Alpha(32, 10), 0);  // 22 from the centre
  // The far corner of this pixel is about 19.03 from the centre, still inside the 19.9 that the
  // chords reach at the least, so it is fully covered.
  EXPECT_EQ(canvas.Alpha(32, 13), 255);
}

struct LayoutCase {
  const char* name;
  int layout;
  std::uint8_t bytes[4];
};

class ByteOrder : public testing::TestWithParam<LayoutCase> {};

TEST_P(ByteOrder, OpaqueRedLandsInLayoutOrder) {
  const LayoutCase& c = GetParam();
  RasterCanvas canvas(4, 4, c.layout);
  // The canvas can hold a null surface if its layout is refused; stopping here keeps the next line
  // from dereferencing it.
  ASSERT_TRUE(canvas.surface);
  // With opaque red, premultiplying changes nothing, so the bytes depend on the layout's order
  // alone.
  canvas.surface->PaintRect({0, 0, 4, 4}, {1.0f, 0.0f, 0.0f, 1.0f});
  const std::uint8_t* p = canvas.Pixel(1, 2);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(p[i], c.bytes[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Layouts, ByteOrder,
                         testing::Values(LayoutCase{"AlphaRedGreenBlue", 5, {255, 255, 0, 0}},
                                         LayoutCase{"BlueGreenRedAlpha", 7, {0, 0, 255, 255}}),
                         [](const testing::TestParamInfo<LayoutCase>& param_info) { return param_info.param.name; });

TEST(RasterFill, FarOffGeometryIsClippedAway) {
  RasterCanvas canvas(8, 8);
  PathP huge = canvas.Path();
  // These coordinates are far beyond a 32-bit integer, so they have to be clipped before any
  // conversion to pixel positions. The long edge still follows y = x through the canvas, which the
  // two checks on either side of it confirm.
  huge->MoveTo({-1.0e12f, -1.0e12f});
  huge->LineTo({1.0e12f, -1.0e12f});
  huge->LineTo({1.0e12f, 1.0e12f});
  huge->Close();
  canvas.surface->Fill(*huge, *canvas.Brush(kOpaqueWhite), 1);
  EXPECT_EQ(canvas.Alpha(6, 1), 255);  // above the diagonal
  EXPECT_EQ(canvas.Alpha(1, 6), 0);
}

TEST(RasterSupplier, RefusesBadSurfaces) {
  const auto supplier = teskui::pennix::CreateRasterSupplier(false);
  EXPECT_FALSE(supplier->PrefersLayout5());
  // 64 bytes are exactly four rows of 16, and 16 is four pixels of 4 bytes. The refused calls on
  // this buffer each change one argument from that valid set: layout 6, stride 8, a null buffer,
  // width 0.
  std::vector<std::uint8_t> pixels(64);
  EXPECT_FALSE(supplier->CreateSurface(4, 4, 16, 6, pixels.data()));   // unknown layout
  EXPECT_FALSE(supplier->CreateSurface(4, 4, 8, 5, pixels.data()));    // stride shorter than a row
  EXPECT_FALSE(supplier->CreateSurface(4, 4, 16, 5, nullptr));
  EXPECT_FALSE(supplier->CreateSurface(0, 4, 16, 5, pixels.data()));
  EXPECT_FALSE(supplier->CreateScratchSurface(0, 0));
  EXPECT_TRUE(supplier->CreateSurface(4, 4, 16, 7, pixels.data()));
  EXPECT_TRUE(supplier->CreateScratchSurface(4, 4));
}

}  // namespace
