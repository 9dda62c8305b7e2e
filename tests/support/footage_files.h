#pragma once
// Synthetic footage on disk: numbered PNG frames and the truth beside them.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "tests/support/footage.h"
#include "tests/support/pinhole_camera.h"

namespace vistrel::support {

// The frames' file names, a printf pattern whose first index is 0.
inline constexpr const char* kFootageFramePattern = "frame_%04d.png";
// The shot's truth in the sidecar form the solve checks read, plus a
// "footage" object describing the frames and patches.
inline constexpr const char* kFootageTruthFile = "truth.json";
// Footage::corner_table() as a TRK file.
inline constexpr const char* kFootageCornersFile = "corners.trk";

std::string footage_frame_name(int frame);

// Writes every frame, the truth and the corner table into `dir` (made when
// missing), rendering frames on up to `threads` threads. Returns what went
// wrong, empty on success.
std::string write_footage(const Footage& footage, const std::filesystem::path& dir, int threads = 4);

struct FootageTruth {
  std::map<int, PinholeCamera> cameras;  // by frame
  TrackTable corners;
};

// The truth that write_footage put in `dir`; nullopt when the directory
// holds no truth file, and also, with `error` set, when it cannot be read.
std::optional<FootageTruth> read_footage_truth(const std::filesystem::path& dir, std::string& error);

}  // namespace vistrel::support
