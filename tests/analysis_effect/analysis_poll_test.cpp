#include <gtest/gtest.h>

#include <chrono>

#include "lumora/host/Settings.h"
#include "teskcore/testing/FakeClock.h"
#include "tests/analysis_effect/analysis_fixture.h"

namespace vistrel::testing {
namespace {

using namespace std::chrono_literals;
using qel::analysis::effect::DeletedTrackPoints;

constexpr uint32_t kIdle = 3;

class PollTest : public AnalysisEffectTest {
 protected:
  bool Poll(bool blocking = false) { return Effect(27)->PollAnalysis(blocking); }
  // The most recent interface update sent for a parameter index.
  const LF_ParamDef* LastUpdate(int32_t index) {
    const auto& updates = host.Trace().param_updates;
    for (auto it = updates.rbegin(); it != updates.rend(); ++it) {
      if (it->first == index) return &it->second;
    }
    return nullptr;
  }

  teskcore::testing::FakeClock clock;
};

TEST_F(PollTest, WithoutSequenceDataNothingHappens) {
  EXPECT_FALSE(Poll());
  SetUp(false);  // a 1 x 1 layer has data but no state
  EXPECT_FALSE(Poll());
}

TEST_F(PollTest, RejectedLayerGoesIdleAndDropsItsMessage) {
  qel::analysis::AnalysisState* state = SetUp();  // the layer has no footage
  EXPECT_FALSE(Poll());
  EXPECT_EQ(state->GetSourcePhase(), kIdle);
  EXPECT_EQ(Message(), "");
  EXPECT_EQ(out.out_flags & 0x100, 0);
  EXPECT_FALSE(Effect()->IsAnalysisCurrent(state));

  const size_t acquires = log().Count("acquire");
  EXPECT_FALSE(Poll());
  EXPECT_EQ(log().Count("acquire"), acquires);
}

TEST_F(PollTest, RefusedIdentityGoesIdle) {
  UseFootage();
  host.GetSettings().identity_mode = lumora::host::IdentityMode::kError;
  qel::analysis::AnalysisState* state = SetUp();
  EXPECT_FALSE(Poll());
  EXPECT_EQ(state->GetSourcePhase(), kIdle);
}

TEST_F(PollTest, LateAnswerThenRestartKeepsDeletedPoints) {
  UseFootage();
  host.GetSettings().identity_mode = lumora::host::IdentityMode::kDeferred;
  host.GetSettings().identity = {1, 2, 3};
  qel::analysis::AnalysisState* state = SetUp();
  ASSERT_TRUE(state->IsRestartRequested());
  // The parameter's value holds a deleted point.
  Param(20).u.arbitrary.value = Param(20).u.arbitrary.default_value;
  auto** slot = static_cast<DeletedTrackPoints**>(in.utils->lock_handle(Param(20).u.arbitrary.value));
  (*slot)->AddUserDeleted({1, 1});
  in.utils->unlock_handle(Param(20).u.arbitrary.value);

  EXPECT_TRUE(Poll());
  EXPECT_EQ(state->GetSourcePhase(), 1u);
  EXPECT_TRUE(Poll());
  EXPECT_EQ(state->GetSourcePhase(), 1u);

  host.DeliverIdentities();
  EXPECT_TRUE(Poll());  // the answer runs the restart: a fresh state with a held job
  qel::analysis::AnalysisState* fresh = State();
  ASSERT_NE(fresh, nullptr);
  EXPECT_NE(fresh->GetJob(), nullptr);
  EXPECT_FALSE(fresh->IsRestartRequested());
  EXPECT_NE(out.out_flags & 0x400000, 0);
  EXPECT_EQ(log().Count("acquire Analysis Host Suite 2"), log().Count("release Analysis Host Suite 2"));
  slot = static_cast<DeletedTrackPoints**>(in.utils->lock_handle(Param(20).u.arbitrary.value));
  EXPECT_FALSE((*slot)->IsEmpty());  // only the user's Analyze clears them
  in.utils->unlock_handle(Param(20).u.arbitrary.value);
}

TEST_F(PollTest, HeldJobStartsAfterAQuarterSecondAndFailsWithoutServer) {
  UseFootage();
  host.GetSettings().identity = {9};
  SetUp();
  in.sequence_data = out.sequence_data;
  EXPECT_TRUE(Poll());  // identity at once, restart requested: a job is created
  ASSERT_NE(State()->GetJob(), nullptr);
  in.sequence_data = out.sequence_data;

  clock.Advance(200ms);
  EXPECT_TRUE(Poll());  // too early: nothing starts
  ASSERT_NE(State()->GetJob(), nullptr);
  EXPECT_EQ(State()->GetJob()->GetJobStage(), 0);

  clock.Advance(60ms);
  try {
    Poll();
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 515);
  }
  // The state no longer holds the job, so Analyze is enabled again.
  EXPECT_EQ(State()->GetJob(), nullptr);
  const LF_ParamDef* analyze = LastUpdate(1);
  ASSERT_NE(analyze, nullptr);
  EXPECT_EQ(analyze->ui_flags & LF_ParamUI_DISABLED, 0);
}

TEST_F(PollTest, WaitingRenderStartsTheJobEarly) {
  UseFootage();
  host.GetSettings().identity = {9};
  SetUp();
  EXPECT_TRUE(Poll());
  in.sequence_data = out.sequence_data;
  host.GetSettings().render_must_wait = true;
  EXPECT_THROW(Poll(), int32_t);  // the start is attempted at once
  EXPECT_EQ(State()->GetJob(), nullptr);
}

TEST_F(PollTest, BlockingPollNeverRestarts) {
  UseFootage();
  host.GetSettings().identity = {9};
  qel::analysis::AnalysisState* state = SetUp();
  EXPECT_TRUE(Poll(true));
  EXPECT_EQ(State(), state);  // same state, no job
  EXPECT_EQ(state->GetJob(), nullptr);
  EXPECT_FALSE(state->IsRestartRequested());
}

// --- The render wait.

TEST_F(PollTest, RenderWaitsOnlyWhenAskedAndBusy) {
  UseFootage();
  host.GetSettings().identity = {9};
  SetUp();
  Poll();  // a held job: the analysis is busy
  in.sequence_data = out.sequence_data;
  ASSERT_TRUE(Effect(11)->IsAnalysisBusy());

  Effect(11)->Render();  // the host does not ask for a wait
  EXPECT_EQ(log().Count("callback abort"), 0u);

  host.GetSettings().render_must_wait = true;
  host.Injector().Fail("callback abort", 1, 7);
  try {
    Effect(11)->Render();
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 7);
  }
  EXPECT_EQ(log().Count("callback abort"), 1u);
}

TEST_F(PollTest, RenderGoesOnWithoutTheAnalysisSuite) {
  SetUp();
  host.Refuse("Analysis Host Suite", 2);
  EXPECT_NO_THROW(Effect(24)->SmartRender());
  host.GetSettings().render_must_wait = true;
  EXPECT_NO_THROW(Effect(23)->SmartPreRender());
}

TEST_F(PollTest, NothingBusyReturnsAtOnce) {
  SetUp();
  host.GetSettings().render_must_wait = true;
  Effect(11)->WaitForAnalysis();
  EXPECT_EQ(log().Count("callback abort"), 0u);
}

// --- User actions.

TEST_F(PollTest, UserAnalyzeEmptiesTheDeletedPoints) {
  UseFootage();
  host.GetSettings().identity = {9};
  SetUp();
  Param(20).u.arbitrary.value = Param(20).u.arbitrary.default_value;
  auto** slot = static_cast<DeletedTrackPoints**>(in.utils->lock_handle(Param(20).u.arbitrary.value));
  (*slot)->AddAutoDeleted({1, 1});
  in.utils->unlock_handle(Param(20).u.arbitrary.value);

  LF_UserChangedParamExtra extra{1};
  EXPECT_TRUE(Effect(13, &extra)->ParamChanged(&extra));
  EXPECT_TRUE((*slot)->IsEmpty());
  EXPECT_EQ(Param(20).head.change_flags, 1);
  EXPECT_EQ(log().Count("Analysis Host Suite 2 fn5"), 1u);
  EXPECT_NE(State()->GetJob(), nullptr);
}

TEST_F(PollTest, AnalyzeOnAnUnusableLayerFails) {
  SetUp();  // no footage
  LF_UserChangedParamExtra extra{1};
  try {
    Effect(13, &extra)->ParamChanged(&extra);
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 514);
  }
  EXPECT_TRUE(host.Trace().param_updates.empty());
}

TEST_F(PollTest, CancelWithoutJobOnlyRefreshesTheButtons) {
  SetUp();
  out.out_flags = 0;
  LF_UserChangedParamExtra extra{2};
  EXPECT_TRUE(Effect(13, &extra)->ParamChanged(&extra));
  EXPECT_EQ(out.out_flags & 0x400000, 0);
  const LF_ParamDef* cancel = LastUpdate(2);
  ASSERT_NE(cancel, nullptr);
  EXPECT_EQ(cancel->ui_flags & LF_ParamUI_DISABLED, LF_ParamUI_DISABLED);
}

TEST_F(PollTest, OneByOneLayerIgnoresTheButtons) {
  SetUp(false);
  LF_UserChangedParamExtra extra{2};
  EXPECT_FALSE(Effect(13, &extra)->ParamChanged(&extra));
}

TEST_F(PollTest, SetParamEnabledCutsTheName) {
  SetUp();
  const std::string name(40, 'n');
  Effect()->SetParamEnabled(qel::analysis::effect::kAutoDelete, false, name.c_str());
  const LF_ParamDef* def = LastUpdate(17);
  ASSERT_NE(def, nullptr);
  EXPECT_EQ(std::string(def->name), std::string(31, 'n'));
  EXPECT_EQ(def->ui_flags & LF_ParamUI_DISABLED, LF_ParamUI_DISABLED);
}

}  // namespace
}  // namespace vistrel::testing
