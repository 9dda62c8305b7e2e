// What an effect instance keeps across a save stays safe to open: the host
// keeps parameter values within their declared ranges, a non-finite angle
// never makes the solve settings differ from themselves, the state's
// reports reach the host with the command that made them, and a flatten
// whose handle cannot be locked keeps the live state, through the resetup
// that follows too.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <stdexcept>

#include "host/SavedEffect.h"
#include "lumora/LF_Constants.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/solve/SolvePreparation.h"
#include "tests/commands/poll_fixture.h"
#include "tests/support/state_fixture.h"

namespace vistrel::testing {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

using SavedStateTest = CommandsTest;

double Value(const lumora::driver::Instance& instance, int32_t index) {
  return lumora::driver::ParamValue(instance.effect->params[static_cast<size_t>(index)].def);
}

TEST_F(SavedStateTest, AValueOutsideASliderOrPopupRangeIsRefusedNamingTheRange) {
  lumora::driver::Instance& instance = Apply();
  struct Case {
    int32_t index;
    double value;
    const char* refused;  // the error's text, empty when taken
  };
  const Case cases[] = {
      {kAngleOfViewParam, 200.0, "\"Horizontal Angle of View\" takes 0 to 180, not 200"},
      {kAngleOfViewParam, -0.5, "\"Horizontal Angle of View\" takes 0 to 180, not -0.5"},
      {kAngleOfViewParam, kNaN, "\"Horizontal Angle of View\" takes 0 to 180, not nan"},
      {kShotTypeParam, 5.0, "\"Shot Type\" takes the choices 1 to 4, not 5"},
      {kShotTypeParam, 0.0, "\"Shot Type\" takes the choices 1 to 4, not 0"},
      {kShotTypeParam, 2.5, "\"Shot Type\" takes the choices 1 to 4, not 2.5"},
      {kAngleOfViewParam, 180.0, ""},
      {kShotTypeParam, 4.0, ""},
  };
  for (const Case& c : cases) {
    const double before = Value(instance, c.index);
    if (*c.refused == '\0') {
      EXPECT_TRUE(driver->SetParam(instance, c.index, c.value).Ok());
      EXPECT_EQ(Value(instance, c.index), c.value);
      continue;
    }
    try {
      driver->SetParam(instance, c.index, c.value);
      ADD_FAILURE() << c.refused << ": taken";
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), c.refused);
    }
    EXPECT_EQ(Value(instance, c.index), before) << c.refused;
  }
}

TEST_F(SavedStateTest, ASavedValueOutsideItsRangeOpensWithinIt) {
  lumora::driver::Instance& applied = Apply();
  const int32_t layer = applied.effect->layer_id;
  lumora::driver::SavedEffect saved;
  ASSERT_TRUE(driver->Save(applied, saved).Ok());
  driver->Remove(applied);
  struct Case {
    int32_t index;
    double saved, opened;
  };
  const Case cases[] = {
      {kAngleOfViewParam, kNaN, 0.0},  // the default
      {kAngleOfViewParam, std::numeric_limits<double>::infinity(), 180.0},
      {kAngleOfViewParam, -1e300, 0.0},
      {kAngleOfViewParam, 45.5, 45.5},
      {kShotTypeParam, kNaN, 1.0},
      {kShotTypeParam, 9.0, 1.0},
      {kShotTypeParam, 2.0, 2.0},
  };
  for (const Case& c : cases) {
    lumora::driver::SavedEffect changed = saved;
    for (auto& v : changed.values) {
      if (v.index == c.index) v.value = c.saved;
    }
    lumora::driver::Instance& opened = driver->Open(layer, changed);
    EXPECT_EQ(Value(opened, c.index), c.opened) << c.index << " saved as " << c.saved;
    driver->Remove(opened);
  }
}

class NonFiniteAngleTest : public PollTest {
 protected:
  // Polls, runs what the polls posted, and counts the solves started. The
  // last solver is held, so a new one cannot take its address and pass for it.
  int PollAndCountSolves(int polls) {
    int started = 0;
    for (int i = 0; i < polls; ++i) {
      EXPECT_TRUE(Poll().Ok());
      const boost::shared_ptr<Solver> solver = S().GetSolver();
      if (solver != nullptr && solver != last_solver) ++started;
      last_solver = solver;
      executor.RunPending();
    }
    return started;
  }
  // A NaN as a damaged project or host would leave it, past the host's range.
  void DamageTheAngle() { instance->effect->params[kAngleOfViewParam].def.u.slider.value = kNaN; }

  boost::shared_ptr<Solver> last_solver;
};

TEST_F(NonFiniteAngleTest, ReadsAsTheDefaultAndGivesTheFocalLengthOfTheSmallestAngle) {
  DamageTheAngle();
  auto records = Records(*instance);
  EXPECT_EQ(records->effect->GetFloatParam(kAngleOfViewParam), 0.0f);
  EXPECT_EQ(records->effect->GetIntParam(kAngleOfViewParam), 0);
  const double focal = records->effect->GetKnownFocalLength();
  EXPECT_DOUBLE_EQ(focal, 640 * 0.5 / std::tan(std::numbers::pi / 360.0));
}

TEST_F(NonFiniteAngleTest, RestartsTheSolveOnceAndNotOnEveryPoll) {
  ASSERT_EQ(PollAndCountSolves(2), 1);
  ASSERT_TRUE(driver->SetParam(*instance, kShotTypeParam, kSpecifyAngleOfView).Ok());
  DamageTheAngle();
  EXPECT_EQ(PollAndCountSolves(30), 1);
  EXPECT_EQ(State(*instance)->GetSolveStatus(), kSolverSolved);
  EXPECT_EQ(State(*instance)->GetShotTypeUsed(), kSpecifyAngleOfView);
  EXPECT_TRUE(std::isfinite(State(*instance)->GetKnownFocalLength()));
}

TEST_F(SavedStateTest, AStateThatCannotBeReadIsReportedWithTheCommandThatDroppedIt) {
  lumora::driver::Instance& instance = Apply(support::kFixtureWidth, support::kFixtureHeight);
  const std::string body = support::BuildSavedBody(24, support::FixtureItems(false, false));
  struct Case {
    const char* name;
    std::string bytes;
    int32_t layer_width;
    std::string shown;
  };
  const Case cases[] = {
      {"newer", support::FlatHandleBytes(25, true, body), support::kFixtureWidth,
       "Vistrel requires re-analysis because the project data is from a newer version."},
      {"older", support::FlatHandleBytes(2, true, body), support::kFixtureWidth,
       "Vistrel requires re-analysis because the project data is from an old version."},
      {"damaged", support::FlatHandleBytes(24, true, support::Compress(body)), support::kFixtureWidth,
       "Vistrel requires re-analysis because saved data has been damaged."},
      {"resized", support::FlatHandleBytes(24, true, body), support::kFixtureWidth / 2,
       "Vistrel for layer \u201cShot 1\u201d requires re-analysis because the source dimensions have changed from "
       "640x360 to 320x360"},
      {"readable", support::FlatHandleBytes(24, true, body), support::kFixtureWidth, ""},
  };
  for (const Case& c : cases) {
    host.Comp().FindLayer(instance.effect->layer_id)->width = c.layer_width;
    GiveHandle(instance, c.bytes);
    const lumora::driver::CommandResult r = driver->Restore(instance);
    ASSERT_TRUE(r.Ok()) << c.name;
    if (c.shown.empty()) {
      EXPECT_TRUE(r.reports.empty()) << c.name;
      continue;
    }
    ASSERT_EQ(r.reports.size(), 1u) << c.name;
    EXPECT_FALSE(r.reports[0].error) << c.name;
    EXPECT_EQ(r.reports[0].text, c.shown) << c.name;
  }
  // The same report from a command that then fails is an error.
  host.Comp().FindLayer(instance.effect->layer_id)->width = support::kFixtureWidth;
  GiveHandle(instance, cases[0].bytes);
  host.Injector().Fail("new_handle", 1, 1);
  const lumora::driver::CommandResult failed = driver->Restore(instance);
  EXPECT_EQ(failed.error, -108);
  ASSERT_EQ(failed.reports.size(), 1u);
  EXPECT_TRUE(failed.reports[0].error);
  EXPECT_EQ(failed.reports[0].text, cases[0].shown);
}

TEST_F(SavedStateTest, AFlattenWhoseHandleCannotBeLockedKeepsTheLiveState) {
  lumora::driver::Instance& instance = Apply();
  UseFootage(instance.effect->layer_id);
  GiveTracks(instance, 20, 2);
  const VistrelState* live = State(instance);
  const LF_Handle live_handle = instance.sequence_data;
  // Each lock a flat copy takes fails in turn; the live state stays.
  for (int nth = 1; nth <= 6; ++nth) {
    host.Injector().Clear();
    host.Injector().Fail("callback lock_handle", nth, 1);
    LF_Handle flat = nullptr;
    const lumora::driver::CommandResult r = driver->FlatCopy(instance, &flat);
    host.Injector().Clear();  // the checks lock the handle too
    EXPECT_TRUE(r.unbalanced.empty()) << nth;
    if (flat != nullptr) host.Utils()->dispose_handle(flat);
    EXPECT_EQ(State(instance), live) << nth;
  }
  // The same for a flatten, until one succeeds.
  for (int nth = 1; nth <= 6; ++nth) {
    host.Injector().Clear();
    host.Injector().Fail("callback lock_handle", nth, 1);
    const lumora::driver::CommandResult r = driver->Run(instance, LF_Command_SEQUENCE_FLATTEN);
    host.Injector().Clear();
    EXPECT_TRUE(r.unbalanced.empty()) << nth;
    if (r.Ok()) break;
    EXPECT_EQ(instance.sequence_data, live_handle) << nth;
    EXPECT_EQ(State(instance), live) << nth;
    // The resetup that follows finds the live handle as it was and keeps it.
    EXPECT_TRUE(driver->Run(instance, LF_Command_SEQUENCE_RESETUP).Ok()) << nth;
    EXPECT_EQ(instance.sequence_data, live_handle) << nth;
    EXPECT_EQ(State(instance), live) << nth;
  }
  ASSERT_EQ(Header(instance).isFlat, 1);
  // A render before the resetup makes no state in the flat handle, and the
  // resetup reads the tracks back.
  driver->SmartRender(instance, 8);
  EXPECT_EQ(Header(instance).state, 0u);
  ASSERT_TRUE(driver->Run(instance, LF_Command_SEQUENCE_RESETUP).Ok());
  ASSERT_NE(State(instance), nullptr);
  EXPECT_EQ(State(instance)->GetFrameCount(), 20);
}

}  // namespace
}  // namespace vistrel::testing
