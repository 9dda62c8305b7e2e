/*
 * Checks how status banners are drawn, and how their images are cached, by recording drawing
 * operations instead of looking at pixels. One fixture counts text draws to tell a cache hit from
 * a fresh render, including renders from several threads. The other sends a draw event through a
 * replaceable coordinate mapping and inspects the recorded band, text and state changes. The
 * banner cache outlives a single effect object, so it has to be reset around each test that uses
 * it.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "pennix/RecordingSurface.h"
#include "pennix/Suppliers.h"
#include "tests/analysis_effect/analysis_fixture.h"

namespace vistrel::testing {
namespace {

using teskui::pennix::RecordedKind;
using teskui::pennix::RecordedOp;

class BannerCacheTest : public AnalysisEffectTest {
 protected:
  BannerCacheTest() {
    // An image left by an earlier test would turn an expected draw into a hit and spoil the
    // counts.
    TestAnalysisEffect::ResetBannerImageCache();
    UseSupplier(teskui::pennix::CreateRecordingSupplier(recording));
  }
  ~BannerCacheTest() override { TestAnalysisEffect::ResetBannerImageCache(); }

  // Returns copies in drawing order, so a result kept by a test does not change when more is
  // drawn.
  std::vector<RecordedOp> TextsDrawn() const {
    std::vector<RecordedOp> texts;
    for (const RecordedOp& op : recording->Ops()) {
      if (op.kind == RecordedKind::kDrawText) texts.push_back(op);
    }
    return texts;
  }

  std::shared_ptr<teskui::pennix::RecordingLog> recording = std::make_shared<teskui::pennix::RecordingLog>();
};

TEST_F(BannerCacheTest, EachCodeAndMessageIsDrawnOnce) {
  auto effect_object = Effect(24);
  const auto first = effect_object->GetBannerImage(6, u"Solving");
  ASSERT_NE(first, nullptr);
  const auto again = effect_object->GetBannerImage(6, u"Solving");
  EXPECT_EQ(again, first);
  ASSERT_EQ(TextsDrawn().size(), 1u);  // the hit drew nothing
  EXPECT_FLOAT_EQ(TextsDrawn()[0].font_size, 48.0f);
  EXPECT_FLOAT_EQ(TextsDrawn()[0].color.alpha, 1.0f);

  // The code is part of the key: the same text under code 7 is drawn anew, at alpha 0.4 instead of
  // 1.
  const auto dimmed = effect_object->GetBannerImage(7, u"Solving");
  EXPECT_NE(dimmed, first);
  ASSERT_EQ(TextsDrawn().size(), 2u);
  EXPECT_FLOAT_EQ(TextsDrawn()[1].color.alpha, 0.4f);
  EXPECT_EQ(effect_object->GetBannerImageCache()->size(), 2u);
  // A prefix is its own key.
  effect_object->GetBannerImage(6, u"Solv");
  EXPECT_EQ(effect_object->GetBannerImageCache()->size(), 3u);
}

TEST_F(BannerCacheTest, InsertReplacesTheImageOfAKey) {
  auto effect_object = Effect(24);
  const auto first = effect_object->GetBannerImage(4, u"Analyzing");
  const auto other = effect_object->GetBannerImage(5, u"Solving");
  // Puts the image of one key under another, so the lookup can tell replacement from keeping the
  // first entry by pointer alone.
  qel::analysis::effect::BannerImageCache::_Insert(*effect_object, {4, u"Analyzing"}, other);
  EXPECT_EQ(qel::analysis::effect::BannerImageCache::find(*effect_object, {4, u"Analyzing"}), other);
  EXPECT_EQ(qel::analysis::effect::BannerImageCache::find(*effect_object, {4, u"Other"}), nullptr);
  EXPECT_EQ(first->Width() > 0, true);  // still valid for a holder
}

TEST_F(BannerCacheTest, ConcurrentRendersDrawOnce) {
  // State shared with the detached threads. Each thread holds a shared_ptr to it, so the mutex,
  // effects and results stay alive if the watchdog ends the test while a render is still running.
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    std::vector<std::shared_ptr<TestAnalysisEffect>> effects;
    std::vector<boost::shared_ptr<qel::effect::World8>> images;
  };
  auto shared = std::make_shared<Shared>();
  // Effects are created here, before a thread starts, because Effect() refills the fixture's
  // single parameter array on each call.
  for (int i = 0; i < 4; ++i) shared->effects.push_back(Effect(24));
  // Sized up front so that each thread assigns its own slot and the vector never reallocates under
  // them.
  shared->images.resize(shared->effects.size());
  for (size_t i = 0; i < shared->effects.size(); ++i) {
    std::thread([shared, i] {
      // Rendered before taking the lock; holding it here would run the renders one after another
      // and hide a duplicate draw.
      auto image = shared->effects[i]->GetBannerImage(4, u"Analyzing in background");
      const std::lock_guard lock(shared->mutex);
      shared->images[i] = std::move(image);
      ++shared->finished;
      shared->done.notify_all();
    }).detach();
  }
  std::unique_lock lock(shared->mutex);
  // Watchdog: a hang fails the test instead of blocking the suite.
  ASSERT_TRUE(shared->done.wait_for(lock, std::chrono::seconds(10), [&] { return shared->finished == 4; }));
  EXPECT_EQ(TextsDrawn().size(), 1u);
  // Pointer equality: the threads must receive the same image, not equal copies.
  for (const auto& image : shared->images) EXPECT_EQ(image, shared->images[0]);
}

}  // namespace
}  // namespace vistrel::testing

namespace vistrel::testing {
namespace {

// A panel that shows the layer at `scale` of its size.
class StatusBannerTest : public AnalysisEffectTest {
 protected:
  // Scales the point in place, truncating toward zero. The factor comes through refcon because a
  // static callback has no access to the fixture.
  static LF_Err SourceToFrame(void* refcon, LF_ContextH, LF_FixedPoint* point) {
    const double scale = *static_cast<double*>(refcon);
    point->x = static_cast<int32_t>(point->x * scale);
    point->y = static_cast<int32_t>(point->y * scale);
    return 0;
  }
  static LF_Err Refuse(void*, LF_ContextH, LF_FixedPoint*) { return 9; }

  void Draw(const std::u16string& message) {
    event.event_type = 4;
    event.callbacks.refcon = &scale;
    // Installed only when the test has not set its own mapping, which is how the refusal test gets
    // its callback through.
    if (event.callbacks.source_to_frame == nullptr) event.callbacks.source_to_frame = &SourceToFrame;
    auto surface = supplier->CreateScratchSurface(2000, 2000);
    teskui::pennix::Pennix pennix(supplier.get(), surface.get());
    Effect(15, &event)->DrawStatusBanner(&pennix, message);
  }

  std::vector<RecordedOp> Ops(RecordedKind kind) const {
    std::vector<RecordedOp> found;
    for (const RecordedOp& op : recording->Ops()) {
      if (op.kind == kind) found.push_back(op);
    }
    return found;
  }

  // Passed by address, so a test can change it up to the moment it calls Draw().
  double scale = 1.0;
  LF_EventExtra event{};
  std::shared_ptr<teskui::pennix::RecordingLog> recording = std::make_shared<teskui::pennix::RecordingLog>();
  // Must stay declared after recording: members are initialised in declaration order and this one
  // uses the log.
  boost::intrusive_ptr<teskui::pennix::SupplierInterface> supplier = teskui::pennix::CreateRecordingSupplier(recording);
};

TEST_F(StatusBannerTest, RedBandAndCentredTextScaledToTheLayer) {
  Draw(u"Analysis solve failed.");  // under 1120 wide at 48 points: the 1200 minimum sets the scale
  ASSERT_EQ(Ops(RecordedKind::kSaveState).size(), 1u);
  ASSERT_EQ(Ops(RecordedKind::kRestoreState).size(), 1u);
  // The restore must be the last operation, so that the clip and other state do not leak to
  // whoever draws next.
  EXPECT_EQ(recording->Ops().back().kind, RecordedKind::kRestoreState);
  EXPECT_EQ(Ops(RecordedKind::kClip).size(), 1u);
  // Equal red colours: one plain rectangle.
  const auto rects = Ops(RecordedKind::kPaintRect);
  ASSERT_EQ(rects.size(), 1u);
  EXPECT_NEAR(rects[0].color.red, 197.0f / 255.0f, 1e-6);
  EXPECT_FLOAT_EQ(rects[0].color.alpha, 1.0f);
  const auto texts = Ops(RecordedKind::kDrawText);
  ASSERT_EQ(texts.size(), 1u);
  // The layer is 640 wide at scale 1, so the factor is about 0.533 and the 48 point text comes out
  // at 25.6. The text origin is the layer's centre, 320 by 180.
  const float layout_scale = 640.0f / 1200.0f;
  EXPECT_NEAR(texts[0].font_size, 48.0f * layout_scale, 1e-4);
  EXPECT_FLOAT_EQ(texts[0].origin.x, 320.0f);
  EXPECT_FLOAT_EQ(texts[0].origin.y, 180.0f);
  EXPECT_EQ(texts[0].alignment, 1);
  EXPECT_FLOAT_EQ(texts[0].color.alpha, 0.95f);
}

TEST_F(StatusBannerTest, EmptyAreaDrawsNothing) {
  // The mapping sends each point to 0, leaving an area without size. Not even a state save may be
  // recorded.
  scale = 0.0;
  Draw(u"Unable to analyze.");
  EXPECT_TRUE(recording->Ops().empty());
}

TEST_F(StatusBannerTest, RefusedMappingIsThrown) {
  event.callbacks.source_to_frame = &Refuse;
  // The error is thrown as a plain int32_t carrying the callback's own code, so it is caught by
  // that type and compared with 9.
  try {
    Draw(u"Unable to analyze.");
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 9);
  }
  // The mapping has to fail before the state is saved, or a save would be left without its
  // restore.
  EXPECT_TRUE(Ops(RecordedKind::kSaveState).empty());
}

}  // namespace
}  // namespace vistrel::testing
