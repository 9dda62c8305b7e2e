// The recording back end.
#include <gtest/gtest.h>

#include "pennix/RecordingSurface.h"
#include "pennix/Suppliers.h"
#include "teskui/pennix/Pennix.h"

namespace {

using teskui::pennix::FontP;
using teskui::pennix::PathVerb;
using teskui::pennix::RecordedKind;

// Calls a recording surface as a drawing program would, then compares the shared log with the
// calls made. The test keeps one reference to the log and hands it to the supplier; operations on
// the surface append entries in call order, so the checks address them by index. Path geometry is
// logged after the current transform is applied, and questions such as measuring text or testing
// the clip are both answered and logged. Creating paths, brushes, pens and fonts leaves no entry.
TEST(Recording, KeepsOperationsInOrderWithDeviceGeometry) {
  auto log = std::make_shared<teskui::pennix::RecordingLog>();
  teskui::pennix::SupplierP supplier(teskui::pennix::CreateRecordingSupplier(log, false));
  EXPECT_FALSE(supplier->PrefersLayout5());
  teskui::pennix::SurfaceP surface(supplier->CreateScratchSurface(100, 100));
  surface->SetPolicies(2, 0);
  surface->SaveState();
  surface->Transform(teskui::pennix::Affine::Translation(10, 20));
  teskui::pennix::PathP path(supplier->CreatePath());
  path->MoveTo({1, 2});
  path->LineTo({3, 4});
  path->Close();
  teskui::pennix::BrushP brush(supplier->CreateBrush({0.5f, 0.25f, 1.0f, 0.4f}));
  surface->Fill(*path, *brush, 0);
  teskui::pennix::PenP pen(supplier->CreatePen({0, 0, 0, 0.5f}, 1.5f));
  pen->SetDashes({3, 6});
  surface->Stroke(*path, *pen);
  // Ends the translation before the text is drawn, so its origin is logged as given, while the
  // fill and stroke above are shifted.
  surface->RestoreState();
  FontP font(supplier->CreateFont(u"Pennix Sans", 0, 10.0f));
  const float measured = surface->MeasureText(*font, u"abc", -1);
  EXPECT_GT(measured, 0.0f);
  surface->DrawText(u"abc", *font, *brush, {50, 60}, 1, 0, 0);
  surface->Flush();

  const auto ops = log->Ops();
  const std::vector<RecordedKind> kinds = {RecordedKind::kSetPolicies, RecordedKind::kSaveState,
                                           RecordedKind::kTransform,   RecordedKind::kFill,
                                           RecordedKind::kStroke,      RecordedKind::kRestoreState,
                                           RecordedKind::kMeasureText, RecordedKind::kDrawText,
                                           RecordedKind::kFlush};
  // The loop below indexes both lists, so a wrong count has to stop the test first.
  ASSERT_EQ(ops.size(), kinds.size());
  for (std::size_t i = 0; i < kinds.size(); ++i) EXPECT_EQ(ops[i].kind, kinds[i]) << i;
  EXPECT_EQ(ops[0].values[0], 2);
  EXPECT_EQ(ops[0].values[1], 0);

  const auto& fill = ops[3];
  ASSERT_EQ(fill.geometry.size(), 3u);
  EXPECT_EQ(fill.geometry[0].verb, PathVerb::kMove);
  // The translation by (10, 20) is already applied: (1, 2) becomes (11, 22).
  EXPECT_EQ(fill.geometry[0].pt[0], (teskui::pennix::Point{11, 22}));
  EXPECT_EQ(fill.geometry[1].pt[0], (teskui::pennix::Point{13, 24}));
  EXPECT_EQ(fill.geometry[2].verb, PathVerb::kClose);
  EXPECT_EQ(fill.fill_rule, 0);
  EXPECT_FLOAT_EQ(fill.color.alpha, 0.4f);

  EXPECT_FLOAT_EQ(ops[4].pen_width, 1.5f);
  EXPECT_EQ(ops[4].dashes, (std::vector<float>{3, 6}));
  EXPECT_EQ(ops[7].origin, (teskui::pennix::Point{50, 60}));  // after the restore: no translation
  EXPECT_EQ(ops[7].alignment, 1);
  EXPECT_EQ(ops[7].text, u"abc");
  // Exact equality is meant: the log keeps the very number the caller received.
  EXPECT_EQ(ops[6].measured, measured);
  EXPECT_EQ(ops[6].values[0], -1);
}

}  // namespace

namespace {

TEST(Recording, ClipBoundsTestsAreAnsweredAndRecorded) {
  auto log = std::make_shared<teskui::pennix::RecordingLog>();
  teskui::pennix::SupplierP supplier(teskui::pennix::CreateRecordingSupplier(log));
  std::vector<std::uint8_t> pixels(64 * 64 * 4);
  teskui::pennix::SurfaceP surface(supplier->CreateSurface(64, 64, 64 * 4, 5, pixels.data()));
  teskui::pennix::PathP clip(supplier->CreatePath());
  clip->MoveTo({0, 0});
  clip->LineTo({20, 0});
  clip->LineTo({20, 20});
  clip->LineTo({0, 20});
  clip->Close();
  surface->PushState();
  surface->ClipToPath(*clip, 1);
  // The rectangle spans 15 to 25 and the clip ends at 20, so a partial overlap counts as inside.
  EXPECT_TRUE(surface->IsRectInClipBounds(15, 15, 10, 10));
  EXPECT_FALSE(surface->IsRectInClipBounds(30, 5, 4, 4));
  EXPECT_FALSE(surface->IsRectInClipBounds(5, 5, 0, 4));  // empty
  surface->PopState();
  // The same rectangle was refused under the clip; popping the state removes the clip, and the
  // answer turns true.
  EXPECT_TRUE(surface->IsRectInClipBounds(30, 5, 4, 4));
  surface->PaintRect({0, 0, 64, 64}, {1, 1, 1, 1});

  const auto ops = log->Ops();
  // The entries are push, clip, three tests, pop, one more test and the paint, so the test after
  // the pop has index 6.
  ASSERT_EQ(ops.size(), 8u);
  EXPECT_EQ(ops[1].kind, RecordedKind::kClip);
  EXPECT_EQ(ops[1].fill_rule, 1);
  EXPECT_EQ(ops[2].kind, RecordedKind::kClipBoundsTest);
  EXPECT_TRUE(ops[2].answer);
  EXPECT_EQ(ops[3].values[0], 30);
  EXPECT_FALSE(ops[3].answer);
  EXPECT_TRUE(ops[6].answer);
  // The buffer starts zeroed, and the opaque white paint would have left other bytes had it
  // reached the pixels.
  for (std::uint8_t byte : pixels) ASSERT_EQ(byte, 0);  // recording draws nothing
}

}  // namespace
