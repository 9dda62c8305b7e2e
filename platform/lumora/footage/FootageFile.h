#pragma once
// Footage on disk, decoded a frame at a time: an image sequence given by a
// printf pattern, or a video file that OpenCV's reader opens.

#include <cstdint>
#include <memory>
#include <string>

#include <boost/rational.hpp>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

namespace lumora::footage {

struct FootageInfo {
  std::string path;           // the pattern or the file
  bool sequence = false;
  std::int64_t first_index = 0;  // of a sequence's first file; 0 for a video
  std::int32_t frames = 0;    // the frames that decode
  // A video's frame count as its header gives it, which may be more than
  // `frames`; 0 for a sequence.
  std::int32_t header_frames = 0;
  std::int32_t width = 0, height = 0;
  // Seconds per frame as the file says; 0 for a sequence, whose rate the
  // caller gives.
  boost::rational<std::int64_t> frame_duration{0};
};

// A video's frame rate as a frame duration: whole rates exactly, NTSC rates
// as 1001/(rate × 1001) (29.97 gives 1001/30000), others to 1/1000 fps.
boost::rational<std::int64_t> FrameDurationOfRate(double frames_per_second);

class FootageFile {
 public:
  // Finds the sequence's first and last files on disk, or opens the video
  // and finds its last frame that decodes (reading the whole clip only when
  // the one its header names last does not), and reads the size from the
  // first frame. Null with `error` set when there is no such footage, a
  // sequence lacks a file between its first and last (the error names it),
  // or the first frame cannot be decoded.
  static std::unique_ptr<FootageFile> Open(const std::string& path, std::string& error);

  const FootageInfo& Info() const { return info_; }

  // Frame `index` (0 is the first) as the decoder gives it: 8 or 16 bits,
  // 1, 3 (BGR) or 4 (BGRA) channels. Empty, with `error` set, when the
  // frame is missing, cannot be decoded or is not of the footage's size.
  // A video is read on from the last frame decoded and seeks otherwise.
  cv::Mat Decode(std::int32_t index, std::string& error);

 private:
  // Whether the video's frame `index` can be sought and decoded.
  bool ReadsVideoFrame(std::int32_t index);
  // The frames a fresh reader decodes from the start, up to header_frames.
  std::int32_t CountVideoFrames();

  FootageInfo info_;
  std::string pattern_file_;  // unused for a video
  std::unique_ptr<cv::VideoCapture> video_;
  std::int32_t next_video_frame_ = 0;
};

// An 8-bit single-channel copy (or view) of a decoded frame.
cv::Mat ToGrey8(const cv::Mat& frame);

}  // namespace lumora::footage
