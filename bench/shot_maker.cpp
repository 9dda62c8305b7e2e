/*
 * Turns command-line options and a starting scene recipe into a synthetic shot on disk. The
 * options are written straight into the recipe, which is checked as a whole before the shot is
 * built. The shot then goes out as a track table and as a JSON sidecar. The summary is printed
 * last, so a run that fails prints no closing JSON line.
 */
#include "bench/shot_maker.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/support/command_line.h"
#include "tests/support/shot_json.h"
#include "tests/support/trk_file.h"

namespace vistrel::bench {

// The recipe arrives by value, so options overwrite a private copy, and a field without its option
// keeps the caller's setting.
int make_shot_files(int argc, char** argv, const char* name, support::SceneRecipe scene) {
  const std::string usage = std::string("usage: ") + name +
                            " --out PREFIX [--frames N] [--zoom [R]] [--live N] [--noise S] [--drift D]\n"
                            "       [--outliers F] [--pan DEG] [--focal F] [--seed S]\n"
                            "  Writes PREFIX.trk (the tracks) and PREFIX.json (the truth).\n";
  std::string out;
  support::CommandLine line(argc, argv, name, usage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    bool ok = true;
    if (line.is("--out")) ok = line.text(out);
    else if (line.is("--frames")) ok = line.number(scene.frames);
    else if (line.is("--zoom")) {
      scene.focal_model = support::FocalModel::zoom;
      // The range is optional: a bare --zoom switches the model and leaves zoom_range as the
      // recipe had it.
      if (line.value_follows()) ok = line.number(scene.zoom_range);
    } else if (line.is("--live")) ok = line.number(scene.live_tracks);
    else if (line.is("--noise")) ok = line.number(scene.noise_sigma);
    else if (line.is("--drift")) ok = line.number(scene.drift_fraction);
    else if (line.is("--outliers")) ok = line.number(scene.outlier_fraction);
    else if (line.is("--pan")) ok = line.number(scene.pan_degrees);
    else if (line.is("--focal")) ok = line.number(scene.focal);
    else if (line.is("--seed")) ok = line.number(scene.seed);
    else return line.unknown();
    if (!ok) return line.failed();
  }
  if (out.empty()) return line.fail("--out is required");
  if (const std::string problem = scene.validate(); !problem.empty()) return line.fail(problem);
  const support::Shot shot = support::make_shot(scene);
  if (!support::write_trk(out + ".trk", shot.track_table())) {
    std::fprintf(stderr, "cannot write %s.trk\n", out.c_str());
    return 1;
  }
  std::ofstream json(out + ".json");
  json << support::shot_sidecar(shot).dump() << "\n";
  // A failed open sets the stream's fail state and the insertion leaves it set, so this test
  // covers the open too. The .trk file is already written by then and stays.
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
