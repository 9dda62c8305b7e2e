#pragma once
// Footage rendered once per test program, with its truth and a temporary
// project that names it, for jobs the stand-in server tracks.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>

#include "lumora/footage/TemporaryProject.h"
#include "tests/support/footage.h"
#include "tests/support/footage_files.h"

namespace vistrel::server_testing {

struct RenderedFootage {
  std::filesystem::path dir;
  std::filesystem::path project;  // the temporary project naming the frames
  support::Footage footage;
  support::TrackTable corners;
};

// Removes a folder after the last test; `where` is asked then.
class RemovedAfterTheTests : public ::testing::Environment {
 public:
  explicit RemovedAfterTheTests(std::filesystem::path (*where)()) : where_(where) {}
  void TearDown() override {
    std::error_code ignored;
    std::filesystem::remove_all(where_(), ignored);
  }

 private:
  std::filesystem::path (*where_)();
};

// Small enough to render and track in a second or two, large enough for a
// few hundred features.
inline constexpr int kFootageWidth = 960;
inline constexpr int kFootageHeight = 540;
inline constexpr int kFootageFrames = 60;
inline constexpr std::int64_t kFootageRate = 25;

inline std::string WriteProject(const std::filesystem::path& path, const lumora::footage::TemporaryProject& project) {
  std::ofstream(path) << lumora::footage::WriteTemporaryProject(project);
  return path.string();
}

inline lumora::footage::TemporaryProject ProjectFor(const std::filesystem::path& dir, int frames) {
  lumora::footage::TemporaryProject project;
  project.footage = (dir / support::kFootageFramePattern).string();
  project.width = kFootageWidth;
  project.height = kFootageHeight;
  project.frame_duration = boost::rational<std::int64_t>(1, kFootageRate);
  project.frame_count = frames;
  return project;
}

// The footage of a scene kind, rendered into a folder of its own under
// `root` at the first call and kept for the test program's life.
inline const RenderedFootage& Rendered(const std::filesystem::path& root, support::SceneKind kind) {
  static std::map<support::SceneKind, std::unique_ptr<RenderedFootage>> made;
  auto& slot = made[kind];
  if (slot) return *slot;
  support::FootageRecipe recipe;
  recipe.scene.kind = kind;
  recipe.scene.frames = kFootageFrames;
  recipe.scene.width = kFootageWidth;
  recipe.scene.height = kFootageHeight;
  recipe.scene.focal = 750.0;
  recipe.cell_pixels = 24.0;
  recipe.gap_pixels = 16.0;
  auto rendered = std::make_unique<RenderedFootage>();
  rendered->dir = root / support::to_string(kind);
  rendered->footage = support::make_footage(recipe);
  rendered->corners = rendered->footage.corner_table();
  const std::string error = support::write_footage(rendered->footage, rendered->dir);
  if (!error.empty()) throw std::runtime_error(error);
  rendered->project = WriteProject(rendered->dir / "project.qxp", ProjectFor(rendered->dir, kFootageFrames));
  slot = std::move(rendered);
  return *slot;
}

}  // namespace vistrel::server_testing
