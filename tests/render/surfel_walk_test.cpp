// The walk of the smart render over the surfels' source frames, against
// what the pre-render asked for, on a few hundred random frames: random
// surfels, frames without images, the current frame among the sources or
// not, and a host failure at a random call.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "kibo/Kibo_MemTrackedObject.h"
#include "lumora/host/Ledger.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "qel/analysis/effect/LayerCheckout.h"
#include "rask/RaskTesting.h"
#include "tests/render/smart_frames.h"
#include "tests/support/random.h"

namespace vistrel::testing {
namespace {

using Renderer = SurfelRenderer<LF_Pixel8>;
constexpr int kSeeds = 300;
// The highest frame id, not a count: ids 0 to 12 are registered, 13 in all.
constexpr std::int32_t kFrames = 12;
// Differs from 13, the code for a refused suite, so the two outcomes can be told apart in the
// catch.
constexpr LF_Err kInjected = 7;

// Where a failure is injected and at which matching call. An empty call also describes the default
// object, so the test looks at its own `fail` flag before using one.
struct Failure {
  std::string call;  // empty: the mask library
  int nth = 0;
};

// One of the calls the walk makes, at a small count.
Failure PickFailure(support::Random& random) {
  // All three numbers are drawn before the choice, so each kind uses up the same amount of the
  // random sequence. The per-frame calls fail at their first occurrence because a frame is checked
  // out at most once; the others use nth.
  const int kind = random.between(0, 6);
  const int nth = random.between(1, 4);
  const std::int32_t frame = random.between(0, kFrames);
  switch (kind) {
    case 0: return {"checkout_layer_pixels " + std::to_string(frame), 1};
    case 1: return {"checkin_layer_pixels " + std::to_string(frame), 1};
    case 2: return {"callback copy", nth};
    case 3: return {"callback fill", nth};
    case 4: return {"acquire LF World Suite 2", nth};
    case 5: return {"LF World Suite 2 fn0", nth};
    default: return {"", nth};
  }
}

// Builds a random scene per seed, works out the expected boxes and frame order independently, then
// holds first the pre-render's requests and then the render's walk to them. The seed in the trace
// is enough to replay a case.
TEST(SurfelWalk, TheRenderChecksOutWhatThePreRenderAskedForOnceEachInOrderAndGivesEverythingBack) {
  for (int seed = 0; seed < kSeeds; ++seed) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    support::Random random(seed);
    SmartFrames frames;
    // Set before the frames are added, since their default size depends on it.
    frames.SetDownsample(random.chance(0.3) ? 2 : 1);
    const auto [w, h] = qel::analysis::effect::GetDownsampledLayerSize(&frames.in);

    std::set<std::int32_t> imageless;
    for (std::int32_t id = 0; id <= kFrames; ++id) {
      const bool image = !random.chance(0.15);
      if (!image) imageless.insert(id);
      frames.AddFrame(id, image);
    }
    Renderer renderer;
    const int count = random.between(0, 25);
    for (int i = 0; i < count; ++i) {
      // Positions reach 30 pixels beyond each edge and sizes go down to zero, so the mix holds
      // hidden, partly visible and whole surfels.
      const float size = static_cast<float>(random.uniform(0.0, 24.0));
      renderer.Surfels().push_back(boost::make_shared<Surfel<LF_Pixel8>>(
          static_cast<float>(random.uniform(-30, w + 30)), static_cast<float>(random.uniform(-30, h + 30)),
          static_cast<float>(random.uniform(-30, w + 30)), static_cast<float>(random.uniform(-30, h + 30)), size,
          size, random.between(0, kFrames)));
    }
    const qel::analysis::effect::CurrentFrame current{!random.chance(0.1), random.between(0, kFrames)};

    // What both steps must agree on, worked out here.
    std::map<std::int32_t, PixelRect> boxes;
    // Plain pointers into surfels the renderer owns; they are valid only until the list is cleared
    // at the end of the seed.
    std::vector<const Surfel<LF_Pixel8>*> visible;
    for (const auto& s : renderer.Surfels()) {
      if (!s->IsVisible(*frames.effect)) continue;
      visible.push_back(s.get());
      const PixelRect r = s->GetSourcePixelRect();
      auto [it, fresh] = boxes.try_emplace(s->SourceFrame(), r);
      if (!fresh) {
        // The right and bottom edges are taken before left and top are overwritten, because they
        // derive from the old corner and size. Columns 15..26 joined with 55..65 give left 15,
        // right 65 and width 50.
        const std::int32_t right = std::max(it->second.left + it->second.width, r.left + r.width);
        const std::int32_t bottom = std::max(it->second.top + it->second.height, r.top + r.height);
        it->second.left = std::min(it->second.left, r.left);
        it->second.top = std::min(it->second.top, r.top);
        it->second.width = right - it->second.left;
        it->second.height = bottom - it->second.top;
      }
    }
    // The map yields source frames in ascending order, and the current frame is appended only if
    // it is not a source: sources 3 and 7 with current 5 give 3, 7, 5, while current 7 gives 3, 7.
    std::vector<std::int32_t> expected;
    for (const auto& [frame, box] : boxes) expected.push_back(frame);
    if (current.has_frame && !boxes.count(current.frame)) expected.push_back(current.frame);

    // The pre-render's requests.
    renderer.ComputeSourceRects(*frames.effect);
    ASSERT_EQ(renderer.SourceFrameRects(), boxes);
    if (current.has_frame) {
      RequestSourceFrames(&frames.in, &frames.pre_extra, renderer.SourceFrameRects(), current.frame, {1, 25});
      ASSERT_EQ(frames.Requests().size(), expected.size());
      for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& request = frames.Requests()[i];
        EXPECT_EQ(request.id, expected[i]);
        const auto box = boxes.find(request.id);
        // A source frame is asked for over its box, as edges rather than a size; a current frame
        // without surfels is asked for whole.
        const LF_Rect want = box != boxes.end() ? LF_Rect{box->second.left, box->second.top,
                                                           box->second.left + box->second.width,
                                                           box->second.top + box->second.height}
                                                 : LF_Rect{0, 0, w, h};
        EXPECT_EQ(request.rect.left, want.left);
        EXPECT_EQ(request.rect.top, want.top);
        EXPECT_EQ(request.rect.right, want.right);
        EXPECT_EQ(request.rect.bottom, want.bottom);
      }
    }

    // The render's walk, perhaps with a failure on the way.
    const bool fail = random.chance(0.4);
    // The picked call may never happen, for instance when its frame is not a source, so a planned
    // failure does not mean the walk throws. That is why `threw` is tracked separately.
    const Failure failure = fail ? PickFailure(random) : Failure{};
    if (fail && failure.call.empty()) rask::testing::FailNthMask(failure.nth, kInjected);
    if (fail && !failure.call.empty()) frames.host.Injector().Fail(failure.call, failure.nth, kInjected);
    const std::size_t shapes = Kibo_MemTrackedObject::LiveObjectCount();
    bool threw = false;
    try {
      CutSpritesFromFrames<LF_Pixel8>(*frames.effect, &frames.extra, renderer.Surfels(), current);
    } catch (std::int32_t code) {
      // A suite the host refuses is 13, whatever the host's code.
      EXPECT_EQ(code, failure.call.rfind("acquire", 0) == 0 ? 13 : kInjected);
      threw = true;
    }
    // An unreached mask failure would carry over into the next seed. The host's injector needs no
    // reset, as each seed has its own host.
    rask::testing::ClearMaskFailure();
    EXPECT_EQ(Kibo_MemTrackedObject::LiveObjectCount(), shapes);
    EXPECT_EQ(frames.Held(), 0);
    // At most two frames may be held at the same time, however many the walk visits.
    EXPECT_LE(frames.MaxHeld(), 2);

    std::vector<std::int32_t> out;
    // A multiset, so that a frame checked in twice counts as two and fails the check below.
    std::multiset<std::int32_t> in;
    for (const std::string& e : frames.Events()) {
      const std::int32_t id = std::stoi(e.substr(e.find(' ') + 1));
      (e.rfind("out", 0) == 0 ? static_cast<void>(out.push_back(id)) : static_cast<void>(in.insert(id)));
    }
    // Each frame at most once, ascending (the current frame last), only
    // what was asked for; every image back in, no check-in without one.
    ASSERT_LE(out.size(), expected.size());
    EXPECT_TRUE(std::equal(out.begin(), out.end(), expected.begin()));
    for (const std::int32_t id : out) EXPECT_EQ(in.count(id), imageless.count(id) ? 0u : 1u) << id;
    // Balances the totals, which also catches a check-in of an id that never went out: five
    // check-outs with one imageless frame need exactly four check-ins.
    EXPECT_EQ(in.size() + std::count_if(out.begin(), out.end(), [&](std::int32_t id) { return imageless.count(id); }),
              out.size());
    const bool fails_a_checkin = fail && failure.call.rfind("checkin", 0) == 0;
    // Without a throw the walk must be complete, even if a check-in was made to fail. Each visible
    // surfel then has a sprite exactly when its source frame has an image.
    if (!threw) {
      EXPECT_EQ(out, expected);
      for (const Surfel<LF_Pixel8>* s : visible)
        EXPECT_EQ(static_cast<bool>(s->GetSprite()), !imageless.count(s->SourceFrame()));
    } else {
      EXPECT_FALSE(fails_a_checkin);  // a failed check-in is no failure
    }
    renderer.Surfels().clear();  // the sprites go back
    EXPECT_TRUE(frames.host.GetLedger().Outstanding({lumora::host::LedgerKind::kWorld}).empty());
  }
}

}  // namespace
}  // namespace vistrel::testing
