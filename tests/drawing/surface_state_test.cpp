// Drawing state of surfaces: clip with save and restore, the clip-bounds
// test, the transform stack and policies.
#include <gtest/gtest.h>

#include "RasterCanvas.h"
#include "pennix/SurfaceBase.h"

namespace {

using drawing_test::RasterCanvas;
using teskui::pennix::Affine;
using teskui::pennix::Color;

constexpr Color kRed{1.0f, 0.0f, 0.0f, 1.0f};
constexpr Color kBlue{0.0f, 0.0f, 1.0f, 1.0f};

TEST(SurfaceState, ClipHoldsUntilRestored) {
  RasterCanvas canvas(32, 32);
  auto& surface = canvas.surface;
  surface->SaveState();
  auto clip = canvas.Path();
  clip->MoveTo({4, 4});
  clip->LineTo({12, 4});
  clip->LineTo({12, 12});
  clip->LineTo({4, 12});
  clip->Close();
  // The clip covers 4 to 12 on both axes, right and bottom edges excluded.
  surface->ClipToPath(*clip, 1);

  // This rectangle spans 10 to 14 and lies only partly inside, which is enough for a yes. The next
  // one starts at 12 and merely touches the clip's corner, which is not.
  EXPECT_TRUE(surface->IsRectInClipBounds(10, 10, 4, 4));
  EXPECT_FALSE(surface->IsRectInClipBounds(12, 12, 4, 4));
  EXPECT_FALSE(surface->IsRectInClipBounds(20, 0, 5, 5));

  surface->PaintRect({0, 0, 32, 32}, kRed);
  // Pixel bytes run alpha, red, green, blue, so index 1 is red and index 3 is blue.
  EXPECT_EQ(canvas.Pixel(8, 8)[1], 255);
  EXPECT_EQ(canvas.Alpha(3, 8), 0);
  EXPECT_EQ(canvas.Alpha(20, 20), 0);

  surface->RestoreState();
  // The same rectangle was refused under the clip, so the answer follows the restored state.
  EXPECT_TRUE(surface->IsRectInClipBounds(20, 0, 5, 5));
  surface->PaintRect({16, 16, 8, 8}, kBlue);
  EXPECT_EQ(canvas.Pixel(20, 20)[3], 255);
  EXPECT_EQ(canvas.Pixel(8, 8)[1], 255);  // the first paint stays
}

TEST(SurfaceState, NestedClipsIntersect) {
  RasterCanvas canvas(32, 32);
  auto& surface = canvas.surface;
  const auto clip_to = [&](float l, float t, float r, float b) {
    auto path = canvas.Path();
    path->MoveTo({l, t});
    path->LineTo({r, t});
    path->LineTo({r, b});
    path->LineTo({l, b});
    path->Close();
    surface->ClipToPath(*path, 0);
  };
  clip_to(0, 0, 16, 16);
  // Together the clips leave 8 to 16. Pixel (20, 20) lies in the second clip only and would be
  // painted if a new clip replaced the old one.
  clip_to(8, 8, 24, 24);
  surface->PaintRect({0, 0, 32, 32}, kRed);
  EXPECT_EQ(canvas.Alpha(12, 12), 255);
  EXPECT_EQ(canvas.Alpha(4, 4), 0);
  EXPECT_EQ(canvas.Alpha(20, 20), 0);
}

TEST(SurfaceState, TransformsComposeAndPopRestoresThem) {
  RasterCanvas canvas(32, 32);
  auto& surface = canvas.surface;
  surface->PushState();
  surface->Transform(Affine::Translation(10, 0));
  // The transform added last acts on a point first: (2, 1) scales about (1, 1) to (3, 1), then
  // moves to (13, 1). The other order would give (23, 1).
  surface->Transform(Affine::ScalingAbout(2.0, 2.0, {1.0f, 1.0f}));
  // (1, 1) stays at (1, 1) before the translation: device (11, 1).
  EXPECT_EQ(surface->GetTransform().Apply({1.0f, 1.0f}), (teskui::pennix::Point{11.0f, 1.0f}));
  EXPECT_EQ(surface->GetTransform().Apply({2.0f, 1.0f}), (teskui::pennix::Point{13.0f, 1.0f}));
  surface->PaintRect({1, 1, 1, 1}, kRed);  // device 11..13 × 1..3
  EXPECT_EQ(canvas.Alpha(11, 1), 255);
  EXPECT_EQ(canvas.Alpha(12, 2), 255);
  EXPECT_EQ(canvas.Alpha(13, 2), 0);
  surface->PopState();
  EXPECT_TRUE(surface->GetTransform().IsIdentity());
  surface->PopState();  // unbalanced: nothing happens
  EXPECT_TRUE(surface->GetTransform().IsIdentity());
}

TEST(SurfaceState, PoliciesAreKept) {
  RasterCanvas canvas(4, 4);
  canvas.surface->SetPolicies(2, 0);
  // The policy getters are reached through SurfaceBase, so the cast must succeed before they are
  // called.
  const auto* base = dynamic_cast<teskui::pennix::SurfaceBase*>(canvas.surface.Get());
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base->GetFirstPolicy(), 2);
  EXPECT_EQ(base->GetSecondPolicy(), 0);
}

}  // namespace
