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
using vistrel::support::SceneSpec;

int usage(const char* why) {
  std::fprintf(stderr,
               "synthetic_shot: %s\n"
               "usage: synthetic_shot --out PREFIX [--kind general|tripod|planar] [--zoom] [--frames N]\n"
               "       [--width W] [--height H] [--focal F] [--points N] [--slots N] [--noise SIGMA]\n"
               "       [--outliers FRACTION] [--drift FRACTION] [--seed N]\n",
               why);
  return 2;
}

using vistrel::support::parse_number;

}  // namespace

int main(int argc, char** argv) {
  SceneSpec scene;
  std::string prefix;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--zoom") {
      scene.focal_model = FocalModel::zoom;
      continue;
    }
    if (i + 1 >= argc) return usage("missing value");
    const std::string_view value = argv[++i];
    bool ok = true;
    if (arg == "--out") prefix = value;
    else if (arg == "--kind") {
      const auto kind = vistrel::support::scene_kind_named(value);
      if (kind) scene.kind = *kind;
      ok = kind.has_value();
    } else if (arg == "--frames") ok = parse_number(value, scene.frames);
    else if (arg == "--width") ok = parse_number(value, scene.width);
    else if (arg == "--height") ok = parse_number(value, scene.height);
    else if (arg == "--focal") ok = parse_number(value, scene.focal);
    else if (arg == "--points") ok = parse_number(value, scene.points);
    else if (arg == "--slots") ok = parse_number(value, scene.slots);
    else if (arg == "--noise") ok = parse_number(value, scene.noise_sigma);
    else if (arg == "--outliers") ok = parse_number(value, scene.outlier_fraction);
    else if (arg == "--drift") ok = parse_number(value, scene.drift_fraction);
    else if (arg == "--seed") ok = parse_number(value, scene.seed);
    else return usage("unknown option");
    if (!ok) return usage("bad value");
  }
  if (prefix.empty()) return usage("--out is required");
  if (const std::string why = scene.validate(); !why.empty()) return usage(why.c_str());

  const vistrel::support::Shot shot = vistrel::support::make_shot(scene);
  const std::string trk = prefix + ".trk", json = prefix + ".json";
  if (!vistrel::support::write_trk(trk, shot.track_table())) {
    std::fprintf(stderr, "synthetic_shot: cannot write %s\n", trk.c_str());
    return 1;
  }
  std::ofstream sidecar(json, std::ios::trunc);
  sidecar << vistrel::support::shot_sidecar(shot).dump(1) << '\n';
  sidecar.close();
  if (!sidecar) {
    std::fprintf(stderr, "synthetic_shot: cannot write %s\n", json.c_str());
    return 1;
  }
  std::size_t outliers = 0, drifting = 0;
  for (const auto& tr : shot.tracks) drifting += tr.drifting;
  for (std::size_t i = 0; i < shot.cell_flags.size(); ++i) outliers += (shot.cell_flags[i] & vistrel::support::kOutlier) != 0;
  std::printf("%s shot (%s focal): %d frames %dx%d, %d slots, %zu tracks, %zu observations, %zu outliers, %zu drifting tracks, seed %llu -> %s %s\n",
              vistrel::support::to_string(scene.kind), vistrel::support::to_string(scene.focal_model), scene.frames,
              scene.width, scene.height, scene.slots, shot.tracks.size(), shot.observation_count(), outliers, drifting,
              static_cast<unsigned long long>(scene.seed), trk.c_str(), json.c_str());
  return 0;
}
