#pragma once
// The temporary project the host writes for an analysis job: a JSON object
// that tells the analysis server where the layer's footage is and how to
// read it.
//
//   {"format": "lumora temporary project", "version": 1,
//    "footage": "shot/frame_%04d.png", "width": 1920, "height": 1080,
//    "pixel_aspect": {"num": 1, "den": 1},
//    "frame_duration": {"value": 1, "scale": 25},
//    "first_frame": 1, "frame_count": 120, "field_type": 0}
//
// "footage" is an image sequence's printf pattern or a video file, empty for
// footage that is not on disk (then the sizes may be 0); "first_frame" is
// the index of the sequence's first file (0 for a video); "field_type" is 0
// for whole frames, 1 upper field first, 2 lower field first.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <boost/rational.hpp>

namespace lumora::footage {

struct TemporaryProject {
  std::string footage;
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::int32_t pixel_aspect_num = 1;
  std::int32_t pixel_aspect_den = 1;
  boost::rational<std::int64_t> frame_duration{1, 25};  // seconds
  std::int64_t first_frame = 0;
  std::int32_t frame_count = 0;
  std::int32_t field_type = 0;
};

std::string WriteTemporaryProject(const TemporaryProject& project);

// Reads and checks the text: every member present with its kind, the sizes
// and frame count not negative, the aspect and frame duration positive, the
// field type 0, 1 or 2. Nullopt with `error` saying what is wrong.
std::optional<TemporaryProject> ReadTemporaryProject(std::string_view text, std::string& error);

// The largest project file read; a project is a few hundred bytes.
inline constexpr std::uintmax_t kMaxTemporaryProjectBytes = 1 << 20;

// Reads the project at `path`: only a regular file of at most
// kMaxTemporaryProjectBytes, through the one descriptor it was checked on
// (a link, FIFO, device or directory is refused before it is opened, and one
// put in its place meanwhile is refused on the descriptor). Errors name the
// path.
std::optional<TemporaryProject> ReadTemporaryProjectFile(const std::string& path, std::string& error);

}  // namespace lumora::footage
