// Writes a synthetic ground shot as PREFIX.trk and its truth as PREFIX.json:
// a camera 1.6 above the ground looking 30-60 degrees down while it travels
// and turns by 60 degrees.
//   make_planar_shot --out PREFIX [--frames 300] [--noise 0.3] [--drift 0.05]
//                    [--zoom R] [--seed 1] (and make_tripod_shot's other options)
#include "bench/shot_maker.h"

int main(int argc, char** argv) {
  vistrel::support::SceneRecipe scene;
  scene.kind = vistrel::support::SceneKind::planar;
  scene.frames = 300;
  scene.width = 1920;
  scene.height = 1080;
  scene.focal = 1600.0;
  scene.ground_depth = 1.6;
  scene.tilt_degrees = 45.0;
  scene.pitch_degrees = 15.0;
  scene.pan_degrees = 60.0;
  scene.roll_degrees = 5.0;
  scene.travel = 12.0;
  scene.points = 8000;
  scene.slots = 450;
  scene.live_tracks = 350;
  scene.min_track_length = 20;
  scene.max_track_length = 120;
  scene.noise_sigma = 0.3;
  scene.drift_fraction = 0.05;
  scene.seed = 1;
  return vistrel::bench::make_shot_files(argc, argv, "make_planar_shot", scene);
}
