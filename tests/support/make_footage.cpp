// Renders synthetic footage of known truth into a directory: PNG frames,
// truth.json (the true cameras) and corners.trk (where each patch corner
// shows in each frame).
#include <cstdio>
#include <string>
#include <string_view>

#include "tests/support/command_line.h"
#include "tests/support/footage.h"
#include "tests/support/footage_files.h"

namespace {

using vistrel::support::FocalModel;
using vistrel::support::FootageRecipe;
using vistrel::support::SceneKind;

constexpr const char* kUsage =
    "usage: make_footage --out DIR [--kind general|tripod|planar] [--zoom] [--frames N]\n"
    "       [--width W] [--height H] [--seed S]\n"
    "  Renders synthetic footage of known truth: PNG frames, truth.json and corners.trk.\n";

}  // namespace

int main(int argc, char** argv) {
  FootageRecipe recipe;
  // Set before parsing, so the tool's default of 120 frames holds unless --frames replaces it.
  recipe.scene.frames = 120;
  std::string dir;
  vistrel::support::CommandLine line(argc, argv, "make_footage", kUsage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    // Options without a value leave this true; the value readers report through it, and the check
    // at the foot of the loop ends the run when one fails.
    bool ok = true;
    if (line.is("--zoom")) recipe.scene.focal_model = FocalModel::zoom;
    else if (line.is("--out")) ok = line.text(dir);
    else if (line.is("--kind")) {
      std::string name;
      ok = line.text(name);
      // The lookup runs even when reading the value failed, so the next test asks for ok first: a
      // missing value falls through to line.failed() and is not reported as a wrong kind.
      const auto kind = vistrel::support::scene_kind_named(name);
      if (ok && !kind) return line.fail("--kind must be general, tripod or planar");
      if (kind) recipe.scene.kind = *kind;
    } else if (line.is("--frames")) ok = line.number(recipe.scene.frames);
    else if (line.is("--width")) ok = line.number(recipe.scene.width);
    else if (line.is("--height")) ok = line.number(recipe.scene.height);
    else if (line.is("--seed")) ok = line.number(recipe.scene.seed);
    else return line.unknown();
    if (!ok) return line.failed();
  }
  if (dir.empty()) return line.fail("--out is required");
  // Checks on the recipe wait until the loop is done, since the options may come in any order. An
  // empty string means the recipe passed.
  if (const std::string why = recipe.validate(); !why.empty()) return line.fail(why);
  // Far more frames or pixels than a shot has are a typing slip, not footage.
  if (recipe.scene.frames > 100000 || recipe.scene.width > 16384 || recipe.scene.height > 16384)
    return line.fail("too large");

  const vistrel::support::Footage footage = vistrel::support::make_footage(recipe);
  // As with validate(), an empty string means success; otherwise the exit code is 1 and no summary
  // is printed.
  if (const std::string error = vistrel::support::write_footage(footage, dir); !error.empty()) {
    std::fprintf(stderr, "make_footage: %s\n", error.c_str());
    return 1;
  }
  // printf does not convert its arguments, so the seed is cast to exactly what %llu expects.
  std::printf("%s footage (%s focal): %d frames %dx%d, %zu patches, %zu corners, seed %llu -> %s\n",
              vistrel::support::to_string(recipe.scene.kind), vistrel::support::to_string(recipe.scene.focal_model),
              recipe.scene.frames, recipe.scene.width, recipe.scene.height, footage.patches.size(), footage.corners().size(),
              static_cast<unsigned long long>(recipe.scene.seed), dir.c_str());
  return 0;
}
