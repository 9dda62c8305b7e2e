// Strokes and dashes of the raster back end.
#include <gtest/gtest.h>

#include "RasterCanvas.h"

namespace {

using drawing_test::kOpaqueWhite;
using drawing_test::RasterCanvas;
using teskui::pennix::PenP;

// Strokes open lines on a raster canvas and reads the alpha on both sides of where the edges
// should fall. A path comes from the canvas, a pen from its supplier, and dashes or a transform
// are set before Stroke is called. Most lines are placed so that their edges meet pixel
// boundaries, which allows exact 255 and 0.
TEST(RasterStroke, DashesRepeatWithTheirPeriod) {
  RasterCanvas canvas(40, 10);
  auto line = canvas.Path();
  line->MoveTo({0.0f, 5.0f});
  line->LineTo({36.0f, 5.0f});
  PenP pen(canvas.supplier->CreatePen(kOpaqueWhite, 2.0f));
  pen->SetDashes({3.0f, 6.0f});
  canvas.surface->Stroke(*line, *pen);

  for (int x = 0; x < 36; ++x) {
    // The period is 3 + 6 = 9: columns 0 to 2 are on, 3 to 8 off, 9 to 11 on again, and 36 columns
    // hold four whole periods.
    const bool on = x % 9 < 3;
    EXPECT_EQ(canvas.Alpha(x, 4), on ? 255 : 0) << "column " << x;
    EXPECT_EQ(canvas.Alpha(x, 5), on ? 255 : 0) << "column " << x;
  }
  for (int x = 0; x < 40; ++x) {
    EXPECT_EQ(canvas.Alpha(x, 3), 0);  // the stroke is 2 wide about y = 5
    EXPECT_EQ(canvas.Alpha(x, 6), 0);
  }
}

TEST(RasterStroke, SolidStrokeCoversItsWidthAndBendsWithoutGaps) {
  RasterCanvas canvas(32, 32);
  auto corner = canvas.Path();
  corner->MoveTo({4.0f, 8.0f});
  corner->LineTo({24.0f, 8.0f});
  corner->LineTo({24.0f, 28.0f});
  PenP pen(canvas.supplier->CreatePen(kOpaqueWhite, 4.0f));
  canvas.surface->Stroke(*corner, *pen);

  // Width 4 about y = 8 covers rows 6 to 9; about x = 24 it covers columns 22 to 25.
  EXPECT_EQ(canvas.Alpha(10, 6), 255);
  EXPECT_EQ(canvas.Alpha(10, 9), 255);
  EXPECT_EQ(canvas.Alpha(10, 10), 0);
  EXPECT_EQ(canvas.Alpha(10, 5), 0);
  EXPECT_EQ(canvas.Alpha(22, 20), 255);
  EXPECT_EQ(canvas.Alpha(25, 20), 255);
  EXPECT_EQ(canvas.Alpha(26, 20), 0);
  // The outer side of the bend is rounded: covered next to the corner, not at its tip.
  EXPECT_EQ(canvas.Alpha(24, 7), 255);
  EXPECT_LT(canvas.Alpha(25, 6), 255);
  EXPECT_GT(canvas.Alpha(25, 6), 0);
  EXPECT_EQ(canvas.Alpha(3, 8), 0);  // butt end
}

TEST(RasterStroke, WidthScalesWithTheTransform) {
  RasterCanvas canvas(32, 32);
  // The transform reaches both path and pen: y = 5 becomes 10, the width 2, and x from 2 to 12
  // becomes 4 to 24.
  canvas.surface->Transform(teskui::pennix::Affine::Scaling(2.0, 2.0));
  auto line = canvas.Path();
  line->MoveTo({2.0f, 5.0f});
  line->LineTo({12.0f, 5.0f});
  PenP pen(canvas.supplier->CreatePen(kOpaqueWhite, 1.0f));
  canvas.surface->Stroke(*line, *pen);
  EXPECT_EQ(canvas.Alpha(10, 9), 255);  // device y 9..11
  EXPECT_EQ(canvas.Alpha(10, 10), 255);
  EXPECT_EQ(canvas.Alpha(10, 8), 0);
  EXPECT_EQ(canvas.Alpha(10, 11), 0);
  EXPECT_EQ(canvas.Alpha(3, 10), 0);  // starts at device x 4
  EXPECT_EQ(canvas.Alpha(23, 10), 255);
  EXPECT_EQ(canvas.Alpha(24, 10), 0);
}

}  // namespace
