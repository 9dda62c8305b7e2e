// Footage files that hold less than they claim: videos whose header counts
// more frames than decode, and image sequences with a frame missing inside.
// A clip is the frames that decode, and a hole inside one is an error that
// names the frame, never a clip cut short in silence.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "lumora/footage/FootageFile.h"
#include "lumora/footage/SequencePattern.h"
#include "tests/support/damaged_video.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;
using lumora::footage::FootageFile;
using vistrel::support::VideoDamage;

// Frames that differ from each other everywhere, so a frame read in the
// wrong place shows.
std::vector<cv::Mat> MovingFrames(int count) {
  std::vector<cv::Mat> frames;
  for (int i = 0; i < count; ++i) {
    // Both changing channels must stay within 0 to 255, or clipping would make frames alike. At i
    // = 39 they are 156 and 83; the first would reach its limit after i = 63.
    cv::Mat frame(48, 64, CV_8UC3, cv::Scalar(4 * i, 90, 200 - 3 * i));
    cv::circle(frame, {8 + i, 24}, 6, cv::Scalar(255, 255, 255), -1);
    frames.push_back(frame);
  }
  return frames;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because cv::norm throws when they differ. An empty picture
  // equals nothing, so two failed decodes do not count as a match.
  return !a.empty() && a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

struct ShortVideo {
  const char* name;
  VideoDamage damage;
  int decodable;  // of the 40 frames its header claims
};

// Without this, GoogleTest would print a parameter as raw bytes in its messages.
void PrintTo(const ShortVideo& c, std::ostream* out) { *out << c.name; }

class VideoEndTest : public ::testing::TestWithParam<ShortVideo> {};

TEST_P(VideoEndTest, TheClipIsTheFramesThatDecodeEachInItsPlace) {
  constexpr int kClaimed = 40;
  const ShortVideo& c = GetParam();
  const vistrel::support::ScratchFolder dir{"vistrel-footage-ends"};
  const std::vector<cv::Mat> frames = MovingFrames(kClaimed);
  // The reference is an undamaged file from the same writer and not the source pictures, so any
  // loss from encoding is the same on both sides and an exact comparison holds.
  ASSERT_EQ(vistrel::support::write_video_ending_early(dir.path() / "whole.avi", frames, 25.0, kClaimed, VideoDamage::kNone),
            "");
  ASSERT_EQ(vistrel::support::write_video_ending_early(dir.path() / "clip.avi", frames, 25.0, c.decodable, c.damage), "");
  std::string error;
  const auto whole = FootageFile::Open(dir.path() / "whole.avi", error);
  ASSERT_TRUE(whole) << error;
  auto clip = FootageFile::Open(dir.path() / "clip.avi", error);
  ASSERT_TRUE(clip) << error;
  // The claim in the header is still reported, but the length of the clip is what decodes: for the
  // first case 40 against 24.
  EXPECT_EQ(clip->Info().header_frames, kClaimed);
  ASSERT_EQ(clip->Info().frames, c.decodable);
  EXPECT_EQ(clip->Info().width, 64);
  EXPECT_EQ(clip->Info().frame_duration, boost::rational<std::int64_t>(1, 25));

  // In order, as the server reads, then out of order, as a user scrubs.
  std::vector<int> order;
  for (int i = 0; i < c.decodable; ++i) order.push_back(i);
  // For 24 frames this adds 23, 0, 12, 23: a jump back, one forward to the middle and one to the
  // end. With a single frame all four are 0.
  for (const int i : {c.decodable - 1, 0, c.decodable / 2, c.decodable - 1}) order.push_back(i);
  for (const int i : order) {
    std::string whole_error;
    // The whole file writes to its own string so that it cannot overwrite the clip's message,
    // which is printed on failure.
    EXPECT_TRUE(Same(clip->Decode(i, error), whole->Decode(i, whole_error))) << "frame " << i << ": " << error;
  }
  // The first index past the end, 24 in a clip of 24, has to be refused with a message even though
  // the header counts it.
  EXPECT_TRUE(clip->Decode(c.decodable, error).empty());
  EXPECT_NE(error.find("outside the " + std::to_string(c.decodable) + " frames"), std::string::npos) << error;
}

INSTANTIATE_TEST_SUITE_P(
    Clips, VideoEndTest,
    ::testing::Values(ShortVideo{"Claims40Holds24CutOff", VideoDamage::kCutOff, 24},
                      ShortVideo{"Claims40Holds24Garbled", VideoDamage::kGarbled, 24},
                      ShortVideo{"Claims40Holds39", VideoDamage::kCutOff, 39},
                      ShortVideo{"Claims40Holds1", VideoDamage::kGarbled, 1},
                      ShortVideo{"Whole", VideoDamage::kNone, 40}),
    [](const ::testing::TestParamInfo<ShortVideo>& param_info) { return std::string(param_info.param.name); });

TEST(VideoEnd, AVideoWhoseFirstFrameDoesNotDecodeIsRefused) {
  const vistrel::support::ScratchFolder dir{"vistrel-footage-ends"};
  // With 0 decodable frames Open has to fail and name the file, not return a clip of length zero.
  ASSERT_EQ(vistrel::support::write_video_ending_early(dir.path() / "clip.avi", MovingFrames(10), 25.0, 0,
                                                       VideoDamage::kGarbled),
            "");
  std::string error;
  EXPECT_FALSE(FootageFile::Open(dir.path() / "clip.avi", error));
  EXPECT_NE(error.find("clip.avi"), std::string::npos) << error;
}

// frame_0000.png .. frame_0019.png, but for the frames in `missing`.
void WriteSequenceWithout(const vistrel::support::ScratchFolder& dir, const std::vector<int>& missing) {
  const std::vector<cv::Mat> frames = MovingFrames(20);
  for (int i = 0; i < 20; ++i) {
    if (std::find(missing.begin(), missing.end(), i) != missing.end()) continue;
    // A width of 4 turns 10 into frame_0010.png. ASSERT_TRUE requires a function returning void,
    // and a failure leaves this helper only, not the test that called it.
    ASSERT_TRUE(cv::imwrite(dir.path() / lumora::footage::SequencePattern{"frame_", ".png", 4}.Name(i), frames[i]));
  }
}

TEST(SequenceGap, AFrameMissingInsideASequenceIsAnErrorThatNamesIt) {
  const struct {
    const char* what;
    // The second list is out of order on purpose of the check: the message must name the lowest
    // missing frame, 5, and count the other two. The space after the number keeps "frame 5 " from
    // matching a frame 50.
    std::vector<int> missing;
    std::vector<std::string> said;
  } cases[] = {
      {"one frame", {10}, {"frame 10 ", "frame_0010.png", "first frame (0)", "last (19)"}},
      {"three frames", {11, 5, 12}, {"frame 5 ", "frame_0005.png", "and 2 more frames are missing"}},
  };
  for (const auto& c : cases) {
    // Each case needs its own folder; in a shared one frame 5 from the first case would fill the
    // gap of the second.
    const vistrel::support::ScratchFolder dir{"vistrel-footage-ends"};
    WriteSequenceWithout(dir, c.missing);
    std::string error;
    EXPECT_FALSE(FootageFile::Open(dir.path() / "frame_%04d.png", error)) << c.what << " missing: the clip was cut short";
    for (const std::string& part : c.said) EXPECT_NE(error.find(part), std::string::npos) << c.what << ": " << error;
  }
}

TEST(SequenceGap, ASequenceSpansItsFirstToItsLastFileAndNamesAFrameThatCannotBeRead) {
  const vistrel::support::ScratchFolder dir{"vistrel-footage-ends"};
  WriteSequenceWithout(dir, {0, 1, 2});  // starting at 3 is no gap
  const std::string unreadable = dir.path() / "frame_0010.png";
  // The file stays in place with contents that are no picture, so the sequence has no gap and Open
  // succeeds; the fault shows only when this frame is decoded.
  std::ofstream(unreadable, std::ios::trunc) << "not a picture";
  std::string error;
  auto file = FootageFile::Open(dir.path() / "frame_%04d.png", error);
  ASSERT_TRUE(file) << error;
  EXPECT_EQ(file->Info().first_index, 3);
  // Files 3 to 19 make 19 - 3 + 1 = 17 frames.
  EXPECT_EQ(file->Info().frames, 17);
  // Decode counts from the start of the clip, not by file number: 7 is file 3 + 7 = 10, the
  // unreadable one, and 16 below is file 19, the last.
  EXPECT_TRUE(file->Decode(7, error).empty());
  EXPECT_NE(error.find(unreadable), std::string::npos) << error;
  EXPECT_FALSE(file->Decode(16, error).empty()) << "the frames after it are still there: " << error;
}

}  // namespace
