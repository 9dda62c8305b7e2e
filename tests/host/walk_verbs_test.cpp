// What lumora-host writes of a walk: the project file of an effect and its
// reopening, frames as PNG, the composition as JSON, the tracker camera's
// keys as cameras, and what the host reads of an effect's background work.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "host/CompositionJson.h"
#include "host/Driver.h"
#include "host/EffectEvents.h"
#include "host/SavedEffect.h"
#include "host/ScriptRunner.h"
#include "tests/host/trivial_script.h"
#include "host/TrackerCamera.h"
#include "lumora/LF_Constants.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

class WalkVerbs : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("vistrel-walk-verbs-" + std::to_string(random()));
    fs::create_directories(dir_);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  // The script on the trivial effect, writing into the test's folder.
  int Run(const std::string& text, std::string& output) {
    driver::ScriptOptions options;
    options.out_dir = dir_.string();
    return RunTrivialScript(text, output, options);
  }

  fs::path dir_;
};

TEST_F(WalkVerbs, AnOpenedProjectBringsBackTheEffectsValuesAndItsState) {
  // The trivial effect counts idle polls in its sequence data; parameter 1
  // is the grey it renders. The count and the grey come back from the file,
  // not from the effect that was removed.
  std::string out;
  EXPECT_EQ(Run("footage 16 8 10 25\napply\nparam 1 0.25\nidle 3\nsave project.effect\n"
                "idle 5\nparam 1 0.75\nopen project.effect\nidle\nexpect message Trivial idle polls: 4\n"
                "render 8\nexpect pixel 0 0 255 64 64 64\n",
                out),
            0)
      << out;
  EXPECT_TRUE(fs::exists(dir_ / "project.effect"));
  EXPECT_NE(out.find("open: command 6 -> 0"), std::string::npos) << out;
}

TEST_F(WalkVerbs, AFileThatIsNotASavedEffectIsRefusedBeforeAnythingChanges) {
  std::ofstream(dir_ / "bad.effect") << "LHEFFECT but then nothing that fits";
  driver::SavedEffect saved;
  saved.sequence_data = {1, 2, 3};
  EXPECT_NE(driver::ReadSavedEffect((dir_ / "bad.effect").string(), saved), "");
  EXPECT_EQ(saved.sequence_data, (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_NE(driver::ReadSavedEffect((dir_ / "none.effect").string(), saved), "");

  std::string out;
  EXPECT_EQ(Run("footage 16 8 10 25\napply\nopen bad.effect\nidle\n", out), 1);
  EXPECT_NE(out.find("is not a saved effect"), std::string::npos) << out;
  EXPECT_NE(out.find("idle: command 27 -> 0"), std::string::npos) << out;  // the applied effect stayed
}

TEST_F(WalkVerbs, ASavedEffectReadsBackAsItWasWritten) {
  driver::SavedEffect saved;
  saved.values = {{1, LF_Param_FLOAT_SLIDER, 0.125}, {3, LF_Param_POPUP, 4}};
  saved.arbitrary[20] = {9, 8, 7};
  saved.arbitrary[21] = {};
  saved.sequence_data.assign(1000, 0x5a);
  const std::string path = (dir_ / "one.effect").string();
  ASSERT_EQ(driver::WriteSavedEffect(saved, path), "");
  driver::SavedEffect read;
  ASSERT_EQ(driver::ReadSavedEffect(path, read), "");
  ASSERT_EQ(read.values.size(), 2u);
  EXPECT_EQ(read.values[0].value, 0.125);
  EXPECT_EQ(read.values[1].type, LF_Param_POPUP);
  EXPECT_EQ(read.arbitrary, saved.arbitrary);
  EXPECT_EQ(read.sequence_data, saved.sequence_data);
  // A file cut anywhere is damaged.
  const auto size = fs::file_size(path);
  for (const auto cut : {size - 1, size / 2, uintmax_t{9}}) {
    fs::resize_file(path, cut);
    EXPECT_NE(driver::ReadSavedEffect(path, read), "") << cut;
  }
}

TEST_F(WalkVerbs, ARangeOfFramesIsRenderedAsPngFiles) {
  std::string out;
  ASSERT_EQ(Run("footage 16 8 10 25\napply\nparam 1 0.5\nrender 2..4 to frames\n", out), 0) << out;
  EXPECT_NE(out.find("render 2..4: 3 frames to"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(dir_ / "frames" / "frame_0001.png"));
  for (const char* name : {"frame_0002.png", "frame_0003.png", "frame_0004.png"}) {
    const cv::Mat image = cv::imread((dir_ / "frames" / name).string(), cv::IMREAD_UNCHANGED);
    ASSERT_EQ(image.cols, 16) << name;
    ASSERT_EQ(image.rows, 8);
    ASSERT_EQ(image.type(), CV_8UC4);
    const cv::Vec4b p = image.at<cv::Vec4b>(3, 5);  // blue, green, red, alpha
    EXPECT_EQ(p[3], 255);
    EXPECT_NEAR(p[0], 128, 1);
    EXPECT_NEAR(p[2], 128, 1);
  }
  EXPECT_EQ(Run("footage 16 8 10 25\napply\nrender 4..2 to frames\n", out), 1);
  EXPECT_NE(out.find("render A..B to DIR"), std::string::npos) << out;
}

// A composition with a footage layer, a null and a keyed camera.
host::Composition SmallScene() {
  host::Composition comp;
  comp.width = 640;
  comp.height = 360;
  comp.frame_duration = host::Rational(1, 25);
  host::Layer footage;
  footage.name = u"";
  footage.source_name = u"clip";
  host::FootageItem item;
  item.name = u"clip";
  footage.item_id = comp.AddItem(item).id;
  footage.duration = host::Rational(4, 25);
  comp.AddLayer(footage);
  host::Layer null_layer;
  null_layer.name = u"Track Null 1";
  null_layer.flags |= 0x10000;
  null_layer.streams[1].value = {10, 20, 30, 0};
  comp.AddLayer(null_layer);
  host::Layer camera;
  camera.name = u"Vistrel Camera";
  camera.object_type = QXGP_ObjectType_CAMERA;
  camera.time_offset = host::Rational(1, 25);  // the layer starts at composition frame 1
  for (int k = 0; k < 3; ++k) {
    const host::Rational t(k, 25);
    host::MergeKeys(camera.streams[1], {{t, {100.0 + k, -5.0, 7.0, 0}, {}}});
    host::MergeKeys(camera.streams[10], {{t, {0, 90.0, 0, 0}, {}}});
  }
  camera.streams[11].value = {800, 0, 0, 0};  // one zoom, no keys
  comp.AddLayer(camera);
  return comp;
}

TEST_F(WalkVerbs, TheCompositionJsonHoldsEveryLayerAndItsKeysByFrame) {
  const nlohmann::json j = nlohmann::json::parse(driver::CompositionJson(SmallScene()));
  EXPECT_EQ(j["width"], 640);
  EXPECT_EQ(j["frame_duration"], nlohmann::json::array({1, 25}));
  ASSERT_EQ(j["layers"].size(), 3u);
  const auto& camera = j["layers"][0];  // the top layer first
  EXPECT_EQ(camera["kind"], "camera");
  EXPECT_EQ(camera["name"], "Vistrel Camera");
  EXPECT_TRUE(camera["parent"].is_null());
  const auto& keys = camera["streams"]["position"]["keys"];
  ASSERT_EQ(keys.size(), 3u);
  EXPECT_EQ(keys[0]["frame"], 1);  // layer time 0 is composition frame 1
  EXPECT_EQ(keys[2]["value"], nlohmann::json::array({102.0, -5.0, 7.0}));
  EXPECT_EQ(camera["streams"]["orientation"]["keys"][1]["value"][1], 90.0);
  EXPECT_FALSE(camera["streams"]["zoom"].contains("keys"));
  EXPECT_EQ(camera["streams"]["zoom"]["value"][0], 800.0);
  EXPECT_EQ(j["layers"][1]["kind"], "null");
  EXPECT_EQ(j["layers"][1]["streams"]["position"]["value"], nlohmann::json::array({10.0, 20.0, 30.0}));
  EXPECT_EQ(j["layers"][2]["kind"], "footage");
  EXPECT_EQ(j["layers"][2]["source"], "clip");
}

TEST_F(WalkVerbs, CameraKeysBecomeCamerasThatSeeWhatTheCameraLayerSees) {
  const host::Composition comp = SmallScene();
  const host::Layer* camera = driver::FindTrackerCamera(comp);
  ASSERT_NE(camera, nullptr);
  const auto cameras = driver::CamerasFromKeys(comp, *camera);
  ASSERT_EQ(cameras.size(), 3u);
  EXPECT_EQ(cameras[0].frame, 1);
  EXPECT_EQ(cameras[2].frame, 3);
  EXPECT_EQ(cameras[1].centre, (std::array<double, 3>{101.0, -5.0, 7.0}));
  EXPECT_EQ(cameras[1].focal, 800.0);
  // Turned 90 degrees about y, the camera looks along the world's +x: a point
  // ahead of it by 5 is at depth 5 on its axis, one below it (+y) is below.
  const auto& R = cameras[1].rotation;
  const auto in_camera = [&](double dx, double dy, double dz) {
    return std::array<double, 3>{R[0] * dx + R[1] * dy + R[2] * dz, R[3] * dx + R[4] * dy + R[5] * dz,
                                 R[6] * dx + R[7] * dy + R[8] * dz};
  };
  const auto ahead = in_camera(5, 0, 0);
  EXPECT_NEAR(ahead[0], 0.0, 1e-12);
  EXPECT_NEAR(ahead[1], 0.0, 1e-12);
  EXPECT_NEAR(ahead[2], 5.0, 1e-12);
  EXPECT_NEAR(in_camera(0, 2, 0)[1], 2.0, 1e-12);

  host::Composition without = comp;
  without.layers.erase(without.layers.begin());
  EXPECT_EQ(driver::FindTrackerCamera(without), nullptr);
  EXPECT_NE(driver::WriteTrackerCameras(without, (dir_ / "cameras.json").string()), "");
}

driver::CommandResult ButtonUpdate(int32_t index, const char* name, bool enabled) {
  driver::CommandResult r;
  LF_ParamDef def{};
  def.param_type = LF_Param_BUTTON;
  std::strncpy(def.name, name, sizeof def.name - 1);
  def.ui_flags = enabled ? 0 : LF_ParamUI_DISABLED;
  r.param_updates.emplace_back(index, def);
  return r;
}

TEST_F(WalkVerbs, TheHostReadsProgressResultsAndSolveReportsOffTheCommands) {
  driver::EffectEvents events;
  events.Observe(ButtonUpdate(2, "40% (frame 17 of 40)", true));
  events.Observe(ButtonUpdate(1, "40 frames @ 0:00:00:00", false));  // a disabled button shows no progress
  EXPECT_EQ(events.ProgressText(), "40% (frame 17 of 40)");
  EXPECT_EQ(driver::LeadingPercent(events.ProgressText()), 40);
  EXPECT_EQ(driver::LeadingPercent("Time remaining: 5 seconds"), -1);
  events.Observe(ButtonUpdate(2, "", false));
  EXPECT_EQ(events.ProgressText(), "");

  driver::CommandResult stored;
  stored.analysis_results_stored = 1;
  events.Observe(stored);
  EXPECT_EQ(events.AnalysesStored(), 1);

  driver::CommandResult solved;
  solved.info_lines = {"Camera Tracking finished:", "clip", "Average Error: 0.31 pixels"};
  events.Observe(solved);
  EXPECT_EQ(events.SolveReports(), 1);
  EXPECT_FALSE(events.LastSolveFailed());
  driver::CommandResult failed;
  failed.info_lines = {"Camera Tracking finished:", "clip", ""};
  events.Observe(failed);
  EXPECT_EQ(events.SolveReports(), 2);
  EXPECT_TRUE(events.LastSolveFailed());
  driver::CommandResult tip;  // three lines a click shows in the info panel
  tip.command = LF_Command_EVENT;
  tip.info_lines = {"Vistrel Tip:", "Click and drag to quickly", "select multiple track points."};
  events.Observe(tip);
  EXPECT_EQ(events.SolveReports(), 2);
  EXPECT_TRUE(events.LastSolveFailed());
  driver::CommandResult cleared;  // the info panel cleared at a solve's start is no report
  cleared.info_lines = {"", ""};
  events.Observe(cleared);
  EXPECT_EQ(events.SolveReports(), 2);

  driver::CommandResult shown;
  shown.out_flags = LF_OutFlag_DISPLAY_ERROR_MESSAGE;
  shown.message = "Could not acquire Zentari Analysis Server.";
  events.Observe(shown);
  EXPECT_EQ(events.Messages(), 1);
  EXPECT_EQ(events.LastMessage(), shown.message);
}

}  // namespace
}  // namespace lumora::testing
