// The files the host writes replace the old ones whole or not at all: a
// write that fails (the disk full, the file-size limit reached, no folder)
// says why and leaves the old file as it was, with nothing half-written
// beside it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "lumora/host/FileReplace.h"
#include "tests/support/scratch_folder.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class HostFiles : public ::testing::Test {
 protected:
  void SetUp() override { std::ofstream(old_, std::ios::binary) << "the project saved before"; }

  const vistrel::support::ScratchFolder scratch_{"vistrel-host-files"};
  const fs::path dir_ = scratch_.path();
  const fs::path old_ = dir_ / "project.effect";
};

TEST_F(HostFiles, ANewFileReplacesTheOldOneWholeAndKeepsItsPermissions) {
  fs::permissions(old_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const std::string bytes(100000, 'x');
  ASSERT_EQ(host::ReplaceFile(old_.string(), bytes), "");
  EXPECT_EQ(Contents(old_), bytes);
  EXPECT_EQ(fs::status(old_).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"project.effect"});
  ASSERT_EQ(host::ReplaceFile((dir_ / "new.json").string(), "{}"), "");
  EXPECT_EQ(Contents(dir_ / "new.json"), "{}");
}

// The disk filling up, as the file-size limit makes it: the process keeps
// running (SIGXFSZ ignored, as lumora-host does) and the write fails.
TEST_F(HostFiles, AWriteCutShortByTheFileSizeLimitKeepsTheOldFile) {
  int answer[2];
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4096, 4096};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string error = host::ReplaceFile(old_.string(), std::string(73 * 1024, 'n'));
    const ssize_t ignored = write(answer[1], error.data(), error.size());
    (void)ignored;
    _exit(0);
  }
  close(answer[1]);
  std::string error;
  char buffer[512];
  for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) error.append(buffer, static_cast<size_t>(n));
  close(answer[0]);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(error, "cannot write " + old_.string() + ": File too large");
  EXPECT_EQ(Contents(old_), "the project saved before");
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"project.effect"}) << "the part written is removed";
}

TEST_F(HostFiles, AFileThatCannotBeWrittenSaysWhy) {
  fs::create_directories(dir_ / "folder");
  const struct {
    const char* what;
    fs::path path;
    const char* reason;
  } cases[] = {
      {"a folder that does not exist", dir_ / "nowhere" / "project.effect", "No such file or directory"},
      {"a folder where the file would be", dir_ / "folder", "Is a directory"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(host::ReplaceFile(c.path.string(), "bytes"), "cannot write " + c.path.string() + ": " + c.reason)
        << c.what;
  }
  EXPECT_TRUE(fs::is_directory(dir_ / "folder"));
  EXPECT_EQ(Names(dir_), (std::vector<std::string>{"folder", "project.effect"}));
  EXPECT_TRUE(fs::is_empty(dir_ / "folder"));
}

}  // namespace
}  // namespace lumora::testing
