/*
 * Writes a whole MJPEG AVI through OpenCV, then reopens it and spoils its bytes from the chosen
 * frame on, leaving the header as written. Most failures come back as text, but resize_file can
 * throw.
 */
#include "tests/support/damaged_video.h"

#include <fstream>
#include <iterator>

#include <opencv2/videoio.hpp>

namespace vistrel::support {
namespace {

// In an AVI, each frame of the first video stream is a chunk tagged "00dc"
// inside the "movi" list, in order; the index ("idx1") follows the list.
constexpr char kFrameChunk[] = "00dc";
constexpr std::size_t kChunkHeaderBytes = 8;

}  // namespace

std::string write_video_ending_early(const std::filesystem::path& path, const std::vector<cv::Mat>& frames,
                                     double fps, int decodable, VideoDamage damage) {
  if (frames.empty()) return "no frames to write";
  {
    // The block's end destroys the writer, which finishes the file before it is read back or cut.
    cv::VideoWriter writer(path.string(), cv::CAP_FFMPEG, cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), fps,
                           frames.front().size(), true);
    if (!writer.isOpened()) return "cannot write an MJPEG AVI at " + path.string();
    for (const cv::Mat& frame : frames) writer.write(frame);
  }
  if (damage == VideoDamage::kNone) return {};
  std::string bytes;
  {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  const std::size_t index = bytes.find("idx1");
  std::size_t chunk = bytes.find("movi");
  // Runs decodable + 1 searches: for 2 it stops at the third tag, frame 2 counted from 0.
  for (int i = 0; i <= decodable && chunk != std::string::npos; ++i) chunk = bytes.find(kFrameChunk, chunk + 1);
  if (chunk == std::string::npos || index == std::string::npos || chunk >= index)
    return "no frame " + std::to_string(decodable) + " in " + path.string();
  if (damage == VideoDamage::kCutOff) {
    std::filesystem::resize_file(path, chunk);
    return {};
  }
  // The chunk's tag and size stay. The XOR touches only the low six bits, giving 0x80 to 0xBF, so
  // no 0xFF can start a JPEG marker.
  for (std::size_t at = chunk + kChunkHeaderBytes; at < index; ++at) bytes[at] = static_cast<char>(0xA5 ^ (at & 0x3F));
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
  return {};
}

}  // namespace vistrel::support
