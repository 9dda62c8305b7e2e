// What lumora-host's scripts do at their edges, on the trivial effect: frame
// ranges bounded by the footage, waits that end when nothing will come, a
// script that stops at the line the rest depend on, and localisation keys
// shown as their text.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include "host/Driver.h"
#include "host/ScriptRunner.h"
#include "lumora/LF_Constants.h"
#include "lumora/host/HostText.h"
#include "lumora/suites/AnalysisSuites.h"
#include "teskcore/threads/Executor.h"
#include "tests/host/trivial_script.h"
#include "tests/support/scratch_folder.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

// Counts matches that do not overlap, since the search resumes just past the one found. The part
// must not be empty, or the position would never move on.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// Each test gets its own scratch folder, and Run sends the script's output files there, so frames
// counted in one test cannot come from another.
class HostScript : public ::testing::Test {
 protected:
  // Returns the script's result, which the tests expect to be 0 when every line succeeds and 1
  // when one fails. The output is taken to hold this run alone: a test that runs two scripts into
  // one string still counts a single "fail:".
  int Run(const std::string& text, std::string& output) {
    driver::ScriptOptions options;
    options.out_dir = dir_.string();
    return RunTrivialScript(text, output, options);
  }

  // Counts by extension, so other files in the folder do not matter. The directory iterator throws
  // when the folder does not exist, so call this only after a render that should have made it.
  size_t Frames(const char* folder) const {
    size_t n = 0;
    for (const auto& entry : fs::directory_iterator(dir_ / folder)) n += entry.path().extension() == ".png";
    return n;
  }

  const vistrel::support::ScratchFolder scratch_{"vistrel-host-script"};
  // Initialised from scratch_, so it must stay declared after it.
  const fs::path dir_ = scratch_.path();
};

TEST_F(HostScript, ARangeOfFramesEndsWithTheFootage) {
  std::string out;
  // The range ends at the largest 32-bit integer while the footage has ten frames, 0 to 9. The end
  // is cut to 9, which leaves frames 8 and 9, and the script still succeeds.
  ASSERT_EQ(Run("footage 16 8 10 25\napply\nrender 8..2147483647 to frames\n", out), 0) << out;
  EXPECT_NE(out.find("render 8..2147483647: the footage ends at frame 9; frames 8..9 are rendered\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("render 8..9: 2 frames to"), std::string::npos) << out;
  EXPECT_EQ(Frames("frames"), 2u);
  // Files are numbered by the footage's frame, not by their place in the range: the second file
  // written is 0009.
  EXPECT_TRUE(fs::exists(dir_ / "frames" / "frame_0009.png"));
}

TEST_F(HostScript, RenderAllRendersEveryFrameOfTheFootage) {
  std::string out;
  ASSERT_EQ(Run("footage 16 8 10 25\napply\nrender all to every\n", out), 0) << out;
  EXPECT_NE(out.find("render 0..9: 10 frames to"), std::string::npos) << out;
  EXPECT_EQ(out.find("the footage ends"), std::string::npos) << "no note when nothing is left out";
  EXPECT_EQ(Frames("every"), 10u);
}

TEST_F(HostScript, ARangeOutsideTheFootageIsRefused) {
  std::string out;
  // Here even the first frame lies past the end, so nothing is left to cut the range to and the
  // line fails.
  EXPECT_EQ(Run("footage 16 8 10 25\napply\nrender 12..20 to frames\n", out), 1);
  EXPECT_NE(out.find("render 12..20: the footage's frames are 0..9"), std::string::npos) << out;
  // Asks for one file rather than calling Frames, which would throw if the refused render made no
  // folder.
  EXPECT_FALSE(fs::exists(dir_ / "frames" / "frame_0012.png"));
}

TEST_F(HostScript, ALayerTooWideIsRefusedAndTheLinesThatNeedItDoNotRun) {
  std::ifstream file(RELIABILITY_SCRIPTS_DIR "/too_wide_footage.txt");
  std::stringstream script;
  script << file.rdbuf();
  std::string out;
  EXPECT_EQ(Run(script.str(), out), 1);
  EXPECT_NE(out.find("fail: line 4: a 2147483647x1 layer is too large"), std::string::npos) << out;
  EXPECT_NE(out.find("stopped: the lines after line 4 need the footage it did not add\n"), std::string::npos) << out;
  // The lines that depend on the footage are skipped, not tried, so they add no failures of their
  // own.
  EXPECT_EQ(Count(out, "fail:"), 1u) << out;
  EXPECT_EQ(out.find("apply:"), std::string::npos) << out;
  EXPECT_NE(out.find("ledger: balanced\nFAILED 1\n"), std::string::npos) << out;
}

TEST_F(HostScript, FootageThatCannotOpenStopsTheScriptWithOneMessage) {
  std::string out;
  EXPECT_EQ(Run("footage nowhere/frame_%04d.png 25\napply\nidle\nrender 8\nsave p.effect\n", out), 1);
  EXPECT_EQ(Count(out, "fail:"), 1u) << out;
  EXPECT_NE(out.find("stopped: the lines after line 1 need the footage it did not add"), std::string::npos) << out;
  // With no footage line at all, apply is the first to fail, and the reason names the effect
  // rather than the footage.
  EXPECT_EQ(Run("apply\nidle\nrender 8\n", out), 1);
  EXPECT_EQ(Count(out, "fail:"), 1u) << out;
  EXPECT_NE(out.find("stopped: the lines after line 1 need the effect it did not apply"), std::string::npos) << out;
}

// The trivial effect runs no analysis and no solve: a wait for either ends
// as soon as it is plain nothing is coming, long before its limit.
TEST_F(HostScript, AWaitForWorkThatWillNotComeEndsAtOnceWithTheReason) {
  // The limit given is 300 seconds, so a wait that ran to it would report "not done after", which
  // is checked to be absent below.
  for (const char* what : {"analysis", "solve"}) {
    std::string out;
    EXPECT_EQ(Run(std::string("footage 4 4 2 25\napply\nwait ") + what + " 300\nidle\n", out), 1);
    const std::string ended = std::string("wait ") + what + ": nothing to wait for: the effect runs no analysis";
    EXPECT_NE(out.find(ended), std::string::npos) << out;
    EXPECT_NE(out.find("(a 4x4 layer)"), std::string::npos) << out;
    EXPECT_NE(out.find("stopped: the lines after line 3 wait on work that will not come"), std::string::npos) << out;
    EXPECT_EQ(out.find("not done after"), std::string::npos) << out;
  }
}

// The same waits with work under way, as the host sees it: a temporary
// project held for the analysis, a computation on the CPU-bound pool for
// the solve. They run to their limit.
TEST_F(HostScript, AWaitGoesOnWhileTheEffectHasWorkUnderWay) {
  // The result code is dropped, as only the text matters here. The hook receives the script's
  // host, so a test can put work under way for the wait to find.
  const auto run = [](const std::string& text, const std::function<void(host::Host&)>& before) {
    std::string out;
    RunTrivialScript(text, out, {}, before);
    return out;
  };
  const std::string analysis = run("footage 4 4 2 25\napply\nwait analysis 2\n", [this](host::Host& host) {
    host.temp_directory = dir_.string();
    const void* table = nullptr;
    ASSERT_EQ(host.BasicSuite()->AcquireSuite(ANALYSISHOSTSUITE2_NAME, 2, &table), LF_Err_NONE);
    const uint8_t source[16] = {100};
    LF_Handle path = nullptr;
    // The handle is not given back, because the held project is what keeps the wait going.
    ASSERT_EQ(static_cast<const AnalysisHostSuite2*>(table)->make_temp_project(source, &path), LF_Err_NONE);
  });
  EXPECT_NE(analysis.find("wait analysis: not done after 2 s"), std::string::npos) << analysis;

  std::promise<void> release;
  // A shared future can be copied into the posted task, which then keeps its own hold on the state
  // it waits for.
  std::shared_future<void> released = release.get_future().share();
  const std::string solve = run("footage 4 4 2 25\napply\nwait solve 2\n", [&](host::Host&) {
    teskcore::threads::GetCPUBoundExecutor()->post([released] { released.wait(); });
  });
  // Checked before the release, while the task is still blocked and must count as the one
  // unfinished piece of work.
  EXPECT_EQ(teskcore::threads::UnfinishedCPUBoundWork(), 1u);
  release.set_value();
  EXPECT_NE(solve.find("wait solve: not done after 2 s"), std::string::npos) << solve;
}

// Only text that starts with the key marker and has an equals sign is changed: the key goes, a
// translators' note is cut off and a named character becomes its UTF-8 bytes. Anything else, the
// empty string included, comes back as it was.
TEST(ShownText, ALocalisationKeyShowsItsDefaultText) {
  const struct {
    const char* text;
    const char* shown;
  } cases[] = {
      {"$$$/Plugin/AnalyzerServer/Error/CouldNotInitializeServerError=Could not launch Zentari Analysis Server.",
       "Could not launch Zentari Analysis Server."},
      {"$$$/Plugin/Note=Analyze first{{*COMMENT*}}a note for translators", "Analyze first"},
      {"$$$/Plugin/Quote=Can#{rsquo}t", "Can\xE2\x80\x99t"},
      {"Trivial idle polls: 4", "Trivial idle polls: 4"},
      {"costs $$$/month = a lot", "costs $$$/month = a lot"},
      {"$$$/Plugin/NoDefault", "$$$/Plugin/NoDefault"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(host::ShownText(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace lumora::testing
