// Solves a TRK shot as the effect would and writes the cameras.
//   solve_shot SHOT.trk --width W --height H --solve rotation
//              [--intrinsics fixed|shared|varying] [--focal F] [--fps R]
//              --out cameras.json
// Camera convention of the output: Xc = R (X - C), pixel x = f Xc.x / Xc.z + cx,
// y = f Xc.y / Xc.z + cy, principal point at the centre, y down.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <nlohmann/json.hpp>

#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "tests/support/solve_setup.h"
#include "tests/support/trk_file.h"

namespace {

int usage() {
  std::fprintf(stderr,
               "usage: solve_shot SHOT.trk --width W --height H --solve rotation "
               "[--intrinsics fixed|shared|varying] [--focal F] [--fps R] --out cameras.json\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  std::string trk, out, solve, intrinsics = "shared";
  int width = 0, height = 0;
  double focal = 0.0, fps = 24.0;
  bool have_focal = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      trk = a;
      continue;
    }
    if (i + 1 >= argc) return usage();
    const char* v = argv[++i];
    if (a == "--width") width = std::atoi(v);
    else if (a == "--height") height = std::atoi(v);
    else if (a == "--solve") solve = v;
    else if (a == "--intrinsics") intrinsics = v;
    else if (a == "--focal") focal = std::atof(v), have_focal = true;
    else if (a == "--fps") fps = std::atof(v);
    else if (a == "--out") out = v;
    else return usage();
  }
  if (trk.empty() || out.empty() || width <= 0 || height <= 0) return usage();
  if (solve != "rotation") {
    std::printf("solve type not available\n");
    return 2;
  }
  vistrel::support::ShotType shot_type;
  if (intrinsics == "shared") {
    shot_type = vistrel::support::ShotType::fixed_angle;
  } else if (intrinsics == "varying") {
    shot_type = vistrel::support::ShotType::variable_zoom;
  } else if (intrinsics == "fixed") {
    if (!have_focal) {
      std::fprintf(stderr, "--intrinsics fixed needs --focal\n");
      return 2;
    }
    shot_type = vistrel::support::ShotType::specify_angle;
  } else {
    return usage();
  }

  const vistrel::support::TrkReadResult read = vistrel::support::read_trk(trk);
  if (!read.ok) {
    std::fprintf(stderr, "%s: %s\n", trk.c_str(), read.error.c_str());
    return 1;
  }

  const auto start = std::chrono::steady_clock::now();
  vistrel::support::SolveSetup s = vistrel::support::make_solve_setup(
      read.table, width, height, fps, shot_type, focal, vistrel::support::SolveMethod::tripod_pan);
  solvix::nview_reconstruction r;
  solvix::nview_matchmove_reconstruction(
      &r, s.first_frame, s.end_frame, s.segments.data(), s.segments.data() + s.segments.size(),
      s.grid.data(), s.grid_columns, s.width, s.height, s.focal, s.cx, s.cy, s.aspect,
      s.intrinsic_mode, s.algo_mode, &s.params, [] {});
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

  nlohmann::json cameras = nlohmann::json::array();
  const bool solved = r.mode == solvix::mode_rotation_only || r.mode == solvix::mode_euclidean;
  if (solved) {
    for (const auto& [frame, camera] : r.cameras) {
      const auto& R = camera.rotation;
      const auto& t = camera.translation;
      const double C[3] = {-(R[0] * t[0] + R[3] * t[1] + R[6] * t[2]),
                           -(R[1] * t[0] + R[4] * t[1] + R[7] * t[2]),
                           -(R[2] * t[0] + R[5] * t[1] + R[8] * t[2])};
      cameras.push_back({{"frame", frame},
                         {"f", camera.focal},
                         {"C", {C[0] + 0.0, C[1] + 0.0, C[2] + 0.0}},
                         {"R", R}});
    }
  }
  std::ofstream file(out);
  file << nlohmann::json{{"cameras", cameras}}.dump() << "\n";
  if (!file) {
    std::fprintf(stderr, "cannot write %s\n", out.c_str());
    return 1;
  }
  std::printf("{\"frames\":%d,\"solved\":%d,\"seconds\":%.3f}\n", static_cast<int>(s.end_frame),
              static_cast<int>(solved ? r.cameras.size() : 0), seconds);
  return 0;
}
