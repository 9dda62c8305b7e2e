#include "bench/shot_maker.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/shot_json.h"
#include "tests/support/trk_file.h"

namespace vistrel::bench {

int make_shot_files(int argc, char** argv, const char* name, support::SceneSpec scene) {
  std::string out;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "%s needs a value\n", a.c_str());
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--out") out = value();
    else if (a == "--frames") scene.frames = std::atoi(value());
    else if (a == "--zoom") {
      scene.focal_model = support::FocalModel::zoom;
      if (i + 1 < argc && std::string(argv[i + 1]).rfind("--", 0) != 0) scene.zoom_range = std::atof(value());
    } else if (a == "--live") scene.live_tracks = std::atoi(value());
    else if (a == "--noise") scene.noise_sigma = std::atof(value());
    else if (a == "--drift") scene.drift_fraction = std::atof(value());
    else if (a == "--outliers") scene.outlier_fraction = std::atof(value());
    else if (a == "--pan") scene.pan_degrees = std::atof(value());
    else if (a == "--focal") scene.focal = std::atof(value());
    else if (a == "--seed") scene.seed = std::strtoull(value(), nullptr, 10);
    else {
      std::fprintf(stderr, "unknown argument %s\n", a.c_str());
      return 2;
    }
  }
  if (out.empty()) {
    std::fprintf(stderr, "usage: %s --out PREFIX [options]\n", name);
    return 2;
  }
  const std::string problem = scene.validate();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  const support::Shot shot = support::make_shot(scene);
  if (!support::write_trk(out + ".trk", shot.track_table())) {
    std::fprintf(stderr, "cannot write %s.trk\n", out.c_str());
    return 1;
  }
  std::ofstream json(out + ".json");
  json << support::shot_sidecar(shot).dump() << "\n";
  if (!json) {
    std::fprintf(stderr, "cannot write %s.json\n", out.c_str());
    return 1;
  }
  std::printf("%d frames, %zu tracks, %zu observations -> %s.trk %s.json\n", scene.frames,
              shot.tracks.size(), shot.observation_count(), out.c_str(), out.c_str());
  std::printf("{\"frames\":%d,\"tracks\":%zu,\"observations\":%zu}\n", scene.frames,
              shot.tracks.size(), shot.observation_count());
  return 0;
}

}  // namespace vistrel::bench
