// From footage to a solved scene, timed as a user meets it: renders a
// general-motion shot of known truth once (kept for later runs), runs
// lumora-host on it (analysis by the server's process, the solve, the
// camera layer), and scores the camera layer's keys against the truth.
//   e2e_shot [--frames N] [--width W] [--height H] [--dir DIR] [--shot DIR]
// Everything it writes (the shot, some 300 MB at the default size, and the
// walk's files) goes under --dir, where the shot is kept for later runs;
// without --dir, under a new temporary folder that is removed at the end.
// --shot takes the shot from (or renders it into) a folder of its own.
// The seconds are the host's summary's, wall time; cpu_seconds_host and
// cpu_seconds_server are processor time, which a loaded machine does not
// stretch; peak_rss_mb is the largest process of the walk (the host or the
// analysis server). The last line is JSON.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

#include "tests/support/command_line.h"
#include "tests/support/footage.h"
#include "tests/support/footage_files.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/shot_json.h"
#include "tests/support/similarity.h"

namespace {

namespace fs = std::filesystem;
using vistrel::support::parse_number;

std::string SummaryField(const std::string& output, const std::string& field) {
  const std::string key = "\n  " + field + ": ";
  const size_t at = output.find(key);
  if (at == std::string::npos) return "";
  const size_t from = at + key.size();
  return output.substr(from, output.find('\n', from) - from);
}

// A step's seconds from the summary's "analysis 4.21, solve 0.35, ..." line.
double SummarySeconds(const std::string& output, const std::string& step) {
  const std::string seconds = SummaryField(output, "seconds");
  const size_t at = seconds.find(step + " ");
  return at == std::string::npos ? -1.0 : std::stod(seconds.substr(at + step.size() + 1));
}

// The shot in `dir`, rendered there unless this recipe's shot is there: the
// same number of frames, ending at the same camera.
bool EnsureShot(const fs::path& dir, const vistrel::support::FootageRecipe& recipe) {
  std::string error;
  if (const auto truth = vistrel::support::read_footage_truth(dir, error);
      truth && static_cast<int>(truth->cameras.size()) == recipe.scene.frames &&
      fs::exists(dir / vistrel::support::footage_frame_name(recipe.scene.frames - 1))) {
    const auto last = vistrel::support::make_shot(recipe.scene).cameras.back();
    if (truth->cameras.rbegin()->second.C.isApprox(last.C, 1e-9)) return true;
  }
  std::fprintf(stderr, "rendering %d frames %dx%d into %s\n", recipe.scene.frames, recipe.scene.width,
               recipe.scene.height, dir.c_str());
  fs::remove_all(dir);
  error = vistrel::support::write_footage(vistrel::support::make_footage(recipe), dir);
  if (!error.empty()) std::fprintf(stderr, "e2e_shot: %s\n", error.c_str());
  return error.empty();
}

std::string RunHost(const fs::path& script, const fs::path& out, int& status) {
  const std::string command = std::string("'") + LUMORA_HOST_PATH + "' '" + VISTREL_MODULE_PATH + "' '" +
                              script.string() + "' --out '" + out.string() + "' --quiet 2>/dev/null";
  std::string output;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) {
    status = -1;
    return output;
  }
  char buffer[4096];
  while (const size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) output.append(buffer, n);
  status = pclose(pipe);
  return output;
}

double Seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec); }

// Processor seconds and peak resident MiB of one process, from /proc.
struct ProcessUse {
  double cpu_seconds = 0.0;
  double peak_mb = 0.0;
};

std::optional<ProcessUse> ReadUse(int pid) {
  const fs::path dir = fs::path("/proc") / std::to_string(pid);
  std::ifstream stat(dir / "stat");
  const std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return std::nullopt;
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  double ticks = 0.0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14 || i == 15) ticks += std::stod(field);  // utime, stime
  }
  ProcessUse use;
  use.cpu_seconds = ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  std::ifstream status(dir / "status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmHWM:")) use.peak_mb = std::stod(line.substr(6)) / 1024.0;
  }
  return use;
}

std::set<int> ServersNow(const fs::path& server) {
  std::set<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    std::error_code error;
    if (name.find_first_not_of("0123456789") == std::string::npos &&
        fs::read_symlink(entry.path() / "exe", error) == server && !error) {
      pids.insert(std::stoi(name));
    }
  }
  return pids;
}

std::string JsonOrNull(const std::string& text) { return text.empty() || text == "-" ? "null" : text; }

}  // namespace

int main(int argc, char** argv) {
  vistrel::support::FootageRecipe recipe;
  recipe.scene.frames = 300;
  recipe.scene.width = 1920;
  recipe.scene.height = 1080;
  std::optional<fs::path> dir;
  std::optional<fs::path> shot_dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string_view arg = argv[i];
    const std::string_view value = argv[i + 1];
    bool ok = true;
    if (arg == "--frames") ok = parse_number(value, recipe.scene.frames);
    else if (arg == "--width") ok = parse_number(value, recipe.scene.width);
    else if (arg == "--height") ok = parse_number(value, recipe.scene.height);
    else if (arg == "--dir") dir = fs::path(value);
    else if (arg == "--shot") shot_dir = fs::path(value);
    else ok = false;
    if (!ok) {
      std::fprintf(stderr, "usage: e2e_shot [--frames N] [--width W] [--height H] [--dir DIR] [--shot DIR]\n");
      return 2;
    }
  }
  // Without --dir the run writes under a new temporary folder, removed with
  // everything in it when the run ends.
  std::optional<vistrel::support::ScratchFolder> scratch;
  if (!dir) {
    try {
      scratch.emplace("e2e_shot");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "e2e_shot: %s\n", e.what());
      return 1;
    }
    std::fprintf(stderr, "e2e_shot: writing under %s, removed at the end (--dir DIR keeps the shot)\n",
                 scratch->path().c_str());
  }
  const fs::path work = dir ? *dir : scratch->path();
  fs::path shot = shot_dir.value_or(work / "e2e-shot");
  if (recipe.scene.frames != 300 || recipe.scene.width != 1920) shot += "-" + std::to_string(recipe.scene.frames) + "x" + std::to_string(recipe.scene.width);
  // The camera moves as far per frame as in the bundled 120-frame shot. The
  // default path spread over 300 frames gives the first keyframe pairs a plane
  // residual within a few hundredths of a pixel of the planar test's threshold,
  // so the automatic solve type would be a coin flip on any change to the tracks.
  recipe.scene.travel = 2.0 * recipe.scene.frames / 120.0;
  if (const std::string why = recipe.validate(); !why.empty()) {
    std::fprintf(stderr, "e2e_shot: %s\n", why.c_str());
    return 2;
  }
  if (!EnsureShot(shot, recipe)) return 1;

  const fs::path out = work / (shot.filename().string() + "-out");
  fs::create_directories(out);
  const fs::path script = out / "walk.txt";
  std::ofstream(script) << "footage " << (shot / vistrel::support::kFootageFramePattern).string() << " 25\n"
                        << "apply\nwait analysis 600\nwait solve 600\nbutton 9\nwrite cameras cameras.json\n";
  const fs::path server = fs::path(LUMORA_HOST_PATH).parent_path() / "Zentari Analysis Server.exe";
  // The host leaves its server to end by itself, so the server's time never
  // reaches the host's accounting: it is sampled while the walk runs.
  const std::set<int> servers_before = ServersNow(server);
  std::map<int, ProcessUse> servers;
  std::atomic<bool> walking = true;
  std::thread sampler([&] {
    while (walking) {
      for (const int pid : ServersNow(server)) {
        if (servers_before.count(pid)) continue;
        if (const auto use = ReadUse(pid)) servers[pid] = *use;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  int status = 0;
  const std::string output = RunHost(script, out, status);
  walking = false;
  sampler.join();
  ProcessUse server_use;
  for (const auto& [pid, use] : servers) {
    server_use.cpu_seconds += use.cpu_seconds;
    server_use.peak_mb = std::max(server_use.peak_mb, use.peak_mb);
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  if (status != 0) {
    std::fprintf(stderr, "e2e_shot: lumora-host failed (status %d):\n%s", status, output.c_str());
    return 1;
  }

  std::string error;
  const auto truth = vistrel::support::read_footage_truth(shot, error);
  nlohmann::json solved_json;
  std::ifstream(out / "cameras.json") >> solved_json;
  const auto solved = vistrel::support::cameras_from_json(solved_json.at("cameras"));
  std::vector<vistrel::support::PinholeCamera> by_frame;
  for (const auto& [frame, camera] : truth->cameras) by_frame.push_back(camera);  // frames 0, 1, ...
  const double extent = vistrel::support::path_extent(by_frame);
  const auto score = vistrel::support::compare_similarity(solved, by_frame);

  std::printf("%s", output.substr(output.find("summary:")).c_str());
  const std::string error_px = SummaryField(output, "reprojection error");
  std::printf(
      "{\"frames\":%d,\"tracks\":%s,\"solve_type\":\"%s\",\"solved\":%zu,\"rms_px\":%s,"
      "\"seconds_analysis\":%.2f,\"seconds_solve\":%.2f,\"seconds_scene\":%.2f,"
      "\"position_max_percent\":%.4f,\"rotation_max_deg\":%.4f,\"focal_max_percent\":%.4f,"
      "\"peak_rss_mb\":%.0f,\"cpu_seconds_host\":%.2f,\"cpu_seconds_server\":%.2f}\n",
      recipe.scene.frames, JsonOrNull(SummaryField(output, "tracks")).c_str(),
      SummaryField(output, "solve type").c_str(), solved.size(),
      JsonOrNull(error_px.substr(0, error_px.find(' '))).c_str(), SummarySeconds(output, "analysis"),
      SummarySeconds(output, "solve"), SummarySeconds(output, "scene creation"),
      extent > 0.0 ? 100.0 * score.max_centre / extent : 0.0, score.max_rotation_degrees,
      100.0 * score.max_focal_relative, std::max(static_cast<double>(children.ru_maxrss) / 1024.0, server_use.peak_mb),
      Seconds(children.ru_utime) + Seconds(children.ru_stime), server_use.cpu_seconds);
  if (servers.size() != 1) std::fprintf(stderr, "e2e_shot: %zu analysis servers seen in the walk\n", servers.size());
  return 0;
}
