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
    TestAnalysisEffect::ResetBannerImageCache();
    UseSupplier(teskui::pennix::CreateRecordingSupplier(recording));
  }
  ~BannerCacheTest() override { TestAnalysisEffect::ResetBannerImageCache(); }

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
  qel::analysis::effect::BannerImageCache::_Insert(*effect_object, {4, u"Analyzing"}, other);
  EXPECT_EQ(qel::analysis::effect::BannerImageCache::find(*effect_object, {4, u"Analyzing"}), other);
  EXPECT_EQ(qel::analysis::effect::BannerImageCache::find(*effect_object, {4, u"Other"}), nullptr);
  EXPECT_EQ(first->Width() > 0, true);  // still valid for a holder
}

TEST_F(BannerCacheTest, ConcurrentRendersDrawOnce) {
  struct Shared {
    std::mutex mutex;
    std::condition_variable done;
    int finished = 0;
    std::vector<std::shared_ptr<TestAnalysisEffect>> effects;
    std::vector<boost::shared_ptr<qel::effect::World8>> images;
  };
  auto shared = std::make_shared<Shared>();
  for (int i = 0; i < 4; ++i) shared->effects.push_back(Effect(24));
  shared->images.resize(shared->effects.size());
  for (size_t i = 0; i < shared->effects.size(); ++i) {
    std::thread([shared, i] {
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
  for (const auto& image : shared->images) EXPECT_EQ(image, shared->images[0]);
}

}  // namespace
}  // namespace vistrel::testing
