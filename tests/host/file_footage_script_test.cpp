// lumora-host's scripts with footage from files: an image sequence and a
// video file open as layers the effect is applied to and renders over.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "tests/host/trivial_script.h"

namespace lumora::testing {
namespace {

namespace fs = std::filesystem;

class FileFootageScript : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = fs::temp_directory_path() / ("vistrel-script-footage-" + std::to_string(random()));
    fs::create_directories(dir_);
    // The writer is local to SetUp, so its destructor finishes the file before a test body opens
    // it.
    cv::VideoWriter video((dir_ / "clip.avi").string(), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 24.0,
                          cv::Size(40, 30), true);
    ASSERT_TRUE(video.isOpened());
    for (int i = 0; i < 6; ++i) {
      // cv::Mat takes rows before columns, so (30, 40) is the 40x30 that cv::Size(40, 30) names
      // above.
      const cv::Mat frame(30, 40, CV_8UC3, cv::Scalar(20 * i, 100, 200));
      ASSERT_TRUE(cv::imwrite((dir_ / ("shot_" + std::to_string(101 + i) + ".png")).string(), frame));
      video.write(frame);
    }
  }
  void TearDown() override {
    // The error_code overload reports a failed removal instead of throwing out of the teardown.
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }

  int Run(const std::string& text, std::string& output) { return RunTrivialScript(text, output); }

  fs::path dir_;
};

TEST_F(FileFootageScript, AnImageSequenceOpensFromItsFirstIndexAtTheGivenRate) {
  std::string out;
  const std::string pattern = (dir_ / "shot_%d.png").string();
  // The files begin at index 101, so the opener has to find the first one itself. The rate of
  // 30000/1001 frames a second comes back inverted, as a frame duration of 1001/30000 s.
  EXPECT_EQ(Run("footage " + pattern + " 30000/1001\napply\ntime 5\nrender 8\nexpect size 40 30\n", out), 0) << out;
  EXPECT_NE(out.find("footage: " + pattern + ", 40x30, 6 frames of 1001/30000 s"), std::string::npos) << out;
}

TEST_F(FileFootageScript, AVideoFileTakesItsOwnRate) {
  std::string out;
  const std::string clip = (dir_ / "clip.avi").string();
  // The line names no rate, so the 1/24 s must come from the file.
  EXPECT_EQ(Run("footage " + clip + "\napply\nrender 16\nexpect size 40 30\n", out), 0) << out;
  EXPECT_NE(out.find("footage: " + clip + ", 40x30, 6 frames of 1/24 s"), std::string::npos) << out;
}

TEST_F(FileFootageScript, FootageThatCannotBeOpenedFailsTheLine) {
  std::string out;
  EXPECT_EQ(Run("footage " + (dir_ / "none_%04d.png").string() + "\n", out), 1);
  EXPECT_NE(out.find("fail: line 1: no frame of the image sequence"), std::string::npos) << out;
  // These frames do exist, which leaves the zero rate as the only reason to fail.
  EXPECT_EQ(Run("footage " + (dir_ / "shot_%d.png").string() + " 0\n", out), 1);
  EXPECT_NE(out.find("bad rate 0"), std::string::npos) << out;
}

}  // namespace
}  // namespace lumora::testing
