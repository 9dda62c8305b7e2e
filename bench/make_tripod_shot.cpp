// Writes a synthetic tripod pan as PREFIX.trk and its truth as PREFIX.json.
//   make_tripod_shot --out PREFIX [--frames 300] [--zoom] [--live 350]
//                    [--noise 0.3] [--drift 0.05] [--outliers 0] [--pan 40]
//                    [--focal 1500] [--seed 5489]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/scene.h"
#include "tests/support/shot_json.h"
#include "tests/support/trk_file.h"

int main(int argc, char** argv) {
  vistrel::support::SceneSpec scene;
  scene.kind = vistrel::support::SceneKind::tripod;
  scene.frames = 300;
  scene.width = 1920;
  scene.height = 1080;
  scene.focal = 1500.0;  // about 65 degrees across
  scene.points = 4000;
  scene.slots = 450;
  scene.live_tracks = 350;
  scene.min_track_length = 30;
  scene.max_track_length = 120;
  scene.noise_sigma = 0.3;
  scene.drift_fraction = 0.05;
  scene.pan_degrees = 40.0;
  scene.pitch_degrees = 2.0;
  scene.roll_degrees = 1.0;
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
    else if (a == "--zoom") scene.focal_model = vistrel::support::FocalModel::zoom;
    else if (a == "--live") scene.live_tracks = std::atoi(value());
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
    std::fprintf(stderr, "usage: make_tripod_shot --out PREFIX [options]\n");
    return 2;
  }
  const std::string problem = scene.validate();
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    return 2;
  }
  const vistrel::support::Shot shot = vistrel::support::make_shot(scene);
  if (!vistrel::support::write_trk(out + ".trk", shot.track_table())) {
    std::fprintf(stderr, "cannot write %s.trk\n", out.c_str());
    return 1;
  }
  std::ofstream json(out + ".json");
  json << vistrel::support::shot_sidecar(shot).dump() << "\n";
  if (!json) {
    std::fprintf(stderr, "cannot write %s.json\n", out.c_str());
    return 1;
  }
  std::printf("%d frames, %zu tracks, %zu observations -> %s.trk %s.json\n", scene.frames,
              shot.tracks.size(), shot.observation_count(), out.c_str(), out.c_str());
  return 0;
}
