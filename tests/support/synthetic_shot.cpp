// Writes a synthetic shot of known truth: <prefix>.trk holds the feature table,
// <prefix>.json the scene, the seed and the true cameras.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

#include "tests/support/command_line.h"
#include "tests/support/scene.h"
#include "tests/support/shot_json.h"
#include "tests/support/trk_file.h"

namespace {

using vistrel::support::FocalModel;
using vistrel::support::SceneKind;
using vistrel::support::SceneRecipe;

constexpr const char* kUsage =
    "usage: synthetic_shot --out PREFIX [--kind general|tripod|planar] [--zoom] [--frames N]\n"
    "       [--width W] [--height H] [--focal F] [--points N] [--slots N] [--noise SIGMA]\n"
    "       [--outliers FRACTION] [--drift FRACTION] [--seed N]\n"
    "  Writes PREFIX.trk (the feature table) and PREFIX.json (the scene and the true cameras).\n";

}  // namespace

// Runs in three stages: read the options into a SceneRecipe that starts from its defaults,
// generate the shot, then write both files and print a summary. An option error returns what the
// CommandLine helper gives, a failed write returns 1, and success returns 0.
int main(int argc, char** argv) {
  SceneRecipe scene;
  std::string prefix;
  vistrel::support::CommandLine line(argc, argv, "synthetic_shot", kUsage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    // Options without a value leave this true; the others set it to whether their value could be
    // read, which is tested once after the chain.
    bool ok = true;
    if (line.is("--zoom")) scene.focal_model = FocalModel::zoom;
    else if (line.is("--out")) ok = line.text(prefix);
    else if (line.is("--kind")) {
      std::string name;
      ok = line.text(name);
      const auto kind = vistrel::support::scene_kind_named(name);
      // An unreadable value falls through to the common failure below, so this message appears
      // only for a value that was read but names no kind.
      if (ok && !kind) return line.fail("--kind must be general, tripod or planar");
      if (kind) scene.kind = *kind;
    } else if (line.is("--frames")) ok = line.number(scene.frames);
    else if (line.is("--width")) ok = line.number(scene.width);
    else if (line.is("--height")) ok = line.number(scene.height);
    else if (line.is("--focal")) ok = line.number(scene.focal);
    else if (line.is("--points")) ok = line.number(scene.points);
    else if (line.is("--slots")) ok = line.number(scene.slots);
    else if (line.is("--noise")) ok = line.number(scene.noise_sigma);
    else if (line.is("--outliers")) ok = line.number(scene.outlier_fraction);
    else if (line.is("--drift")) ok = line.number(scene.drift_fraction);
    else if (line.is("--seed")) ok = line.number(scene.seed);
    else return line.unknown();
    if (!ok) return line.failed();
  }
  // These checks wait until all options are read, so the order of options does not matter, and
  // --help returns from the loop without needing --out.
  if (prefix.empty()) return line.fail("--out is required");
  if (const std::string why = scene.validate(); !why.empty()) return line.fail(why);

  const vistrel::support::Shot shot = vistrel::support::make_shot(scene);
  const std::string trk = prefix + ".trk", json = prefix + ".json";
  if (!vistrel::support::write_trk(trk, shot.track_table())) {
    std::fprintf(stderr, "synthetic_shot: cannot write %s\n", trk.c_str());
    return 1;
  }
  std::ofstream sidecar(json, std::ios::trunc);
  sidecar << vistrel::support::shot_sidecar(shot).dump(1) << '\n';
  // Closing flushes the buffer, so a write that fails only then, as on a full disk, is caught by
  // the test that follows. The .trk file is already written by this point and stays.
  sidecar.close();
  if (!sidecar) {
    std::fprintf(stderr, "synthetic_shot: cannot write %s\n", json.c_str());
    return 1;
  }
  std::size_t outliers = 0, drifting = 0;
  for (const auto& tr : shot.tracks) drifting += tr.drifting;
  // Outliers are counted per cell, by testing one bit among the cell's flags, while drifting above
  // is counted per track.
  for (std::size_t i = 0; i < shot.cell_flags.size(); ++i) outliers += (shot.cell_flags[i] & vistrel::support::kOutlier) != 0;
  std::printf("%s shot (%s focal): %d frames %dx%d, %d slots, %zu tracks, %zu observations, %zu outliers, %zu drifting tracks, seed %llu -> %s %s\n",
              vistrel::support::to_string(scene.kind), vistrel::support::to_string(scene.focal_model), scene.frames,
              scene.width, scene.height, scene.slots, shot.tracks.size(), shot.observation_count(), outliers, drifting,
              static_cast<unsigned long long>(scene.seed), trk.c_str(), json.c_str());
  return 0;
}
