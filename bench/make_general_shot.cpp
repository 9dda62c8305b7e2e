// Writes a synthetic general shot as PREFIX.trk and its truth as PREFIX.json:
// a camera turning by 60 degrees while it trucks 6 units (rising and moving
// forward a little) past points 5 to 40 units away; --zoom alone gives a
// zoom of +-25 % (1200 to 2000 pixels, in and out).
//   make_general_shot --out PREFIX [--frames 300] [--zoom [R]] [--noise 0.5]
//                     [--drift D] [--outliers O] [--seed 1] (and make_tripod_shot's other options)
#include "bench/shot_maker.h"

int main(int argc, char** argv) {
  vistrel::support::SceneRecipe scene;
  scene.kind = vistrel::support::SceneKind::general;
  scene.frames = 300;
  scene.width = 1920;
  scene.height = 1080;
  scene.focal = 1600.0;
  scene.zoom_range = 0.25;
  scene.pan_degrees = 60.0;
  scene.pitch_degrees = 5.0;
  scene.roll_degrees = 2.0;
  scene.travel = 6.0;
  scene.depth_min = 5.0;
  scene.depth_max = 40.0;
  scene.points = 8000;
  scene.slots = 450;
  scene.live_tracks = 350;
  scene.min_track_length = 20;
  scene.max_track_length = 120;
  scene.noise_sigma = 0.5;
  scene.seed = 1;
  return vistrel::bench::make_shot_files(argc, argv, "make_general_shot", scene);
}
