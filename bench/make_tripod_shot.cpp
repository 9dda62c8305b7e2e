// Writes a synthetic tripod pan as PREFIX.trk and its truth as PREFIX.json.
//   make_tripod_shot --out PREFIX [--frames 300] [--zoom [R]] [--live 350]
//                    [--noise 0.3] [--drift 0.05] [--outliers 0] [--pan 40]
//                    [--focal 1500] [--seed 5489]
#include "bench/shot_maker.h"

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
  return vistrel::bench::make_shot_files(argc, argv, "make_tripod_shot", scene);
}
