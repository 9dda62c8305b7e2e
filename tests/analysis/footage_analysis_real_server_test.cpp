// The whole chain over real pixels: a layer of rendered footage on disk, its
// job input read from the layer, the temporary project the host writes, the
// real RPC client, the stand-in server tracking the frames, and the track
// block the analysis state keeps, which is what the server's tracker makes
// of those frames.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include <opencv2/core/utility.hpp>

#include "host/Footage.h"
#include "lumora/footage/FootageFile.h"
#include "qel/analysis/src/AnalysisState.h"
#include "qel/client/VariantForms.h"
#include "server/FeatureTracker.h"
#include "server/TrackerSettings.h"
#include "teskcore/serialization/Variant.h"
#include "tests/analysis/real_server_fixture.h"
#include "tests/support/effect_tracking_defaults.h"
#include "tests/support/footage.h"
#include "tests/support/footage_files.h"

namespace qel::analysis {
namespace {

constexpr int kWidth = 640, kHeight = 360, kFrames = 24;

class FootageAnalysis_real_server : public RealServerTest {
 protected:
  void SetUp() override {
    RealServerTest::SetUp();
    vistrel::support::FootageRecipe recipe;
    recipe.scene.kind = vistrel::support::SceneKind::general;
    recipe.scene.frames = kFrames;
    recipe.scene.width = kWidth;
    recipe.scene.height = kHeight;
    recipe.scene.focal = 500.0;
    recipe.cell_pixels = 20.0;
    recipe.gap_pixels = 16.0;
    ASSERT_EQ(vistrel::support::write_footage(vistrel::support::make_footage(recipe), dir_ / "shot"), "");
    pattern_ = (dir_ / "shot" / vistrel::support::kFootageFramePattern).string();
    // The effect's layer shows the footage.
    std::string error;
    const std::int32_t file_layer = lumora::driver::AddFileFootageLayer(host_, pattern_, lumora::host::Rational(1, 25), error);
    ASSERT_NE(file_layer, 0) << error;
    lumora::host::Layer& effect_layer = *host_.Comp().FindLayer(host_.FindEffect(in_.effect_ref)->layer_id);
    effect_layer.item_id = host_.Comp().FindLayer(file_layer)->item_id;
    effect_layer.duration = lumora::host::Rational(kFrames, 25);
  }

  // What the server's tracker makes of the frames with the settings the
  // client sends, its cells rounded to the wire's 1/32 pixel.
  std::vector<solvix::tracking::tracking_feature<float>> TrackedHere(
      const solvix::tracking::lk_selector_parameters_t& selector, const TrackerParameters& tracker) {
    teskcore::serialization::VariantArray params;
    teskcore::serialization::AppendToArray(params, qel::client::WriteJobInputParameters(JobInputParameters{}));
    teskcore::serialization::AppendToArray(params, qel::client::WriteSelectorParameters(selector));
    teskcore::serialization::AppendToArray(params, qel::client::WriteTrackerParameters(tracker));
    const auto settings =
        zentari::server::ReadTrackerSettings(teskcore::serialization::MakeVariant(boost::any(params)));
    cv::setNumThreads(0);
    std::string error;
    auto footage = lumora::footage::FootageFile::Open(pattern_, error);
    EXPECT_TRUE(footage) << error;
    zentari::server::FeatureTracker here(settings, kWidth, kHeight);
    for (int frame = 0; frame < kFrames; ++frame) here.AddFrame(lumora::footage::ToGrey8(footage->Decode(frame, error)));
    std::vector<solvix::tracking::tracking_feature<float>> cells;
    for (const auto& c : here.Finish().cells)
      cells.push_back({std::floor(c.x * 32.0f + 0.5f) / 32.0f, std::floor(c.y * 32.0f + 0.5f) / 32.0f, c.status,
                       c.fourth});
    return cells;
  }

  std::string pattern_;
};

TEST_F(FootageAnalysis_real_server, TheStateHoldsWhatTheServerTrackedInTheLayersFootage) {
  pivora::testing::SetExtraServerArguments({});  // no --trk: the server tracks the footage
  manager_ = new qel::client::Manager();
  ASSERT_TRUE(manager_->Connect());
  served_ = manager_.get();

  const auto selector = vistrel::support::effect_selector_defaults(kWidth, kHeight);
  const auto tracker = vistrel::support::effect_tracker_defaults(kHeight);
  AnalysisState state(kWidth, kHeight, 1, 1);
  testing::internal::CaptureStdout();  // the settings dump
  state.StartAnalysis(&in_, &out_, selector, tracker, false);
  testing::internal::GetCapturedStdout();
  const auto job = state.GetJob();
  ASSERT_TRUE(job);
  EXPECT_EQ(job->GetJobInput().StepTime, lumora::host::Rational(1, 25));
  EXPECT_EQ(job->GetJobInput().Duration, lumora::host::Rational(kFrames, 25));
  job->Start(&in_, &out_);
  ASSERT_EQ(job->GetJobStage(), kJobStarted);
  const auto status = PollToTheEnd(static_cast<AnalyzerServer&>(*job));
  ASSERT_EQ(status.jobState, 4) << job->GetJobFailureZString(&in_, &out_);

  // As the job step stores a finished job's results.
  state.SetFirstAnalyzedFrame(job->GetFirstSampleIndex());
  state.ClearFeatures(job->GetSelectorParameters().max_count);
  const auto results = job->GetJobResults(&in_, &out_);
  ASSERT_TRUE(results);
  state.SetFeatures(*results);
  job->End(&in_, &out_);

  const AllFeatures& held = state.GetFeatures();
  EXPECT_EQ(held.NumFeatures, 500);
  EXPECT_EQ(held.StartFrame, 0);
  EXPECT_EQ(held.NumFrames, kFrames);
  ASSERT_TRUE(held.features);
  const auto expected = TrackedHere(selector, tracker);
  ASSERT_EQ(held.features->size(), expected.size());
  std::size_t tracked = 0;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const auto& a = (*held.features)[i];
    const auto& b = expected[i];
    ASSERT_TRUE(a.x == b.x && a.y == b.y && a.status == b.status && a.fourth == b.fourth) << "cell " << i;
    tracked += a.status >= 0;
  }
  EXPECT_GT(tracked, std::size_t{100} * kFrames) << "the footage holds trackable texture";
}

}  // namespace
}  // namespace qel::analysis
