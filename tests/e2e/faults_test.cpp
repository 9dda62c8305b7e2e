// Faults on the way from footage to a solved scene: the analysis server
// killed or stopped while it tracks, footage that cannot be read, a solve cancelled
// while it runs, footage that holds less than it claims. The effect must say
// what happened (or at least never claim a result it has not got), keep a
// usable state and carry on when asked.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <opencv2/imgcodecs.hpp>

#include "qel/client/Client.h"
#include "tests/e2e/e2e_host.h"
#include "tests/support/damaged_video.h"
#include "tests/support/footage_files.h"

namespace vistrel::e2e {
namespace {

namespace fs = std::filesystem;
using lumora::driver::BackgroundWork;
using lumora::driver::Instance;

class Faults : public StepByStep {
 protected:
  // Has `fault` strike the analysis server once the analysis is a tenth
  // done, then waits for the analysis to end.
  lumora::driver::WaitOutcome AnalysisAfter(void (E2eHost::*fault)(), Instance& fx, double timeout_seconds) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (lumora::driver::LeadingPercent(host_.Events().ProgressText()) < 10) {
      if (std::chrono::steady_clock::now() > give_up) {
        ADD_FAILURE() << "the analysis never got under way";
        break;
      }
      host_.Keep(host_.Driver().Idle(fx));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    (host_.*fault)();
    return host_.Wait(fx, BackgroundWork::kAnalysis, timeout_seconds);
  }
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr double kAnswerWaitSeconds = qel::client::Client::kAnswerWaitMs / 1000.0;

TEST_F(Faults, AServerKilledWhileItTracksIsReportedAndAnalyzeStartsAfresh) {
  Instance& fx = ApplyTo(ShotFrames("general"));
  // With its server gone the job fails within a few idle polls and says
  // so: nothing is stored, no solve starts, no command fails.
  const auto broken = AnalysisAfter(&E2eHost::KillServers, fx, 30);
  ASSERT_FALSE(broken.finished);
  EXPECT_NE(broken.why.find("Could not acquire Zentari Analysis Server."), std::string::npos) << broken.why;
  EXPECT_EQ(broken.why.find("not answering"), std::string::npos) << "it died: " << broken.why;
  EXPECT_EQ(host_.Events().AnalysesStored(), 0);
  EXPECT_EQ(host_.Events().SolveReports(), 0);
  EXPECT_TRUE(CommandErrors().empty()) << CommandErrors().front().message;

  // Analyze starts a new server and the whole walk goes through.
  host_.Keep(host_.Driver().PressButton(fx, kAnalyzeButton));
  const auto again = host_.Wait(fx, BackgroundWork::kAnalysis, 60);
  ASSERT_TRUE(again.finished) << again.why;
  const auto solve = host_.Wait(fx, BackgroundWork::kSolve, 60);
  ASSERT_TRUE(solve.finished) << solve.why;
  EXPECT_EQ(Labels(fx).solve_type, "Typical");
  EXPECT_TRUE(CommandErrors().empty()) << CommandErrors().front().message;
}

// A server that stops answering is given up like a dead one: within the
// client's answer limit the job fails, and the wait says why; removing the
// effect then waits on nothing.
TEST_F(Faults, AServerThatStopsAnsweringFailsTheJobAndTheWaitSaysSo) {
  Instance& fx = ApplyTo(ShotFrames("general"));
  const auto broken = AnalysisAfter(&E2eHost::StopServers, fx, 60);
  ASSERT_FALSE(broken.finished);
  EXPECT_NE(broken.why.find("the analysis server is not answering"), std::string::npos) << broken.why;
  EXPECT_NE(broken.why.find("Could not acquire Zentari Analysis Server."), std::string::npos) << broken.why;
  EXPECT_EQ(host_.Events().AnalysesStored(), 0);
  EXPECT_TRUE(CommandErrors().empty()) << CommandErrors().front().message;
  const auto removing = std::chrono::steady_clock::now();
  host_.Driver().Remove(fx);
  EXPECT_LT(SecondsSince(removing), kAnswerWaitSeconds) << "removal waited on a server given up";
  host_.KillServers();
}

// Cancel and removing the effect while the server answers nothing: each
// returns, Cancel within one answer limit, removal at once after it.
TEST_F(Faults, CancelAndRemovalReturnWhileTheServerAnswersNothing) {
  Instance& fx = ApplyTo(ShotFrames("general"));
  const auto stopped = AnalysisAfter(&E2eHost::StopServers, fx, 1.0);
  ASSERT_FALSE(stopped.finished);
  const auto cancelling = std::chrono::steady_clock::now();
  host_.Keep(host_.Driver().PressButton(fx, kCancelButton));
  EXPECT_LT(SecondsSince(cancelling), 3 * kAnswerWaitSeconds);
  EXPECT_TRUE(CommandErrors().empty()) << CommandErrors().front().message;
  const auto removing = std::chrono::steady_clock::now();
  host_.Driver().Remove(fx);
  EXPECT_LT(SecondsSince(removing), kAnswerWaitSeconds);
  EXPECT_EQ(host_.Events().AnalysesStored(), 0);
  host_.KillServers();
}

TEST_F(Faults, FootageThatCannotBeReadIsNamedAndAnalyzeWorksOnceItIsMended) {
  // A copy of the shot with one frame in the middle spoilt after the host
  // opened it: the host reads the first frame, the server meets the bad one.
  const fs::path shot = host_.Dir() / "spoilt";
  fs::copy(ShotDir("general"), shot);
  const std::string frames = (shot / "frame_%04d.png").string();
  const fs::path bad = shot / "frame_0020.png";
  fs::copy_file(bad, host_.Dir() / "kept.png");
  std::ofstream(bad, std::ios::trunc) << "not a picture";

  Instance& fx = ApplyTo(frames);
  const auto failed = host_.Wait(fx, BackgroundWork::kAnalysis, 60);
  ASSERT_FALSE(failed.finished);
  EXPECT_NE(failed.why.find("frame_0020.png"), std::string::npos) << failed.why;
  EXPECT_EQ(host_.Events().AnalysesStored(), 0);
  EXPECT_TRUE(CommandErrors().empty()) << CommandErrors().front().message;

  fs::copy_file(host_.Dir() / "kept.png", bad, fs::copy_options::overwrite_existing);
  host_.Keep(host_.Driver().PressButton(fx, kAnalyzeButton));
  const auto mended = host_.Wait(fx, BackgroundWork::kAnalysis, 60);
  ASSERT_TRUE(mended.finished) << mended.why;
  const auto solve = host_.Wait(fx, BackgroundWork::kSolve, 60);
  ASSERT_TRUE(solve.finished) << solve.why;
}

TEST_F(Faults, FootageMissingAltogetherIsRefusedByTheHostWithItsName) {
  std::string error;
  const std::string frames = (host_.Dir() / "nothing_here" / "frame_%04d.png").string();
  EXPECT_EQ(lumora::driver::AddFileFootageLayer(host_.Host(), frames, lumora::host::Rational(1, 25), error), 0);
  EXPECT_NE(error.find("nothing_here"), std::string::npos) << error;
}

TEST_F(Faults, ASolveCancelledByAChangedSettingKeepsTheTracksAndSolvesAgain) {
  Instance& fx = ApplyTo(ShotFrames("general"));
  ASSERT_TRUE(host_.Wait(fx, BackgroundWork::kAnalysis, 60).finished);
  ASSERT_TRUE(host_.Wait(fx, BackgroundWork::kSolve, 60).finished);
  const auto first = Labels(fx);
  ASSERT_EQ(first.solve_type, "Typical");
  ASSERT_TRUE(first.error_px.has_value());
  const int reports = host_.Events().SolveReports();

  // A new Solve Method starts a new solve at the next poll; putting it back
  // while that one runs cancels it and starts another.
  host_.Keep(host_.Driver().SetParam(fx, kSolveMethod, kTripodPan));
  host_.Keep(host_.Driver().Idle(fx));
  host_.Keep(host_.Driver().SetParam(fx, kSolveMethod, 1));
  auto solve = host_.Wait(fx, BackgroundWork::kSolve, 60);
  ASSERT_TRUE(solve.finished) << solve.why;
  // The tripod solve may have ended before the change reached it; then its
  // report comes first and the solve of the method now chosen follows.
  if (Labels(fx).solve_type != "Typical") {
    solve = host_.Wait(fx, BackgroundWork::kSolve, 60);
    ASSERT_TRUE(solve.finished) << solve.why;
  }
  RecordProperty("tripod_solve_cancelled", host_.Events().SolveReports() == reports + 1 ? "yes" : "no");
  IdleFor(fx, 0.3);
  const auto last = Labels(fx);
  EXPECT_EQ(last.solve_type, "Typical");
  ASSERT_TRUE(last.error_px.has_value());
  EXPECT_NEAR(*last.error_px, *first.error_px, 0.005);
  EXPECT_EQ(host_.Events().AnalysesStored(), 1);
  EXPECT_TRUE(CommandErrors().empty()) << CommandErrors().front().message;
}

// Footage that holds less than it claims, as lumora-host opens it: a video
// whose header claims 40 frames of which 24 decode is a clip of 24, said
// once, and analysed to its end; a sequence with a frame missing inside is
// refused with that frame's name rather than cut short at it.
TEST(FootageThatHoldsLess, AVideoEndingBeforeItsHeaderSaysIsAnalysedToItsEnd) {
  E2eHost host;
  std::vector<cv::Mat> frames;
  for (int i = 0; i < 40; ++i)
    frames.push_back(cv::imread((ShotDir("general") / support::footage_frame_name(i)).string(), cv::IMREAD_COLOR));
  const fs::path clip = host.Dir() / "clip.avi";
  ASSERT_EQ(support::write_video_ending_early(clip, frames, 25.0, 24, support::VideoDamage::kGarbled), "");
  std::string out;
  const int code = host.RunScript("footage " + clip.string() + "\napply\nwait analysis 120\n", out);
  ASSERT_EQ(code, 0) << out;
  EXPECT_NE(out.find(", 24 frames of 1/25 s"), std::string::npos) << out;
  const std::string note = "claims 40 frames, but only the first 24 decode";
  const auto said = out.find(note);
  EXPECT_NE(said, std::string::npos) << out;
  EXPECT_EQ(out.find(note, said + 1), std::string::npos) << "said once: " << out;
  EXPECT_NE(out.find("wait analysis: done"), std::string::npos) << out;
  EXPECT_NE(out.find("footage: 24 frames, " + std::to_string(E2E_WIDTH) + "x" + std::to_string(E2E_HEIGHT)),
            std::string::npos)
      << out;
}

TEST(FootageThatHoldsLess, ASequenceWithAFrameMissingIsRefusedNamingIt) {
  E2eHost host;
  const fs::path gapped = host.Dir() / "gapped";
  fs::create_directories(gapped);
  for (int i = 0; i < 20; ++i) {
    if (i == 10) continue;
    fs::copy_file(ShotDir("general") / support::footage_frame_name(i), gapped / support::footage_frame_name(i));
  }
  std::string out;
  const int code =
      host.RunScript("footage " + (gapped / support::kFootageFramePattern).string() + " 25\napply\n", out);
  EXPECT_NE(code, 0) << out;
  EXPECT_NE(out.find("frame 10 of the image sequence"), std::string::npos) << out;
  EXPECT_NE(out.find((gapped / support::footage_frame_name(10)).string()), std::string::npos) << out;
  EXPECT_EQ(out.find("10 frames of"), std::string::npos) << "cut short at the gap: " << out;
}

}  // namespace
}  // namespace vistrel::e2e
