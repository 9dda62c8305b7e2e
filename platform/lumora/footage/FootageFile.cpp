/*
 * Opens an image sequence or a video and decodes single frames from it. Open treats a path that
 * parses as a sequence pattern as images and anything else as a video, settles how many frames
 * there are and takes the size from the first; Decode holds later requests to that count and size.
 * For a video both work one shared reader, and next_video_frame_ holds the index its next read
 * should give, or -1 when that is unknown. Whatever moves the reader must update that field, and
 * calls on one object must not overlap.
 */
#include "lumora/footage/FootageFile.h"

#include <cmath>
#include <filesystem>
#include <system_error>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "lumora/footage/SequencePattern.h"

namespace lumora::footage {
namespace {

bool IsRegularFile(const std::string& path) {
  std::error_code ec;
  // The error_code overload answers false for a path that cannot be examined, where the other one
  // would throw.
  return std::filesystem::is_regular_file(path, ec);
}

// imread refuses nothing quietly: a missing or damaged file is an empty Mat.
cv::Mat ReadImage(const std::string& path) {
  if (!IsRegularFile(path)) return {};
  try {
    // IMREAD_UNCHANGED keeps 16-bit depth and an alpha channel; the default flag would reduce both
    // to 8-bit BGR.
    return cv::imread(path, cv::IMREAD_UNCHANGED);
  } catch (const cv::Exception&) {
    return {};
  }
}

}  // namespace

boost::rational<std::int64_t> FrameDurationOfRate(double fps) {
  using Rational = boost::rational<std::int64_t>;
  // Written as a negation so that NaN fails too; 0 stands for an unknown rate.
  if (!(fps > 0.0 && fps < 1e6)) return Rational(0);
  if (std::abs(fps - std::round(fps)) < 1e-3) return Rational(1, std::llround(fps));
  const double ntsc = fps * 1.001;
  // 23.976 × 1.001 is 23.99998, which rounds to 24 and gives 1001/24000.
  if (std::abs(ntsc - std::round(ntsc)) < 1e-3) return Rational(1001, std::llround(ntsc) * 1000);
  // 12.5 gives 1000/12500, which the rational reduces to 2/25.
  return Rational(1000, std::llround(fps * 1000.0));
}

std::unique_ptr<FootageFile> FootageFile::Open(const std::string& path, std::string& error) {
  auto file = std::unique_ptr<FootageFile>(new FootageFile);
  FootageInfo& info = file->info_;
  info.path = path;
  cv::Mat first;
  if (const auto pattern = SequencePattern::Parse(path)) {
    const SequenceExtent extent = FindSequence(*pattern);
    if (extent.frames == 0) {
      error = "no frame of the image sequence \"" + path + "\" exists";
      return nullptr;
    }
    if (extent.missing > 0) {
      // A hole would shift every later frame, or end the clip there.
      error = "frame " + std::to_string(extent.first_missing) + " of the image sequence \"" + path +
              "\" is missing: there is no " + pattern->Name(extent.first_missing) + " between its first frame (" +
              std::to_string(extent.first_index) + ") and its last (" +
              std::to_string(extent.first_index + extent.frames - 1) + ")";
      if (extent.missing > 1) error += ", and " + std::to_string(extent.missing - 1) + " more frames are missing";
      return nullptr;
    }
    // The span is 64-bit, so it has to be checked before the narrowing cast below.
    if (extent.frames > INT32_MAX) {
      error = "the image sequence \"" + path + "\" has too many frames";
      return nullptr;
    }
    info.sequence = true;
    info.first_index = extent.first_index;
    info.frames = static_cast<std::int32_t>(extent.frames);
    first = ReadImage(pattern->Name(extent.first_index));
    if (first.empty()) {
      error = "the first frame of \"" + path + "\" (" + pattern->Name(extent.first_index) + ") cannot be decoded";
      return nullptr;
    }
  } else {
    if (!IsRegularFile(path)) {
      error = "the footage file \"" + path + "\" does not exist or is not a file";
      return nullptr;
    }
    file->video_ = std::make_unique<cv::VideoCapture>();
    try {
      if (!file->video_->open(path)) {
        error = "the footage file \"" + path + "\" cannot be opened as video";
        return nullptr;
      }
      const double count = file->video_->get(cv::CAP_PROP_FRAME_COUNT);
      // The count arrives as a double. NaN, negative and oversized values become 0, since casting
      // them to 32 bits would be undefined, and 0 is then refused as a video without frames.
      info.header_frames = count > 0 && count < INT32_MAX ? static_cast<std::int32_t>(count) : 0;
      info.frames = info.header_frames;
      info.frame_duration = FrameDurationOfRate(file->video_->get(cv::CAP_PROP_FPS));
      if (info.frames == 0 || !file->video_->read(first) || first.empty()) {
        error = "the video \"" + path + "\" has no frames";
        return nullptr;
      }
      file->next_video_frame_ = 1;
      // Headers that claim more frames than the file holds are common; the
      // clip ends where decoding does.
      if (info.frames > 1 && !file->ReadsVideoFrame(info.frames - 1)) info.frames = file->CountVideoFrames();
    } catch (const cv::Exception& e) {
      error = "the footage file \"" + path + "\" cannot be read: " + e.what();
      return nullptr;
    }
    // Reached with 0 when CountVideoFrames could not reopen the file or decode its first frame.
    if (info.frames == 0) {
      error = "the video \"" + path + "\" has no frames";
      return nullptr;
    }
  }
  info.width = first.cols;
  info.height = first.rows;
  return file;
}

// Asked for frame 99, the reader must stand at 100 afterwards; one that landed on 90 reports 91
// and counts as failed.
bool FootageFile::ReadsVideoFrame(std::int32_t index) {
  cv::Mat frame;
  video_->set(cv::CAP_PROP_POS_FRAMES, index);
  // A reader that cannot seek there may read some other frame instead.
  const bool read = video_->read(frame) && !frame.empty() && video_->get(cv::CAP_PROP_POS_FRAMES) == index + 1.0;
  next_video_frame_ = read ? index + 1 : -1;
  return read;
}

std::int32_t FootageFile::CountVideoFrames() {
  // From a fresh reader: a seek in a damaged file is not to be trusted.
  next_video_frame_ = -1;
  if (!video_->open(info_.path)) return 0;
  cv::Mat frame;
  std::int32_t frames = 0;
  while (frames < info_.header_frames && video_->read(frame) && !frame.empty()) ++frames;
  // Stopping early means a read failed, so the position is unknown. With a header of 100 and 97
  // good frames this returns 97 and stores -1, which makes the next Decode seek.
  next_video_frame_ = frames < info_.header_frames ? -1 : frames;
  return frames;
}

cv::Mat FootageFile::Decode(std::int32_t index, std::string& error) {
  if (index < 0 || index >= info_.frames) {
    error = "frame " + std::to_string(index) + " is outside the " + std::to_string(info_.frames) + " frames of \"" +
            info_.path + "\"";
    return {};
  }
  cv::Mat frame;
  std::string where;
  if (info_.sequence) {
    where = SequencePattern::Parse(info_.path)->Name(info_.first_index + index);
    frame = ReadImage(where);
  } else {
    where = info_.path + " frame " + std::to_string(index);
    try {
      // Consecutive indices skip the seek; after a failed read the -1 matches no valid index and
      // forces one.
      if (index != next_video_frame_) video_->set(cv::CAP_PROP_POS_FRAMES, index);
      // Released so that an empty frame is the one sign of failure tested below.
      if (!video_->read(frame)) frame.release();
    } catch (const cv::Exception&) {
      frame.release();
    }
    next_video_frame_ = frame.empty() ? -1 : index + 1;
  }
  if (frame.empty()) {
    error = "cannot decode " + where;
    return {};
  }
  if (frame.cols != info_.width || frame.rows != info_.height) {
    error = where + " is " + std::to_string(frame.cols) + "x" + std::to_string(frame.rows) + ", not " +
            std::to_string(info_.width) + "x" + std::to_string(info_.height);
    return {};
  }
  return frame;
}

cv::Mat ToGrey8(const cv::Mat& frame) {
  // Shares the pixels, so an 8-bit single-channel frame comes back as a view of the caller's data.
  // The conversions below change the type, which makes convertTo allocate a new buffer and leaves
  // the input as it was.
  cv::Mat eight = frame;
  // 65535 / 257 is exactly 255, so full white stays full white.
  if (frame.depth() == CV_16U) frame.convertTo(eight, CV_8U, 1.0 / 257.0);
  else if (frame.depth() != CV_8U) frame.convertTo(eight, CV_8U, 255.0);
  if (eight.channels() == 1) return eight;
  cv::Mat grey;
  cv::cvtColor(eight, grey, eight.channels() == 4 ? cv::COLOR_BGRA2GRAY : cv::COLOR_BGR2GRAY);
  return grey;
}

}  // namespace lumora::footage
