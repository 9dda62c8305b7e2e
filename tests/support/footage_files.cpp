/*
 * Saves rendered footage with its truth to a directory and loads the truth back. Frames are
 * rendered by threads sharing one counter, and the truth and corner files are written only after
 * every frame has succeeded. Reading needs just those two files and does not look at the frames.
 */
#include "tests/support/footage_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "tests/support/footage_render.h"
#include "tests/support/shot_json.h"
#include "tests/support/trk_file.h"

namespace vistrel::support {
namespace {

nlohmann::json footage_json(const Footage& footage) {
  const FootageRecipe& recipe = footage.recipe;
  return {
      {"pattern", kFootageFramePattern},
      {"first_index", 0},
      {"frames", footage.frames()},
      {"width", footage.width()},
      {"height", footage.height()},
      {"patches", footage.patches.size()},
      {"corners", footage.corners().size()},
      {"cells", recipe.cells},
      {"texels_per_cell", recipe.texels_per_cell},
      {"grain", recipe.grain},
      {"cell_pixels", recipe.cell_pixels},
      {"gap_pixels", recipe.gap_pixels},
      {"tilt_degrees", recipe.tilt_degrees},
      {"background", recipe.background},
      {"noise_amplitude", recipe.noise_amplitude},
  };
}

}  // namespace

// The pattern pads to at least four digits: 7 gives frame_0007.png and 12345 gives
// frame_12345.png.
std::string footage_frame_name(int frame) {
  char name[64];
  std::snprintf(name, sizeof name, kFootageFramePattern, frame);
  return name;
}

std::string write_footage(const Footage& footage, const std::filesystem::path& dir, int threads) {
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (ec) return "cannot make " + dir.string() + ": " + ec.message();

  std::atomic<int> next{0};
  std::mutex failure_mutex;
  std::string failure;
  const auto render_some = [&] {
    // The atomic increment hands each frame to exactly one thread, and a thread stops when its
    // number reaches the frame count.
    for (int frame = next++; frame < footage.frames(); frame = next++) {
      const std::filesystem::path path = dir / footage_frame_name(frame);
      if (!cv::imwrite(path.string(), render_frame(footage, frame))) {
        const std::lock_guard lock(failure_mutex);
        // A failed write does not stop the remaining frames, and a later failure replaces the
        // message. The lock is needed because several workers may fail at once; after the joins
        // the string is read without it.
        failure = "cannot write " + path.string();
      }
    }
  };
  std::vector<std::thread> workers;
  // Counting starts at 1 because the calling thread renders too: 4 threads means three workers,
  // and zero or less means the caller works alone.
  for (int i = 1; i < std::clamp(threads, 1, 64); ++i) workers.emplace_back(render_some);
  render_some();
  for (std::thread& worker : workers) worker.join();
  if (!failure.empty()) return failure;

  nlohmann::json truth = shot_sidecar(footage.shot);
  truth.erase("tracks");  // the shot's synthetic track table is not made here
  truth.erase("observations");
  truth["footage"] = footage_json(footage);
  const std::filesystem::path truth_path = dir / kFootageTruthFile;
  std::ofstream out(truth_path, std::ios::trunc);
  out << truth.dump(1) << '\n';
  // Closing flushes the buffer, so the test after it also catches a write that fails only at that
  // point.
  out.close();
  if (!out) return "cannot write " + truth_path.string();
  const std::filesystem::path corners_path = dir / kFootageCornersFile;
  if (!write_trk(corners_path, footage.corner_table())) return "cannot write " + corners_path.string();
  return {};
}

std::optional<FootageTruth> read_footage_truth(const std::filesystem::path& dir, std::string& error) {
  const std::filesystem::path truth_path = dir / kFootageTruthFile;
  // `error` is left untouched here, so a caller that passes it in empty can tell absent truth from
  // unreadable truth.
  if (!std::filesystem::is_regular_file(truth_path)) return std::nullopt;
  FootageTruth truth;
  try {
    std::ifstream in(truth_path);
    // A file that cannot be parsed and a missing "cameras" key both throw, and both end up in
    // `error`.
    truth.cameras = cameras_from_json(nlohmann::json::parse(in).at("cameras"));
  } catch (const std::exception& e) {
    error = truth_path.string() + ": " + e.what();
    return std::nullopt;
  }
  TrkReadResult corners = read_trk(dir / kFootageCornersFile);
  if (!corners.ok) {
    error = (dir / kFootageCornersFile).string() + ": " + corners.error;
    return std::nullopt;
  }
  truth.corners = std::move(corners.table);
  return truth;
}

}  // namespace vistrel::support
