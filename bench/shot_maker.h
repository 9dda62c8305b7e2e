// What the synthetic shot makers share: their options and their output (a
// TRK of the tracks, a JSON sidecar of the truth, and a closing JSON line).
#pragma once

#include "tests/support/scene.h"

namespace vistrel::bench {

// Reads the options over `scene` and writes PREFIX.trk and PREFIX.json:
//   --out PREFIX [--frames N] [--zoom [R]] [--live N] [--noise S] [--drift D]
//   [--outliers F] [--pan DEG] [--focal F] [--seed S]
// --zoom turns the zoom model on, with R as its relative range when given.
// Returns the exit code.
int make_shot_files(int argc, char** argv, const char* name, support::SceneRecipe scene);

}  // namespace vistrel::bench
