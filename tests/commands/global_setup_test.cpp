// Global set-up and setdown, About and parameter set-up through the host.
#include <gtest/gtest.h>

#include "lumora/LF_Constants.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/state/StringTable.h"
#include "qel/analysis/rpc/RpcClientConnector.h"
#include "qel/effect/DebugFlags.h"
#include "solvix/math/log.h"
#include "teskcore/debug/DebugDatabase.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/debug_flags_reset.h"

namespace vistrel::testing {
namespace {

using GlobalSetupTest = CommandsTest;

// Runs the effect's global commands and its first parameter set-up through the driver, then
// compares the returned flags, messages and counts with fixed values and the host's call log with
// the expected calls. The debug database, the cached experimental switch and the vision log
// outlive a single test, so the tests that turn them on also put them back. global_set_up records
// that the driver has been set up: tests that call GlobalSetup themselves and succeed raise it,
// and ParamsSetupTest reads it to avoid a second set-up.
TEST_F(GlobalSetupTest, InstallsTheRpcConnectorAndReportsItsFlags) {
  // Clears any connector left by earlier code, so the type check below can pass only if this
  // set-up installed one.
  qel::analysis::InstallClientConnector(nullptr);
  const lumora::driver::CommandResult r = driver->GlobalSetup();
  global_set_up = true;
  ASSERT_TRUE(r.Ok());
  EXPECT_NE(std::dynamic_pointer_cast<qel::analysis::RpcClientConnector>(qel::analysis::GetClientConnector()),
            nullptr);
  // The two operands share no bit, so the word is 0x2009216. Bit 0x100, which a failed set-up
  // raises, is clear in it.
  EXPECT_EQ(r.out_flags, 0x9216 | 0x2000000);
  // Together these give 0x82944B; the dynamic-flags test below expects the same word, or 0x829449
  // once bit 0x2 is dropped.
  EXPECT_EQ(r.out_flags2, 0x82804B | 0x1400);
  EXPECT_EQ(r.version, 0x88600u);
  EXPECT_EQ(host.Log().Count("register_string_table 4700"), 1u);
  ASSERT_NE(driver->GlobalData(), nullptr);
  EXPECT_EQ(HandleSize(driver->GlobalData()), sizeof(EffectGlobalData));
}

// The switch is the effect's to read at its first parameter set-up: a host
// that sets its debug database after the global set-up, before applying the
// effect, gets the experimental parameters and the vision log.
TEST_F(GlobalSetupTest, LeavesTheDebugSwitchUnreadForTheFirstParameterSetup) {
  auto& db = teskcore::debug::DebugDatabase::Instance();
  db.RemoveEntry("ShowExperimentalEffectParameters");
  // The switch is cached once read, so removing the database entry is not enough; the cached value
  // has to go too.
  vistrel::support::ResetShowExperimentalEffectParametersCache();
  // The log starts switched off, so the check after global set-up shows whether that command
  // turned it on.
  solvix::set_log_enabled(false);
  ASSERT_TRUE(driver->GlobalSetup().Ok());
  global_set_up = true;
  EXPECT_FALSE(solvix::log_enabled());
  db.SetEntry("ShowExperimentalEffectParameters", "true");
  const lumora::driver::Instance& instance = Apply();
  // 61 is the host's own entry at index 0 plus 60 parameters; with the switch off the count is 21.
  EXPECT_EQ(instance.effect->params.size(), 61u);
  EXPECT_TRUE(solvix::log_enabled());
  // Read once: a later change reaches neither the next instance nor the log.
  db.SetEntry("ShowExperimentalEffectParameters", "false");
  EXPECT_EQ(Apply().effect->params.size(), 61u);
  EXPECT_TRUE(solvix::log_enabled());
  db.RemoveEntry("ShowExperimentalEffectParameters");
  vistrel::support::ResetShowExperimentalEffectParametersCache();
  solvix::set_log_enabled(false);
}

TEST_F(GlobalSetupTest, ReportsAFailedStepAndKeepsNothing) {
  struct Case {
    const char* call;
    LF_Err injected;
    LF_Err expected;
  };
  // An error from the string table reaches the caller unchanged, 77 as 77, while the handle's
  // error 9 comes back as LF_Err_OUT_OF_MEMORY.
  for (const Case c : {Case{"register_string_table", 77, 77}, Case{"new_handle", 9, LF_Err_OUT_OF_MEMORY}}) {
    // Drops the previous round's injection, so that in the second round the table registers and
    // the failure falls on the handle.
    host.Injector().Clear();
    host.Injector().Fail(c.call, 1, c.injected);
    const lumora::driver::CommandResult r = driver->GlobalSetup();
    EXPECT_EQ(r.error, c.expected) << c.call;
    EXPECT_EQ(r.message, "Vistrel could not be initialized.") << c.call;
    EXPECT_EQ(r.out_flags & 0x100, 0x100) << c.call;
    EXPECT_EQ(driver->GlobalData(), nullptr) << c.call;
    // A table the host registered is released again.
    EXPECT_EQ(host.Log().Count("release_string_table"), c.expected == 77 ? 0u : 1u) << c.call;
    // Empties the log so the release count belongs to one set-up: 0 if the registration itself
    // failed, 1 if the handle failed after it.
    host.Log().Clear();
  }
  // No setdown follows a failed set-up here, so whatever the steps acquired must already be given
  // back.
  EXPECT_TRUE(host.EndRun().empty());
}

TEST_F(GlobalSetupTest, SetdownReleasesTheTableTheCacheAndTheHandle) {
  lumora::driver::Instance& instance = Apply();
  LF_InData in{};
  in.global_data = driver->GlobalData();
  in.utils = host.Utils();
  in.host = host.Callbacks();
  in.basic_suite = host.BasicSuite();
  in.effect_ref = host.RefOf(*instance.effect);
  LF_OutData out{};
  // Built by hand over the driver's own global data, so its getters reach the cache and mutex that
  // setdown has to release.
  VistrelEffect effect(24, &in, &out, nullptr, nullptr, nullptr);
  const auto cache = effect.GetBannerImageCache();
  const auto mutex = effect.GetBannerImageCacheMutex();
  EXPECT_EQ(effect.GetBannerImageCache(), cache);
  EXPECT_EQ(effect.GetBannerImageCacheMutex(), mutex);
  // One reference is the local copy and one belongs to another owner; the temporaries of the two
  // comparisons above are already gone.
  EXPECT_EQ(cache.use_count(), 2);

  // The instance goes before the global data, since setdown ends what the instances share.
  driver->Remove(instance);
  EXPECT_TRUE(driver->GlobalSetdown().Ok());
  global_set_up = false;
  // The effect object is still in scope, so the reference that disappeared was not its own but one
  // that setdown dropped.
  EXPECT_EQ(cache.use_count(), 1);
  EXPECT_EQ(mutex.use_count(), 1);
  EXPECT_EQ(host.Log().Count("release_string_table"), 1u);
  EXPECT_EQ(driver->GlobalData(), nullptr);
  EXPECT_TRUE(host.EndRun().empty());
}

TEST_F(GlobalSetupTest, AboutShowsVersionOneOne) {
  lumora::driver::Instance& instance = Apply();
  const lumora::driver::CommandResult r = driver->Run(instance, LF_Command_ABOUT);
  ASSERT_TRUE(r.Ok());
  // rfind from position 0 can match only at the start, which makes this a prefix test; whatever
  // follows the version is left open.
  EXPECT_EQ(r.message.rfind("Vistrel, v1.1", 0), 0u) << r.message;
  EXPECT_NE(r.message.find("Extracts 3D scene data from video."), std::string::npos);
}

class ParamsSetupTest : public CommandsTest, public ::testing::WithParamInterface<bool> {
 protected:
  // The entry is written before the test body applies the effect, because the first parameter
  // set-up reads the switch and keeps the answer.
  void SetUp() override {
    teskcore::debug::DebugDatabase::Instance().SetEntry("ShowExperimentalEffectParameters",
                                                       GetParam() ? "true" : "false");
    vistrel::support::ResetShowExperimentalEffectParametersCache();
  }
  void TearDown() override {
    teskcore::debug::DebugDatabase::Instance().RemoveEntry("ShowExperimentalEffectParameters");
    vistrel::support::ResetShowExperimentalEffectParametersCache();
    // The shown case turns the log on, which would otherwise carry over into later tests.
    solvix::set_log_enabled(false);
  }
};

TEST_P(ParamsSetupTest, AddsEveryIndexAndRegistersThePanelInterface) {
  std::vector<lumora::driver::CommandResult> results;
  if (!global_set_up) {
    ASSERT_TRUE(driver->GlobalSetup().Ok());
    global_set_up = true;
  }
  // Calls the driver directly instead of the fixture's helper, to collect the results of the
  // commands that applying runs; the first one carries the parameter count.
  lumora::driver::Instance& instance = driver->Apply(AddLayer(), &results);
  const std::int32_t count = GetParam() ? 61 : 21;
  EXPECT_EQ(results.front().num_params, count);
  EXPECT_EQ(solvix::log_enabled(), GetParam());  // the vision log follows the switch
  EXPECT_EQ(static_cast<std::int32_t>(instance.effect->params.size()), count);  // index 0 is the host's
  ASSERT_TRUE(instance.effect->has_ui);
  const LF_CustomUIInfo& ui = instance.effect->ui;
  EXPECT_EQ((std::array{ui.reserved, ui.events, ui.comp_ui_width, ui.comp_ui_height, ui.comp_ui_alignment,
                        ui.layer_ui_width, ui.layer_ui_height, ui.layer_ui_alignment, ui.preview_ui_width,
                        ui.preview_ui_height}),
            (std::array{0, 3, 0, 0, 0, 100, 100, 0, 0, 0}));
}

// The second word keeps the composition-camera bit only while surfels render
// through the composition's camera; without the experimental parameters
// there are no surfels. The first word stays as global set-up left it.
TEST_P(ParamsSetupTest, DynamicFlagsKeepTheCompCameraBitOnlyForSurfelsThroughIt) {
  struct Case {
    double surfels;
    double comp_camera;
    std::int32_t out_flags2;
  };
  const bool shown = GetParam();
  const Case cases[] = {
      {0, 0, 0x829449},
      {1, 0, 0x829449},
      {0, 1, 0x829449},
      {1, 1, shown ? 0x82944B : 0x829449},
  };
  lumora::driver::Instance& instance = Apply();
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "surfels " << c.surfels << ", comp camera " << c.comp_camera);
    // Hidden parameters have no entry in the host to set, so in that mode the four rounds ask the
    // same question and expect 0x829449 each time.
    if (shown) {
      ASSERT_TRUE(driver->SetParam(instance, kRenderAsSurfelsParam, c.surfels).Ok());
      ASSERT_TRUE(driver->SetParam(instance, kUseCompCameraForSurfelsParam, c.comp_camera).Ok());
    }
    const lumora::driver::CommandResult r = driver->QueryDynamicFlags(instance);
    ASSERT_TRUE(r.Ok());
    EXPECT_EQ(r.out_flags, 0x9216 | 0x2000000);
    EXPECT_EQ(r.out_flags2, c.out_flags2);
  }
}

// Bool() yields false and true; the generator turns them into the test name suffixes Hidden and
// Shown.
INSTANTIATE_TEST_SUITE_P(ExperimentalShown, ParamsSetupTest, ::testing::Bool(),
                         [](const auto& param_info) { return param_info.param ? "Shown" : "Hidden"; });

}  // namespace
}  // namespace vistrel::testing
