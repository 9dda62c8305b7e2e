#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <chrono>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "pennix/RecordingSurface.h"
#include "pennix/SurfaceBase.h"
#include "pennix/Suppliers.h"
#include "teskcore/testing/FakeClock.h"
#include "tests/analysis_effect/analysis_fixture.h"
#include "tests/support/scripted_analysis_client.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;

// --- The banner puts the drawing state back when drawing fails midway.

enum class FailAt { kClip, kMeasureText, kPaintRect, kDrawText };

// A surface that keeps the state stack of the real ones, narrows the clip
// bounds on a clip, and throws at one chosen drawing call.
class FailingSurface final : public teskui::pennix::SurfaceBase {
 public:
  FailingSurface(int width, int height, FailAt fail_at) : SurfaceBase(width, height), fail_at_(fail_at) {}

  void ClipToPath(const teskui::pennix::PathInterface&, int) override {
    FailIf(FailAt::kClip);
    State().clip_bounds = {0, 0, 1, 1};
  }
  void Fill(const teskui::pennix::PathInterface&, const teskui::pennix::BrushInterface&, int) override {
    FailIf(FailAt::kPaintRect);
  }
  void Stroke(const teskui::pennix::PathInterface&, const teskui::pennix::PenInterface&) override {}
  void PaintRect(const teskui::pennix::Rect&, const teskui::pennix::Color&) override { FailIf(FailAt::kPaintRect); }
  float MeasureText(const teskui::pennix::FontInterface& font, const teskcore::utility::UTF16String& text,
                    int length) const override {
    FailIf(FailAt::kMeasureText);
    return SurfaceBase::MeasureText(font, text, length);
  }
  void DrawText(const teskcore::utility::UTF16String&, const teskui::pennix::FontInterface&,
                const teskui::pennix::BrushInterface&, teskui::pennix::Point, int, int, int) override {
    FailIf(FailAt::kDrawText);
  }
  void Flush() override {}

 private:
  void FailIf(FailAt at) const {
    if (at == fail_at_) throw std::runtime_error("drawing failed");
  }

  FailAt fail_at_;
};

class BannerFailureTest : public AnalysisEffectTest, public ::testing::WithParamInterface<FailAt> {
 protected:
  static LF_Err SameSize(void*, LF_ContextH, LF_FixedPoint*) { return 0; }

  std::shared_ptr<teskui::pennix::RecordingLog> recording = std::make_shared<teskui::pennix::RecordingLog>();
  boost::intrusive_ptr<teskui::pennix::SupplierInterface> supplier = teskui::pennix::CreateRecordingSupplier(recording);
};

TEST_P(BannerFailureTest, DrawingStateIsRestoredAfterAThrow) {
  boost::intrusive_ptr<FailingSurface> surface(new FailingSurface(2000, 2000, GetParam()));
  // The caller's own state is on the stack already; the banner must leave it.
  surface->SaveState();
  surface->Transform({2.0, 0.0, 0.0, 2.0, 5.0, 7.0});
  const std::size_t depth = surface->GetStateDepth();
  const teskui::pennix::Affine transform = surface->GetTransform();
  ASSERT_TRUE(surface->IsRectInClipBounds(500, 500, 10, 10));

  LF_EventExtra event{};
  event.event_type = 4;
  event.callbacks.source_to_frame = &SameSize;
  teskui::pennix::Pennix pennix(supplier.get(), surface.get());
  EXPECT_THROW(Effect(15, &event)->DrawStatusBanner(&pennix, u"Unable to analyze."), std::runtime_error);

  EXPECT_EQ(surface->GetStateDepth(), depth);
  const teskui::pennix::Affine after = surface->GetTransform();
  EXPECT_EQ(after.a, transform.a);
  EXPECT_EQ(after.d, transform.d);
  EXPECT_EQ(after.tx, transform.tx);
  EXPECT_EQ(after.ty, transform.ty);
  EXPECT_TRUE(surface->IsRectInClipBounds(500, 500, 10, 10));  // the banner's clip is gone
}

INSTANTIATE_TEST_SUITE_P(EveryStage, BannerFailureTest,
                         ::testing::Values(FailAt::kClip, FailAt::kMeasureText, FailAt::kPaintRect,
                                           FailAt::kDrawText));

// --- The render wait over several turns of a running job.

qel::client::JobStatus Status(int32_t state) {
  qel::client::JobStatus status;
  status.jobState = state;
  return status;
}

class RenderWaitTest : public AnalysisEffectTest {
 protected:
  RenderWaitTest() {
    manager_ = new support::ScriptedManager();
    manager_->AddRef();
    host.connection_manager_factory = [this](bool) -> teskcore::utility::RefCountedInterface* { return manager_; };
    host.temp_directory = ::testing::TempDir();
    support::ServerScript script;
    script.create_job.Data1 = 0x1234;
    script.statuses = {Status(1)};  // running, until a turn says otherwise
    script.results = boost::make_shared<qel::analysis::AllFeatures>();
    script.results->NumFeatures = 0;
    script.results->StartFrame = 0;
    script.results->NumFrames = 12;
    server_ = std::make_shared<support::ScriptedServer>(script);
    qel::analysis::InstallClientConnector(std::make_shared<support::ScriptedConnector>(server_));
    UseFootage();
    host.GetSettings().identity = {7};
    current_ = this;
  }

  ~RenderWaitTest() override {
    current_ = nullptr;
    manager_->Release();
  }

  void TearDown() override {
    AnalysisEffectTest::TearDown();
    qel::analysis::InstallClientConnector(nullptr);
  }

  bool Poll() {
    in.sequence_data = out.sequence_data;
    return Effect(27)->PollAnalysis(false);
  }

  // A started job the server reports as running.
  void StartRunningJob() {
    SetUp();
    ASSERT_TRUE(Poll());  // the requested restart creates a held job
    clock.Advance(260ms);
    ASSERT_TRUE(Poll());  // it starts
    ASSERT_TRUE(Poll());
    ASSERT_TRUE(Poll());
    ASSERT_NE(State()->GetJob(), nullptr);
    ASSERT_EQ(State()->GetJob()->GetJobStage(), 2);
    in.sequence_data = out.sequence_data;
    in.host.abort = &CountingAbort;
  }

  // Every turn of the wait calls the abort callback once, before its poll.
  static LF_Err CountingAbort(LF_EffectRef ref) {
    RenderWaitTest& test = *current_;
    ++test.turns_;
    if (test.turns_ == test.done_on_turn_) {
      const std::lock_guard<std::mutex> lock(test.server_->Mutex());
      test.server_->Script().statuses.resize(test.server_->Script().statuses.size() + 50, Status(4));
    }
    if (test.State() == nullptr || test.State()->GetJob() == nullptr) ++test.turns_without_job_;
    // A wait that never ends fails instead of hanging the run.
    if (test.turns_ > kMaxTurns) return kRunaway;
    return test.original_abort_(ref);
  }

  int Count(const std::string& method) const {
    int n = 0;
    for (const auto& call : server_->Calls()) n += call.method == method;
    return n;
  }

  static constexpr int kMaxTurns = 20;
  static constexpr LF_Err kRunaway = 99;
  static RenderWaitTest* current_;
  teskcore::testing::FakeClock clock;
  support::ScriptedManager* manager_ = nullptr;
  std::shared_ptr<support::ScriptedServer> server_;
  LF_Err (*original_abort_)(LF_EffectRef) = in.host.abort;
  int turns_ = 0;
  int done_on_turn_ = 0;
  int turns_without_job_ = 0;
};

RenderWaitTest* RenderWaitTest::current_ = nullptr;

TEST_F(RenderWaitTest, LoopsUntilTheJobIsDoneOneTurnPerPoll) {
  StartRunningJob();
  // The server finishes during turn 1. That poll's non-blocking read still
  // answers the earlier status; turn 2 sees the job complete and turn 3
  // takes the results, which ends the job and the wait.
  done_on_turn_ = 1;
  host.GetSettings().render_must_wait = true;
  EXPECT_NO_THROW(Effect(11)->Render());
  EXPECT_EQ(turns_, 3);
  EXPECT_EQ(turns_without_job_, 0);  // no turn ran once the work was done
  EXPECT_EQ(log().Count("callback abort"), 3u);
  EXPECT_EQ(State()->GetJob(), nullptr);
  EXPECT_EQ(Count("GetJobResults"), 1);
  EXPECT_NE(out.out_flags & 0x400000, 0);
}

TEST_F(RenderWaitTest, AbortOnTheSecondTurnEndsTheWaitWithItsCode) {
  StartRunningJob();
  host.GetSettings().render_must_wait = true;
  host.Injector().Fail("callback abort", 2, 7);
  const int status_reads = Count("GetJobStatus");
  try {
    Effect(11)->Render();
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 7);
  }
  EXPECT_EQ(turns_, 2);
  EXPECT_GT(Count("GetJobStatus"), status_reads);  // turn 1 polled
  ASSERT_NE(State(), nullptr);
  EXPECT_NE(State()->GetJob(), nullptr);  // the job runs on
  EXPECT_EQ(Count("GetJobResults"), 0);
}

}  // namespace
}  // namespace vistrel::testing
