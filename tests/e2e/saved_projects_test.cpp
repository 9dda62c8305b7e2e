// Projects whose saved effect is damaged, of another version or made for
// another layer, opened by lumora-host itself: none crashes it or keeps it
// busy for ever, and every state the effect cannot read is reported to the
// user before anything is saved again. The projects are the README's solved
// walk with one thing changed.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <string>

#include "host/SavedEffect.h"
#include "tests/support/scratch_folder.h"

namespace vistrel::e2e {
namespace {

namespace fs = std::filesystem;
using lumora::driver::SavedEffect;

// Parameter indices as the script's "param" command takes them: "param 4 200" sets the angle of
// view. The third constant is not an index but a choice of parameter 3, which happens to have the
// number 4 too.
constexpr int32_t kShotType = 3;
constexpr int32_t kAngleOfView = 4;
constexpr int32_t kSpecifyAngleOfView = 4;
// Offsets in the saved sequence data's header.
constexpr size_t kVersionAt = 0, kFlatAt = 4, kUncompressedAt = 5, kStateAt = 8;

// Binary mode leaves line endings alone, so comparing two of these texts compares the files byte
// for byte.
std::string FileText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts matches that do not overlap, since the search resumes after the whole of the last one.
// `what` must not be empty: the position would then never move on and the loop would not end.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
  return n;
}

// Changes each entry stored under `index`; if there is none, the effect is left as it was and
// nothing is reported.
void SetValue(SavedEffect& saved, int32_t index, double value) {
  for (auto& v : saved.values) {
    if (v.index == index) v.value = value;
  }
}

// An absent index gives NaN, which equals no number, so an EXPECT_EQ on the result fails for a
// missing value just as for a wrong one.
double ValueOf(const SavedEffect& saved, int32_t index) {
  for (const auto& v : saved.values) {
    if (v.index == index) return v.value;
  }
  return std::numeric_limits<double>::quiet_NaN();
}

// Each test alters a copy of the solved walk through Project, then drives the host on it through
// RunHost and judges the exit code, the printed text and the files written. The host runs as a
// process of its own, so a crash there becomes a failed check instead of ending the test program.
class SavedProjects : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(lumora::driver::ReadSavedEffect(SAVED_WALK, walk_), "");
    // The tests write into the header by offset, the furthest write being eight bytes at 8, which
    // ends at 16. This check keeps those writes inside the buffer; if it fails, the test body is
    // not run.
    ASSERT_GE(walk_.sequence_data.size(), 24u);
  }

  // The walk with `change` made to it, as a project file in the test's folder.
  std::string Project(const std::string& name, const std::function<void(SavedEffect&)>& change) {
    // The change is made to a copy, so walk_ stays whole and a test can build several projects
    // from it, as the loop over cases does.
    SavedEffect saved = walk_;
    change(saved);
    const fs::path path = dir_ / name;
    EXPECT_EQ(lumora::driver::WriteSavedEffect(saved, path.string()), "");
    return path.string();
  }

  // lumora-host on `script`, its files in the test's folder; the exit code.
  int RunHost(const std::string& script, std::string& output) {
    const fs::path file = dir_ / "script.txt";
    // The stream is a temporary, destroyed at the end of this statement, so the script is flushed
    // and closed before the host starts to read it.
    std::ofstream(file) << script;
    // Single quotes let the paths hold spaces, but not a single quote. Error output joins the same
    // pipe, so `output` has both streams for the checks and the failure messages.
    const std::string command = std::string("'") + LUMORA_HOST_PATH + "' '" + VISTREL_MODULE_PATH + "' '" +
                                file.string() + "' --out '" + dir_.string() + "' --quiet 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return -1;
    output.clear();
    char buffer[4096];
    while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
    // Reached once the pipe has been read to its end, so the host cannot stall on a full pipe
    // while it is being waited for. Death by a signal gives 128 plus its number, for example 139
    // for signal 11, which matches neither the 0 nor the 1 that the tests expect.
    const int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const vistrel::support::ScratchFolder scratch_{"vistrel-saved-projects"};
  const fs::path dir_ = scratch_.path();
  SavedEffect walk_;
};

TEST_F(SavedProjects, AHeaderMarkedLiveIsReadAsTheFlatDataItIs) {
  const std::string project = Project("marked-live.effect", [](SavedEffect& saved) {
    saved.sequence_data[kFlatAt] = 0;
    const uint64_t anywhere = 0x4141414141414141;
    // Overwrites bytes 8 to 15. All eight bytes of the value are alike, so the result is the same
    // in either byte order.
    std::memcpy(saved.sequence_data.data() + kStateAt, &anywhere, sizeof anywhere);
  });
  std::string output;
  ASSERT_EQ(RunHost("footage bundled 25\nopen " + project + "\nexpect reports 0\nidle 5\nbutton 9\n"
                    "write cameras cameras.json\n",
                    output),
            0)
      << output;
  EXPECT_EQ(FileText(dir_ / "cameras.json"), FileText(SAVED_WALK_CAMERAS)) << output;
}

TEST_F(SavedProjects, ANaNAngleOfViewSolvesOnceAndThenStays) {
  const std::string project = Project("nan-angle.effect", [](SavedEffect& saved) {
    SetValue(saved, kShotType, kSpecifyAngleOfView);
    SetValue(saved, kAngleOfView, std::numeric_limits<double>::quiet_NaN());
  });
  std::string output;
  // NaN is unequal even to itself, so a plain comparison with the last solved angle would see a
  // change every time. The long idle after the first solve gives a second one the chance to show
  // up in the counts below.
  ASSERT_EQ(RunHost("footage bundled 25\nopen " + project + "\nwait solve 120\nidle 200\nsave resaved.effect\n",
                    output),
            0)
      << output;
  EXPECT_EQ(Count(output, "wait solve: done"), 1u) << output;
  EXPECT_EQ(Count(output, "info: Camera Tracking finished:"), 1u) << output;
  SavedEffect resaved;
  ASSERT_EQ(lumora::driver::ReadSavedEffect((dir_ / "resaved.effect").string(), resaved), "");
  EXPECT_EQ(ValueOf(resaved, kAngleOfView), 0.0);  // the default
  EXPECT_EQ(ValueOf(resaved, kShotType), kSpecifyAngleOfView);
}

TEST_F(SavedProjects, AValueOutsideItsRangeIsAnErrorNamingTheRange) {
  std::string output;
  EXPECT_EQ(RunHost("footage 64 36 3 25\napply\nparam 4 200\nparam 3 5\nparam 4 179.5\n", output), 1) << output;
  EXPECT_NE(output.find("fail: line 3: \"Horizontal Angle of View\" takes 0 to 180, not 200\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("fail: line 4: \"Shot Type\" takes the choices 1 to 4, not 5\n"), std::string::npos) << output;
  EXPECT_EQ(Count(output, "fail:"), 2u) << output;
}

TEST_F(SavedProjects, AStateThatCannotBeReadIsShownBeforeTheNextSave) {
  struct Case {
    const char* name;
    std::function<void(SavedEffect&)> change;
    const char* footage;
    std::string shown;
  };
  const auto version = [](uint32_t v) {
    return [v](SavedEffect& saved) { std::memcpy(saved.sequence_data.data() + kVersionAt, &v, sizeof v); };
  };
  // Version 25 must be reported as newer and version 2 as older. The last case leaves the saved
  // data untouched and changes the footage instead, to 640x360 against the saved 1280x720.
  const Case cases[] = {
      {"newer.effect", version(25), "bundled 25",
       "Vistrel requires re-analysis because the project data is from a newer version."},
      {"older.effect", version(2), "bundled 25",
       "Vistrel requires re-analysis because the project data is from an old version."},
      // Its deflated body read as a plain one.
      {"damaged.effect", [](SavedEffect& saved) { saved.sequence_data[kUncompressedAt] = 1; }, "bundled 25",
       "Vistrel requires re-analysis because saved data has been damaged."},
      {"resized.effect", [](SavedEffect&) {}, "640 360 120 25",
       "Vistrel for layer \u201cfootage\u201d requires re-analysis because the source dimensions have changed from "
       "1280x720 to 640x360"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string project = Project(c.name, c.change);
    std::string output;
    // A failed ASSERT leaves the whole test, not just this turn of the loop, so later cases are
    // not run after it; the trace above names the case that failed.
    ASSERT_EQ(RunHost(std::string("footage ") + c.footage + "\nopen " + project + "\nexpect warning " + c.shown +
                          "\nsave resaved.effect\n",
                      output),
              0)
        << output;
    // The newlines at both ends make this match a complete line, not the same words inside a
    // longer one.
    const std::string line = "\nwarning: " + c.shown + "\n";
    const size_t shown = output.find(line);
    ASSERT_NE(shown, std::string::npos) << output;
    EXPECT_LT(shown, output.find("\nsave: ")) << output;
    EXPECT_NE(output.find("expect warning: ok"), std::string::npos) << output;
    EXPECT_NE(output.find("summary:\n  reports: 1\n    warning: " + c.shown + "\n"), std::string::npos) << output;
  }
}

TEST_F(SavedProjects, AnExpectationOfAnotherReportFails) {
  const std::string project = Project("newer.effect", [](SavedEffect& saved) { saved.sequence_data[kVersionAt] = 25; });
  const std::string shown = "Vistrel requires re-analysis because the project data is from a newer version.";
  std::string output;
  // The first expectation passes. The second fails because one report was shown, and the third
  // because its text differs. After the idle the line shows nothing, so even the right text fails.
  EXPECT_EQ(RunHost("footage bundled 25\nopen " + project + "\nexpect reports 1\nexpect reports 0\n"
                    "expect warning Vistrel requires re-analysis.\nidle\nexpect warning " + shown + "\n",
                    output),
            1)
      << output;
  EXPECT_NE(output.find("fail: expected 0 reports, the line showed: \"warning: " + shown + "\"\n"), std::string::npos)
      << output;
  EXPECT_NE(output.find("fail: expected the warning \"" + shown + "\", the line showed none\n"), std::string::npos)
      << output;
  EXPECT_EQ(Count(output, "expect reports: ok"), 1u) << output;
  EXPECT_EQ(Count(output, "FAILED"), 4u) << output;  // three expectations and the run
}

}  // namespace
}  // namespace vistrel::e2e
