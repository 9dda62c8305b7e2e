// Solves a TRK shot as the effect would and writes the cameras.
//   solve_shot SHOT.trk --width W --height H --solve rotation|planar|3d|auto
//              [--intrinsics fixed|shared|varying] [--focal F] [--fps R]
//              [--stages] [--log] --out cameras.json
// --stages first runs the solve with the vision log on and prints the time
// of each stage, a stage running from one heading of the log to the next,
// with the number of pair scores logged in it; --log does the same and
// writes the log itself to stderr (the automatic solve's pair scores show
// how near its choice of solve was to the thresholds);
// "seconds" always comes from a run with the log off.
// Camera convention of the output: Xc = R (X - C), pixel x = f Xc.x / Xc.z + cx,
// y = f Xc.y / Xc.z + cy, principal point at the centre, y down.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench/process_report.h"
#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "solvix/math/log.h"
#include "tests/support/command_line.h"
#include "tests/support/solve_setup.h"
#include "tests/support/trk_file.h"

namespace {

constexpr const char* kUsage =
    "usage: solve_shot SHOT.trk --width W --height H --solve rotation|planar|3d|auto\n"
    "                  [--intrinsics fixed|shared|varying] [--focal F] [--fps R] [--stages] [--log]\n"
    "                  --out cameras.json\n"
    "  Solves the tracks of SHOT.trk as the effect would and writes the solved cameras.\n"
    "  Exits 1 when the shot cannot be read or is not solved.\n";

using clock_type = std::chrono::steady_clock;

// The stage headings of the log as they arrive, with their times.
struct stage_mark {
  std::string name;
  clock_type::time_point at;
  int pairs = 0;  // pair scores logged within it
};
std::mutex marks_mutex;
std::vector<stage_mark> marks;
bool echo_log = false;  // --log

// A pair score line: "(frame, frame): count, ...".
bool is_pair_score(const std::string& m) {
  int a = 0, b = 0, n = 0;
  return std::sscanf(m.c_str(), "(%d, %d): %d,", &a, &b, &n) == 3;
}

// A heading is a message that opens with a blank line, or the line that
// starts the planar solve's second adjustment without one. Its name drops
// the numbers and what follows a colon or a parenthesis, so repeated stages
// add up. A pair score counts for the stage it falls in.
void mark_stages(const char* text, std::size_t size) {
  const std::string m(text, size);
  if (echo_log) std::fwrite(text, 1, size, stderr);
  if (is_pair_score(m)) {
    const std::lock_guard lock(marks_mutex);
    if (!marks.empty()) ++marks.back().pairs;
    return;
  }
  std::string name;
  if (m.size() > 1 && m[0] == '\n' && m[1] != '\n') {
    name = m.substr(1, m.find_first_of("\n(:", 1) - 1);
  } else if (m.rfind("[Planar] Restart bundle adjustment", 0) == 0) {
    name = "[Planar] Homography bundle adjustment, again";
  } else {
    return;
  }
  // Words that are numbers go; "3D" stays.
  std::string clean, word;
  auto flush = [&] {
    const bool number = !word.empty() && word.find_first_not_of("0123456789,.") == std::string::npos;
    if (!word.empty() && !number) clean += (clean.empty() ? "" : " ") + word;
    word.clear();
  };
  for (const char c : name) {
    if (c == ' ')
      flush();
    else
      word += c;
  }
  flush();
  const std::lock_guard lock(marks_mutex);
  marks.push_back({clean, clock_type::now()});
}

}  // namespace

int main(int argc, char** argv) {
  std::string trk, out, solve, intrinsics = "shared";
  int width = 0, height = 0;
  double focal = 0.0, fps = 24.0;
  bool have_focal = false, stages = false;
  vistrel::support::CommandLine line(argc, argv, "solve_shot", kUsage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    bool ok = true;
    if (line.is("--stages")) stages = true;
    else if (line.is("--log")) stages = echo_log = true;
    else if (line.is("--width")) ok = line.number(width);
    else if (line.is("--height")) ok = line.number(height);
    else if (line.is("--solve")) ok = line.text(solve);
    else if (line.is("--intrinsics")) ok = line.text(intrinsics);
    else if (line.is("--focal")) ok = have_focal = line.number(focal);
    else if (line.is("--fps")) ok = line.number(fps);
    else if (line.is("--out")) ok = line.text(out);
    else if (!line.is_option() && trk.empty()) trk = line.arg();
    else return line.unknown();
    if (!ok) return line.failed();
  }
  if (trk.empty()) return line.fail("no track file given");
  if (out.empty()) return line.fail("--out is required");
  if (width <= 0 || height <= 0 || width > 32767 || height > 32767)
    return line.fail("--width and --height must be 1 to 32767 pixels");
  if (!(fps > 0.0)) return line.fail("--fps must be a positive frame rate");
  vistrel::support::SolveMethod method;
  if (solve == "rotation") {
    method = vistrel::support::SolveMethod::tripod_pan;
  } else if (solve == "planar") {
    method = vistrel::support::SolveMethod::mostly_flat;
  } else if (solve == "3d") {
    method = vistrel::support::SolveMethod::typical;
  } else if (solve == "auto") {
    method = vistrel::support::SolveMethod::auto_detect;
  } else {
    return line.fail("--solve must be rotation, planar, 3d or auto");
  }
  vistrel::support::ShotType shot_type;
  if (intrinsics == "shared") {
    shot_type = vistrel::support::ShotType::fixed_angle;
  } else if (intrinsics == "varying") {
    shot_type = vistrel::support::ShotType::variable_zoom;
  } else if (intrinsics == "fixed") {
    if (!have_focal) return line.fail("--intrinsics fixed needs --focal");
    shot_type = vistrel::support::ShotType::specify_angle;
  } else {
    return line.fail("--intrinsics must be fixed, shared or varying");
  }

  const vistrel::support::TrkReadResult read = vistrel::support::read_trk(trk);
  if (!read.ok) {
    std::fprintf(stderr, "solve_shot: %s\n", zentari::trk::Describe(trk, read).c_str());
    return 1;
  }

  int solve_type = 0;
  auto run = [&](solvix::nview_reconstruction& r) {
    vistrel::support::SolveSetup s = vistrel::support::make_solve_setup(
        read.table, width, height, fps, shot_type, focal, method);
    solve_type = solvix::nview_matchmove_reconstruction(
        &r, s.first_frame, s.end_frame, s.segments.data(), s.segments.data() + s.segments.size(),
        s.grid.data(), s.grid_columns, s.width, s.height, s.focal, s.cx, s.cy, s.aspect,
        s.intrinsic_mode, s.algo_mode, &s.params, [] {});
    return static_cast<int>(s.end_frame);
  };

  try {
    if (stages) {
      solvix::nview_reconstruction logged;
      const clock_type::time_point start = clock_type::now();
      const bool was_on = solvix::set_log_enabled(true);
      const solvix::log_writer previous = solvix::set_log_writer(&mark_stages);
      run(logged);
      solvix::set_log_writer(previous);
      solvix::set_log_enabled(was_on);
      const clock_type::time_point end = clock_type::now();
      std::map<std::string, std::pair<double, int>> totals;
      std::map<std::string, int> pairs;
      std::vector<std::string> order;
      for (std::size_t i = 0; i < marks.size(); ++i) {
        const clock_type::time_point until = i + 1 < marks.size() ? marks[i + 1].at : end;
        auto [it, fresh] = totals.try_emplace(marks[i].name, 0.0, 0);
        if (fresh) order.push_back(marks[i].name);
        it->second.first += std::chrono::duration<double>(until - marks[i].at).count();
        ++it->second.second;
        pairs[marks[i].name] += marks[i].pairs;
      }
      const double before = marks.empty() ? 0.0 : std::chrono::duration<double>(marks.front().at - start).count();
      std::printf("stage %-60s %8.3f s\n", "(set-up)", before);
      for (const std::string& name : order) {
        std::printf("stage %-60s %8.3f s  x%d", name.c_str(), totals[name].first, totals[name].second);
        if (pairs[name] > 0) std::printf(", %d pairs scored", pairs[name]);
        std::printf("\n");
      }
      std::printf("stages with the log on: %.3f s\n", std::chrono::duration<double>(end - start).count());
    }

    const auto start = std::chrono::steady_clock::now();
    solvix::nview_reconstruction r;
    const int frames = run(r);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("solve type: %d\n", solve_type);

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
    std::printf("{\"frames\":%d,\"solved\":%d,\"seconds\":%.3f,%s}\n", frames,
                static_cast<int>(solved ? r.cameras.size() : 0), seconds,
                vistrel::bench::blas_json_fields().c_str());
    if (!solved) {
      std::fprintf(stderr, "solve_shot: %s was not solved\n", trk.c_str());
      return 1;
    }
    return 0;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "solve_shot: %s: %s\n", trk.c_str(), failure.what());
    return 1;
  }
}
