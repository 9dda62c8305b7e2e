#pragma once
// Video files that hold fewer frames than their header claims, as real
// clips come: an MJPEG AVI whose header counts every frame given, spoilt
// from one frame on.

#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace vistrel::support {

enum class VideoDamage {
  kNone,
  kCutOff,   // the file ends where the first spoilt frame's data begins
  kGarbled,  // that frame's data and all after it are bytes no decoder takes
};

// Writes `frames` (8-bit BGR, all of one size) at `fps` to `path`, then
// spoils every frame from `decodable` on. Returns what went wrong, empty on
// success.
std::string write_video_ending_early(const std::filesystem::path& path, const std::vector<cv::Mat>& frames,
                                     double fps, int decodable, VideoDamage damage);

}  // namespace vistrel::support
