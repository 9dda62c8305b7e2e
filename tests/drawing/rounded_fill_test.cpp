// Rounded fills through a Pennix handle.
#include <gtest/gtest.h>

#include "RasterCanvas.h"
#include "teskui/utils/RoundedFill.h"

namespace {

using drawing_test::RasterCanvas;

TEST(RoundedFill, RoundsOnlyTheNamedCorners) {
  RasterCanvas canvas(40, 20);
  const teskui::pennix::Pennix drawer(canvas.supplier.Get(), canvas.surface.Get());
  teskui::utils::DrawRoundedFill(drawer, {0, 0, 40, 20}, {0, 0, 0, 1},
                                 7.0f, teskui::utils::kCornerTopLeft | teskui::utils::kCornerBottomRight);
  EXPECT_EQ(canvas.Alpha(0, 0), 0);     // rounded
  EXPECT_EQ(canvas.Alpha(39, 19), 0);   // rounded
  EXPECT_EQ(canvas.Alpha(39, 0), 255);  // square
  EXPECT_EQ(canvas.Alpha(0, 19), 255);  // square
  EXPECT_EQ(canvas.Alpha(20, 0), 255);
  EXPECT_EQ(canvas.Alpha(20, 10), 255);
  EXPECT_EQ(canvas.Alpha(3, 3), 255);   // inside the arc of radius 7 about (7, 7)
}

TEST(RoundedFill, AllCornersWithTheRadiusCappedAtHalfTheShortSide) {
  RasterCanvas canvas(40, 20);
  const teskui::pennix::Pennix drawer(canvas.supplier.Get(), canvas.surface.Get());
  teskui::utils::DrawRoundedFill(drawer, {0, 0, 40, 20}, {0, 0, 0, 0.4f}, 50.0f, teskui::utils::kAllCorners);
  // A stadium of radius 10: the ends are half discs about (10, 10) and (30, 10).
  EXPECT_EQ(canvas.Alpha(1, 10), 102);
  EXPECT_EQ(canvas.Alpha(1, 1), 0);
  EXPECT_EQ(canvas.Alpha(38, 18), 0);
  EXPECT_EQ(canvas.Alpha(20, 0), 102);
}

}  // namespace
