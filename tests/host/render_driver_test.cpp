// What the driver's render commands hand an effect and carry back: the
// output as frame set-up or pre-render sized it, the requests in order,
// check-outs that give nothing, the footage it paints once and lends, and
// the stand-in's share of the time.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "host/Driver.h"
#include "host/Footage.h"
#include "lumora/LF_Constants.h"
#include "teskcore/testing/StandInWork.h"

namespace lumora::testing {
namespace {

using std::chrono::nanoseconds;

// What the probe does, and what it saw.
struct RenderProbe {
  LF_Point setup_size{0, 0};
  LF_Point setup_origin{0, 0};
  // The same id may be asked for with a different rectangle in each entry; the list is replayed as
  // it stands at every smart pre-render.
  std::vector<std::pair<int32_t, LF_Rect>> requests;  // id and rectangle, asked in this order
  LF_Rect result{0, 0, 0, 0};
  std::vector<int32_t> checkouts;  // ids checked out (and back in) in the smart render
  bool write_input = false;
  // A copy of the descriptor alone. Tests read its size, origin and depth after the render, not
  // the pixels it points to.
  LF_World output{};  // as the output check-out gave it
  bool had_output = false;
  // One entry per check-out, appended by each smart render and not cleared by it. A test that
  // renders twice has to empty it in between.
  std::vector<bool> had_input;
  // Starts at -1 so that a smart render that never ran can't pass for a measured zero.
  nanoseconds own_work_stand_in{-1};
};
// A global because the entry point is a plain function and can't carry a test's state. The fixture
// resets it for every test.
RenderProbe g_probe;

LF_Err RenderProbeEntry(int32_t command, LF_InData* in, LF_OutData* out, LF_ParamDef*[], LF_LayerWorld* output,
                        void* extra) {
  switch (command) {
    case LF_Command_FRAME_SETUP:
      out->width = g_probe.setup_size.h;
      out->height = g_probe.setup_size.v;
      out->origin = g_probe.setup_origin;
      return LF_Err_NONE;
    case LF_Command_RENDER:
      g_probe.output = *output;
      return LF_Err_NONE;
    case LF_Command_SMART_PRE_RENDER: {
      auto* pre = static_cast<LF_PreRenderExtra*>(extra);
      for (const auto& [id, rect] : g_probe.requests) {
        // A copy of the host's own request with only the rectangle replaced, so the other fields
        // keep what the host asked for.
        LF_RenderRequest request = pre->input->output_request;
        request.rect = rect;
        LF_CheckoutResult result;
        // The first failing check-out ends the pre-render with its error, and later requests are
        // not made.
        if (const LF_Err e = pre->callbacks->checkout_layer(in->effect_ref, 0, id, &request, in->current_time,
                                                     in->time_step, in->time_scale, &result))
          return e;
      }
      pre->output->result_rect = g_probe.result;
      // A fixed answer, larger than the results the tests set, so a test can tell the maximum from
      // the result itself.
      pre->output->max_result_rect = {0, 0, 99, 98};
      pre->output->solid = 1;
      return LF_Err_NONE;
    }
    case LF_Command_SMART_RENDER: {
      auto* smart = static_cast<LF_SmartRenderExtra*>(extra);
      // Work of the effect's own is not the stand-in's.
      const nanoseconds before = teskcore::testing::StandInWorkTime();
      // volatile keeps the compiler from dropping the loop, so there is real work between the two
      // readings.
      volatile double sink = 0;
      for (int i = 0; i < 200000; ++i) sink = sink + i * 0.5;
      g_probe.own_work_stand_in = teskcore::testing::StandInWorkTime() - before;
      for (const int32_t id : g_probe.checkouts) {
        LF_World* world = nullptr;
        if (const LF_Err e = smart->callbacks->checkout_layer_pixels(in->effect_ref, id, &world)) return e;
        g_probe.had_input.push_back(world != nullptr);
        // Success with no world means nothing was lent, so there is nothing to check in either.
        if (world == nullptr) continue;
        // XOR with 0xFF changes the byte whatever it held, so the write always leaves a difference
        // to detect.
        if (g_probe.write_input) static_cast<uint8_t*>(world->data)[1] ^= 0xFF;
        smart->callbacks->checkin_layer_pixels(in->effect_ref, id);
      }
      LF_World* world = nullptr;
      if (const LF_Err e = smart->callbacks->checkout_output(in->effect_ref, &world)) return e;
      g_probe.had_output = world != nullptr;
      if (world != nullptr) g_probe.output = *world;
      return LF_Err_NONE;
    }
    default: return LF_Err_NONE;
  }
}

LF_Err RenderProbeRegistration(void* host, LF_RegisterCallback callback, void*, void*) {
  return callback(host, "$$$/Probe=Probe", "ZNTR RenderProbe", "$$$/Category=Test", "ProbeEntry", 0x65464b54, 13,
                  17, 9);
}

class RenderDriverTest : public ::testing::Test {
 protected:
  RenderDriverTest() {
    // Clears what the test before left, before the driver can send a command.
    g_probe = {};
    std::string error;
    module_ = driver::Module::FromPointers(&RenderProbeRegistration, &RenderProbeEntry, &error);
    driver_ = std::make_unique<driver::Driver>(host_, *module_);
    layer_ = driver::AddFootageLayer(host_, 64, 48, 10, 25);
    // Paints count on a painter around the driver's gradient.
    host::FootageItem& item = host_.Comp().items.back();
    // The old painter is copied into the lambda before the assignment replaces it, so the wrapper
    // calls the original and not itself. It runs once per pixel painted.
    item.painter = [painter = item.painter, this](int32_t f, int32_t x, int32_t y) {
      ++painted_;
      return painter(f, x, y);
    };
    instance_ = &driver_->Apply(layer_);
  }
  ~RenderDriverTest() override {
    // The effect is removed first, so that EndRun can report whatever is still outstanding. Every
    // test of the fixture thereby also checks that nothing was left behind.
    driver_->Remove(*instance_);
    EXPECT_TRUE(host_.EndRun().empty());
  }

  // Members are destroyed in reverse order, so the driver goes before the module and the host it
  // was built on.
  host::Host host_;
  std::unique_ptr<driver::Module> module_;
  std::unique_ptr<driver::Driver> driver_;
  int32_t layer_ = 0;
  driver::Instance* instance_ = nullptr;
  // Atomic, so the count stays right even if pixels are painted from several threads.
  std::atomic<int64_t> painted_{0};
};

bool SameRect(const LF_Rect& a, const LF_Rect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST_F(RenderDriverTest, TheRenderOutputHasTheSizeAndOriginFrameSetupGave) {
  // Unlike the 64x48 layer in size, so these numbers can only have come from the frame set-up.
  g_probe.setup_size = {20, 10};
  g_probe.setup_origin = {3, 4};
  const driver::CommandResult r = driver_->Render(*instance_, 8);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(g_probe.output.width, 20);
  EXPECT_EQ(g_probe.output.height, 10);
  EXPECT_EQ(g_probe.output.origin_x, 3);
  EXPECT_EQ(g_probe.output.origin_y, 4);
  EXPECT_EQ(r.image.width, 20);
  EXPECT_EQ(r.output_width, 20);
  EXPECT_EQ(r.output_height, 10);
  EXPECT_EQ(r.output_origin.h, 3);
  EXPECT_EQ(r.output_origin.v, 4);
}

TEST_F(RenderDriverTest, TheSmartRenderCarriesThePreRendersAnswerAndCoversItsResult) {
  instance_->downsample = 2;
  // Id 7 comes before id 2 to show that requests are kept in the order asked and not sorted.
  g_probe.requests = {{7, {1, 2, 3, 4}}, {2, {0, 0, 32, 24}}};
  // Lies inside the request below, which is 26x15. The output must be 25 - 5 = 20 by 16 - 6 = 10
  // with its origin at (5, 6), so it follows the result and not the request.
  g_probe.result = {5, 6, 25, 16};
  const LF_Rect request{4, 5, 30, 20};
  driver::CommandResult pre;
  const driver::CommandResult r = driver_->SmartRender(*instance_, 16, &pre, &request);
  ASSERT_TRUE(r.Ok());
  const driver::CommandResult& first = pre;
  // The separate pre-render result and the final one must carry the same answer.
  for (const driver::CommandResult* c : {&first, &r}) {
    EXPECT_TRUE(SameRect(c->result_rect, {5, 6, 25, 16}));
    EXPECT_TRUE(SameRect(c->max_result_rect, {0, 0, 99, 98}));
    EXPECT_TRUE(c->solid);
    ASSERT_EQ(c->requests.size(), 2u);
    EXPECT_EQ(c->requests[0].checkout_id, 7);
    EXPECT_TRUE(SameRect(c->requests[0].rect, {1, 2, 3, 4}));
    EXPECT_EQ(c->requests[1].checkout_id, 2);
    EXPECT_EQ(c->requests[1].time, instance_->current_time);
    EXPECT_EQ(c->requests[1].time_scale, instance_->time_scale);
  }
  EXPECT_EQ(g_probe.output.width, 20);
  EXPECT_EQ(g_probe.output.height, 10);
  EXPECT_EQ(g_probe.output.origin_x, 5);
  EXPECT_EQ(g_probe.output.origin_y, 6);
  EXPECT_EQ(host::images::DepthOf(g_probe.output), host::images::Depth::k16);
  EXPECT_EQ(r.image.width, 20);
  EXPECT_EQ(r.image.height, 10);
}

TEST_F(RenderDriverTest, ACheckoutCanSucceedWithNothing) {
  g_probe.requests = {{1, {0, 0, 64, 48}}, {2, {0, 0, 64, 48}}};
  g_probe.checkouts = {1, 2};
  g_probe.result = {0, 0, 64, 48};
  host_.GetSettings().strict = true;
  // The number in the text is the check-out id, so id 1 still gets its pixels. The final argument
  // limits the empty answer to the first such call.
  host_.Injector().AnswerNone("checkout_layer_pixels 2", 1);
  host_.Injector().AnswerNone("checkout_output", 1);
  driver::CommandResult r = driver_->SmartRender(*instance_, 8);
  EXPECT_TRUE(r.Ok()) << r.unbalanced.size();
  EXPECT_EQ(g_probe.had_input, (std::vector<bool>{true, false}));
  EXPECT_FALSE(g_probe.had_output);
  // Only the first such call answers none.
  g_probe.had_input.clear();
  r = driver_->SmartRender(*instance_, 8);
  EXPECT_TRUE(r.Ok());
  EXPECT_EQ(g_probe.had_input, (std::vector<bool>{true, true}));
  EXPECT_TRUE(g_probe.had_output);
  EXPECT_TRUE(host_.GetLedger().Flags().empty());
}

TEST_F(RenderDriverTest, FootageIsPaintedOnceAndAWrittenInputIsFlaggedAndPaintedAgain) {
  g_probe.requests = {{1, {0, 0, 64, 48}}};
  g_probe.checkouts = {1};
  g_probe.result = {0, 0, 64, 48};
  host_.GetSettings().strict = true;
  ASSERT_TRUE(driver_->SmartRender(*instance_, 8).Ok());
  // One paint for each pixel: 64 * 48 = 3072.
  EXPECT_EQ(painted_, 64 * 48);
  ASSERT_TRUE(driver_->SmartRender(*instance_, 8).Ok());
  ASSERT_TRUE(driver_->Render(*instance_, 8).Ok());
  EXPECT_EQ(painted_, 64 * 48);  // the same frame, depth and downsample
  // A new depth is painted separately, which brings the count to 6144; the 8-bit frame is kept
  // beside it.
  ASSERT_TRUE(driver_->SmartRender(*instance_, 16).Ok());
  EXPECT_EQ(painted_, 2 * 64 * 48);
  EXPECT_TRUE(host_.GetLedger().Flags().empty());

  g_probe.write_input = true;
  // This render borrows the kept 8-bit frame and changes it. The host notices at check-in, though
  // the render itself still succeeds.
  ASSERT_TRUE(driver_->SmartRender(*instance_, 8).Ok());
  ASSERT_EQ(host_.GetLedger().Flags().size(), 1u);
  EXPECT_EQ(host_.GetLedger().Flags()[0], "check-in of id 1 that was written to");
  g_probe.write_input = false;
  // Emptied so that the last check speaks only of the render that follows.
  host_.GetLedger().ClearFlags();
  ASSERT_TRUE(driver_->Render(*instance_, 8).Ok());
  // The third painting, 9216 pixels in all, shows that the altered frame was dropped and not lent
  // again.
  EXPECT_EQ(painted_, 3 * 64 * 48);  // the written frame was painted anew
  EXPECT_TRUE(host_.GetLedger().Flags().empty());
}

TEST_F(RenderDriverTest, TheStandInsShareCountsHostCallsAndNotTheEffectsOwnWork) {
  g_probe.requests = {{1, {0, 0, 64, 48}}};
  g_probe.checkouts = {1};
  g_probe.result = {0, 0, 64, 48};
  teskcore::testing::TimeStandInWork(true);
  const nanoseconds before = teskcore::testing::StandInWorkTime();
  // Kept in a variable and asserted only after timing is off again. A fatal check here would leave
  // the function early, with timing still on for later tests.
  const bool rendered = driver_->SmartRender(*instance_, 8).Ok();
  const nanoseconds counted = teskcore::testing::StandInWorkTime() - before;
  teskcore::testing::TimeStandInWork(false);
  ASSERT_TRUE(rendered);
  EXPECT_EQ(g_probe.own_work_stand_in, nanoseconds(0));
  EXPECT_GT(counted, nanoseconds(0));
}

// Nested spans count once: the outer span's length, not the sum; and
// spans count nothing unless timing is on.
TEST(StandInWork, NestedSpansOnAThreadCountOnceAndOnlyWhenTimed) {
  using Clock = std::chrono::steady_clock;
  // Both objects live through the same 5 ms on one thread; adding up their spans would give about
  // 10 ms.
  const auto span = [] {
    const teskcore::testing::ScopedStandInWork outer;
    const teskcore::testing::ScopedStandInWork inner;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  };
  nanoseconds before = teskcore::testing::StandInWorkTime();
  span();
  // Exact equality holds because, with timing off, the spans add nothing at all.
  EXPECT_EQ(teskcore::testing::StandInWorkTime(), before);

  teskcore::testing::TimeStandInWork(true);
  before = teskcore::testing::StandInWorkTime();
  // The clock is started before the span and read after it, so the elapsed time bounds the outer
  // span from above.
  const auto start = Clock::now();
  span();
  const nanoseconds elapsed = Clock::now() - start;
  const nanoseconds counted = teskcore::testing::StandInWorkTime() - before;
  teskcore::testing::TimeStandInWork(false);
  EXPECT_GE(counted, std::chrono::milliseconds(5));
  // A count of both spans would be at least 10 ms and go past the elapsed time, unless the sleep
  // overran to twice its length.
  EXPECT_LE(counted, elapsed);
}

}  // namespace
}  // namespace lumora::testing
