// The tracker's poll: starting and collecting solves with their info-panel
// lines, the solve-settings check, the parameter interface, the tracker's
// own parameters, and the walk over the composition's layers.
#include <gtest/gtest.h>

#include <boost/make_shared.hpp>

#include "lumora/suites/CompositionSuites.h"
#include "teskcore/config/ConfigError.h"
#include "teskcore/testing/ManualExecutor.h"
#include "tests/commands/poll_fixture.h"

namespace vistrel::testing {
namespace {

// Solve() polls once to start the solve, drains the ManualExecutor so the fake's answer arrives,
// then polls again to collect it; no work runs between polls unless a test runs the executor.
// Collections() counts one logged suite call, so the further poll must leave it at 1: a finished
// solve may be collected once and must not start another by itself.
TEST_F(PollTest, AFinishedSolveIsCollectedAndReportedOnce) {
  const lumora::driver::CommandResult collected = Solve();
  ASSERT_TRUE(collected.Ok());
  EXPECT_EQ(collected.out_flags & 0x400000, 0x400000);
  ASSERT_EQ(collected.info_lines.size(), 3u);
  EXPECT_EQ(collected.info_lines[0], "Camera Tracking finished:");
  EXPECT_EQ(collected.info_lines[1], "Shot 1");
  EXPECT_EQ(collected.info_lines[2].rfind("Average Error: ", 0), 0u);
  EXPECT_EQ(Collections(), 1u);
  EXPECT_FALSE(S().GetSolver());
  EXPECT_EQ(S().GetSolveStatus(), kSolverSolved);
  EXPECT_FALSE(S().IsSolvePending());
  EXPECT_FALSE(S().IsSolveAfterAnalysis());
  EXPECT_TRUE(Poll().Ok());
  EXPECT_EQ(Collections(), 1u);
  EXPECT_FALSE(S().GetSolver());  // the settings are those of the collected solve
}

// Throw() replaces the answer that SetUp gave the fake. The panel still gets three lines, the last
// one empty, so callers can rely on the count for either outcome. The 10 expected from
// GetAnalysisStatus does not echo its argument: the same call gives 7 after points are deleted.
TEST_F(PollTest, AFailedSolveIsReportedWithoutItsError) {
  fake.Throw();
  const lumora::driver::CommandResult collected = Solve();
  ASSERT_EQ(collected.info_lines.size(), 3u);
  EXPECT_EQ(collected.info_lines[2], "");
  EXPECT_EQ(S().GetSolveStatus(), kSolverFailed);
  EXPECT_EQ(Records(*instance)->effect->GetAnalysisStatus(10), 10);
}

// Parameter 3 is the shot type and parameter 4 the angle. An angle of 45 under the default shot
// type changes nothing that the solve used, so no solver appears; choosing type 4 starts one, and
// from then on a new angle alone is enough.
TEST_F(PollTest, AChangedSolveSettingStartsANewSolve) {
  Solve();
  ASSERT_FALSE(S().GetSolver());
  // The angle counts only for a specified angle of view.
  driver->SetParam(*instance, 4, 45.0);
  EXPECT_TRUE(Poll().Ok());
  EXPECT_FALSE(S().GetSolver());
  driver->SetParam(*instance, 3, 4.0);
  const lumora::driver::CommandResult restarted = Poll();
  EXPECT_EQ(restarted.out_flags & 0x400000, 0x400000);
  ASSERT_TRUE(S().GetSolver());
  EXPECT_EQ(S().GetSolver()->GetShotType(), 4);
  // The second solve has to run and be collected before the angle moves. Otherwise GetSolver()
  // would still return that solver, and the last check would pass without a restart.
  while (executor.RunOne()) {
  }
  Poll();
  ASSERT_FALSE(S().GetSolver());
  driver->SetParam(*instance, 4, 46.0);
  Poll();
  EXPECT_TRUE(S().GetSolver());
}

TEST_F(PollTest, HiddenOptimiserSettingsAreComparedWithTheirDefaults) {
  Solve();
  // The 60 is planted in the state while the setting stays hidden, so the poll compares it with
  // the default of 100, finds a difference and starts a solve that carries 100.
  S().SetOptKeyframeSize(60);  // as a solve with the experimental settings shown would have kept
  Poll();
  ASSERT_TRUE(S().GetSolver());
  EXPECT_EQ(S().GetSolver()->GetOptKeyframeSize(), 100u);
}

TEST_F(PollTest, DeletedPointsMarkTheTracksAndSolveAgainAsARepeat) {
  Solve();
  LF_ParamDef& points = instance->effect->params[20].def;
  const LF_UtilityCallbacks* utils = host.Utils();
  // The locked handle holds a pointer to the points and not the points themselves, hence the
  // double pointer. The object is edited in place and the handle must stay locked until the edit
  // is done.
  auto* value = *static_cast<qel::analysis::effect::DeletedTrackPoints**>(utils->lock_handle(points.u.arbitrary.value));
  value->AddUserDeleted({5, 1});
  utils->unlock_handle(points.u.arbitrary.value);
  Poll();
  ASSERT_TRUE(S().GetSolver());
  EXPECT_EQ(Records(*instance)->effect->GetAnalysisStatus(10), 7);
  // Cells lie frame by frame with two slots each, so a cell's index is frame * 2 + slot: 1 is
  // frame 0 of slot 1, and 19 is frame 9 of slot 1. Cell 0 belongs to slot 0, whose track must
  // stay untouched.
  const auto& table = *S().GetFeatures().features;
  EXPECT_EQ(table[1].status, -10);    // slot 1's track starts at frame 0
  EXPECT_EQ(table[2 * 9 + 1].status, -11);
  EXPECT_EQ(table[0].status, 1);
}

TEST_F(PollTest, AResizedLayerLosesItsTracksAndStartsNoSolve) {
  Solve();
  host.Comp().FindLayer(instance->effect->layer_id)->width = 320;
  teskcore::config::ClearRecordedErrors();
  Poll();
  const auto errors = teskcore::config::GetRecordedErrors();
  ASSERT_EQ(errors.size(), 1u);
  // A result of 0 from rfind with position 0 means the key begins with this text. The recorded key
  // may go on after it, so a plain comparison would be too strict.
  EXPECT_EQ(errors[0].key.rfind("$$$/Plugin/AnalysisState/Error/SizeMismatch", 0), 0u);
  EXPECT_EQ(S().GetFrameCount(), 0);
  EXPECT_EQ(S().GetSourceWidth(), 320);
  EXPECT_FALSE(S().IsSolvePending());
  EXPECT_FALSE(S().GetSolver());
}

TEST_F(PollTest, CreateCameraIsEnabledForASolvedFrameWithoutItsCameraLayer) {
  const auto create_camera_enabled = [this] {
    const lumora::driver::CommandResult r = driver->Run(*instance, LF_Command_UPDATE_PARAMS_UI);
    EXPECT_TRUE(r.Ok());
    // One command may update the same parameter more than once, and the last update is what the
    // user sees, so the search runs from the back.
    for (auto it = r.param_updates.rbegin(); it != r.param_updates.rend(); ++it) {
      if (it->first == 9) return (it->second.ui_flags & LF_ParamUI_DISABLED) == 0;
    }
    ADD_FAILURE() << "no update of the button";
    return false;
  };
  EXPECT_FALSE(create_camera_enabled());  // no solve yet
  Solve();
  driver->SetFrame(*instance, 10);
  EXPECT_TRUE(create_camera_enabled());
  S().SetCameraLayerId(static_cast<std::uint32_t>(instance->effect->layer_id));
  EXPECT_FALSE(create_camera_enabled());
  S().SetCameraLayerId(424242);  // no such layer any more
  EXPECT_TRUE(create_camera_enabled());
  // The solved frames are 0 to 249, so frame 300 has no camera to create even though the stored
  // layer id still matches no layer.
  driver->SetFrame(*instance, 300);
  EXPECT_FALSE(create_camera_enabled());
}

TEST_F(PollTest, TheResultLabelsAndTheAngleSliderFollowTheSolve) {
  Solve();
  const lumora::driver::CommandResult r = driver->Run(*instance, LF_Command_UPDATE_PARAMS_UI);
  // Later updates overwrite earlier ones, which leaves the final definition of each parameter;
  // at() throws if a parameter was not updated at all.
  std::map<std::int32_t, LF_ParamDef> last;
  for (const auto& [index, def] : r.param_updates) last[index] = def;
  EXPECT_EQ(std::string(last.at(12).name), "Method Used: Tripod Pan");
  EXPECT_EQ(std::string(last.at(14).name).rfind("Average Error: ", 0), 0u);
  EXPECT_EQ(last.at(4).ui_flags & LF_ParamUI_DISABLED, LF_ParamUI_DISABLED);
}

TEST_F(PollTest, TheCreateCameraButtonMakesTheCameraAlone) {
  Solve();
  const std::size_t before = host.Comp().layers.size();
  ASSERT_TRUE(driver->PressButton(*instance, 9).Ok());
  ASSERT_EQ(host.Comp().layers.size(), before + 1);
  const lumora::host::Layer& camera = host.Comp().layers.front();
  EXPECT_EQ(camera.object_type, QXGP_ObjectType_CAMERA);
  EXPECT_EQ(camera.name, u"Vistrel Camera");
  EXPECT_EQ(S().GetCameraLayerId(), static_cast<std::uint32_t>(camera.id));
}

// The angle is filled in for the current frame, here about 39.15 degrees, and going back to shot
// type 1 resets the slider to 0.
TEST_F(PollTest, SpecifyingTheAngleOfViewFillsInTheSolvedAngle) {
  Solve();
  driver->SetFrame(*instance, 10);
  ASSERT_TRUE(driver->SetParam(*instance, 3, 4.0).Ok());
  // 640 pixels at 900: 2 atan(320 / 900).
  EXPECT_NEAR(instance->effect->params[4].def.u.slider.value, 2.0 * std::atan(320.0 / 900.0) * 180.0 / M_PI, 1e-9);
  ASSERT_TRUE(driver->SetParam(*instance, 3, 1.0).Ok());
  EXPECT_EQ(instance->effect->params[4].def.u.slider.value, 0.0);
}

TEST_F(PollTest, LayerWalkFindsLayersByIdOrKindAndTheActiveLights) {
  auto r = Records(*instance);
  host.Log().Clear();
  EXPECT_FALSE(r->effect->VisitCompLayers(0, 0xFFFFFFFFu, {}));
  EXPECT_EQ(host.Log().Count("QXGP Layer Suite"), 0u);
  EXPECT_TRUE(r->effect->VisitCompLayers(static_cast<std::uint32_t>(instance->effect->layer_id), 0xFFFFFFFFu, {}));
  EXPECT_FALSE(r->effect->VisitCompLayers(9999, 0xFFFFFFFFu, {}));
  // With id 0 the walk goes by object type, and its result is true only if the visitor accepts a
  // layer. A light needs both its switch on and a non-zero value in stream 28.
  const auto light_walk = [&] {
    return r->effect->VisitCompLayers(0, QXGP_ObjectType_LIGHT, [&](QXGP_LayerH layer) {
      return CheckLightLayer(&r->in, &r->out, layer);
    });
  };
  EXPECT_FALSE(light_walk());
  lumora::host::Layer light;
  light.object_type = QXGP_ObjectType_LIGHT;
  light.flags = 0;  // switched off
  light.streams[28].value = {1.0, 0, 0, 0};
  const std::int32_t id = host.Comp().AddLayer(light).id;
  EXPECT_FALSE(light_walk());
  host.Comp().FindLayer(id)->flags = 1;
  EXPECT_TRUE(light_walk());
  host.Comp().FindLayer(id)->streams[28].value = {0.0, 0, 0, 0};
  EXPECT_FALSE(light_walk());
  // A failing value read still gives the stream back.
  host.Comp().FindLayer(id)->streams[28].value = {1.0, 0, 0, 0};
  // The failing read surfaces as a thrown std::int32_t holding the host's code, 21. The empty
  // result of EndCommand() afterwards shows that the stream was given back on this path too.
  host.Injector().Fail("QXGP Stream Suite 9 fn13", 1, 21);
  try {
    light_walk();
    ADD_FAILURE() << "no failure";
  } catch (std::int32_t code) {
    EXPECT_EQ(code, 21);
  }
  EXPECT_TRUE(host.EndCommand().empty());
}

}  // namespace
}  // namespace vistrel::testing
