// Temporary projects are the host's own: two hosts at once (two processes
// with the same footage item and the same count of projects made) never
// share one, they live in a folder only this user can enter and go with the
// host, and the analysis server reads only the file a job names.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "host/Footage.h"
#include "lumora/LF_Constants.h"
#include "lumora/footage/TemporaryProject.h"
#include "lumora/host/Host.h"
#include "lumora/host/HostText.h"
#include "lumora/suites/AnalysisSuites.h"
#include "tests/support/scratch_folder.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

class TemporaryProjects : public ::testing::Test {
 protected:
  const vistrel::support::ScratchFolder scratch_{"vistrel-temporary-projects"};
  const fs::path dir_ = scratch_.path();
};

// A host over a footage layer of `width` x 8 whose item is the first one.
struct ProjectHost {
  explicit ProjectHost(const fs::path& temp, int32_t width) {
    host.temp_directory = temp.string();
    const int32_t layer = driver::AddFootageLayer(host, width, 8, 4, 25);
    item = host.Comp().FindLayer(layer)->item_id;
  }
  // The path of a new temporary project for the item, or "" when none.
  std::string Make() {
    const void* table = nullptr;
    if (host.BasicSuite()->AcquireSuite(ANALYSISHOSTSUITE2_NAME, 2, &table) != LF_Err_NONE) return "";
    const auto* suite = static_cast<const AnalysisHostSuite2*>(table);
    uint8_t source[16] = {};
    std::memcpy(source, &item, 4);
    LF_Handle handle = nullptr;
    std::string path;
    if (suite->make_temp_project(source, &handle) == LF_Err_NONE && handle != nullptr) {
      path = host::Utf16ToUtf8(static_cast<const char16_t*>(host.Utils()->lock_handle(handle)));
      host.Utils()->unlock_handle(handle);
      host.Utils()->dispose_handle(handle);
    }
    host.BasicSuite()->ReleaseSuite(ANALYSISHOSTSUITE2_NAME, 2);
    return path;
  }
  // The footage width the project at `path` gives, or -1.
  static int32_t WidthIn(const std::string& path) {
    std::string error;
    const auto project = footage::ReadTemporaryProjectFile(path, error);
    return project ? project->width : -1;
  }

  host::Host host;
  int32_t item = 0;
};

TEST_F(TemporaryProjects, TwoHostsAtOnceEachReadTheirOwnProject) {
  // Both make their project before either reads one back: with a name both
  // could take, the second write would replace the first host's project.
  int made[2], read_now[2];
  ASSERT_EQ(pipe(made), 0);
  ASSERT_EQ(pipe(read_now), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int code = 1;
    {
      ProjectHost other(dir_, 320);
      const std::string path = other.Make();
      char go = 0;
      if (write(made[1], "m", 1) == 1 && read(read_now[0], &go, 1) == 1 && ProjectHost::WidthIn(path) == 320) code = 0;
    }
    _exit(code);
  }
  ProjectHost mine(dir_, 1280);
  const std::string path = mine.Make();
  ASSERT_FALSE(path.empty());
  char other_made = 0;
  ASSERT_EQ(read(made[0], &other_made, 1), 1);
  EXPECT_EQ(ProjectHost::WidthIn(path), 1280) << path;
  ASSERT_EQ(write(read_now[1], "r", 1), 1);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other host read another project than its own";
}

TEST_F(TemporaryProjects, ProjectsLiveInAPrivateFolderThatGoesWithTheHost) {
  fs::path folder;
  {
    ProjectHost one(dir_, 64);
    const std::string first = one.Make();
    const std::string second = one.Make();
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    folder = fs::path(first).parent_path();
    EXPECT_EQ(folder.parent_path(), dir_);
    EXPECT_EQ(fs::path(second).parent_path(), folder);
    struct stat status {};
    ASSERT_EQ(stat(folder.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_TRUE(fs::is_regular_file(first));
    EXPECT_EQ(ProjectHost::WidthIn(first), 64);
    EXPECT_TRUE(fs::path(first).filename().string().starts_with("lumora-temp-"));
    EXPECT_EQ(fs::path(first).extension(), ".qxp");
  }
  EXPECT_FALSE(fs::exists(folder)) << "projects the effect left are the host's to remove";
}

TEST_F(TemporaryProjects, AProjectThatCannotBeMadeIsAnErrorNotAMissingFile) {
  ProjectHost one(dir_ / "no such folder", 64);
  EXPECT_EQ(one.Make(), "");
  EXPECT_TRUE(one.host.EndRun().empty()) << "nothing is held for a project never made";
}

TEST_F(TemporaryProjects, TheServerReadsOnlyTheRegularFileTheJobNames) {
  ProjectHost one(dir_, 64);
  const std::string project = one.Make();
  ASSERT_FALSE(project.empty());
  const fs::path link = dir_ / "link.qxp";
  fs::create_symlink(project, link);
  const fs::path fifo = dir_ / "fifo.qxp";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const struct {
    const char* what;
    fs::path path;
    const char* message;
  } cases[] = {
      {"a link to a project", link, "is a link, not a regular file"},
      {"a FIFO, never waited on", fifo, "is not a regular file"},
      {"a folder", dir_, "is not a regular file"},
      {"nothing", dir_ / "nothing.qxp", "does not exist"},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(footage::ReadTemporaryProjectFile(c.path.string(), error)) << c.what;
    EXPECT_EQ(error, "the temporary project \"" + c.path.string() + "\" " + c.message) << c.what;
  }
  EXPECT_EQ(ProjectHost::WidthIn(project), 64);
}

}  // namespace
}  // namespace lumora::testing
