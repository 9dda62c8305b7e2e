// Writes a synthetic tripod pan as PREFIX.trk and its truth as PREFIX.json.
//   make_tripod_shot --out PREFIX [--frames 300] [--zoom [R]] [--live 350]
//                    [--noise 0.3] [--drift 0.05] [--outliers 0] [--pan 40]
//                    [--focal 1500] [--seed 5489]
#include "bench/shot_maker.h"

int main(int argc, char** argv) {
  return vistrel::bench::make_shot_files(argc, argv, "make_tripod_shot", vistrel::support::tripod_pan_scene());
}
