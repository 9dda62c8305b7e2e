// Tracks a directory of rendered footage with the stand-in server's feature
// tracker, one core, the settings the effect sends for the footage's size.
//   track_footage DIR [--frames N] [--radius R] [--levels L] [--save TRK]
//   track_footage DIR --server
// --radius sets both windows' radius and --levels the pyramid, in place of
// what the effect sends. --server runs the same job through the stand-in
// server process instead, over a temporary project naming DIR's frames, and
// reports its wall time and the server's peak resident set.
// Prints per-frame decode and tracking times and, when DIR holds the truth
// that make_footage writes, the tracks' error against the true corners; the
// last line is a JSON object of the figures.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <ctime>
#include <string>
#include <vector>

#include <opencv2/core/utility.hpp>

#include "bench/process_report.h"
#include "lumora/footage/FootageFile.h"
#include "lumora/footage/TemporaryProject.h"
#include "pivora/PivoraTesting.h"
#include "qel/client/Client.h"
#include "qel/client/Manager.h"
#include "server/FeatureTracker.h"
#include "server/FrameMemory.h"
#include "tests/support/effect_tracking_defaults.h"
#include "tests/support/footage_files.h"
#include "tests/support/track_accuracy.h"
#include "teskcore/utility/TextConversion.h"
#include "tests/support/trk_file.h"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// This thread's processor time, which a machine shared with other work
// inflates far less than the wall clock.
double CpuMilliseconds() {
  // Counts only the calling thread, so work handed to other threads would be missed; main turns
  // OpenCV's own threading off. A reading of 1 s and 500,000,000 ns gives 1500 ms.
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// The settings the server reads from what the effect sends by default.
zentari::server::TrackerSettings EffectDefaults(int width, int height) {
  // Two windows with nearly the same names are filled here: half_winx and half_winy come from the
  // selector, half_win_x and half_win_y from the tracker. Swapping them would compile without
  // complaint.
  const auto selector = vistrel::support::effect_selector_defaults(width, height);
  const auto tracker = vistrel::support::effect_tracker_defaults(height);
  zentari::server::TrackerSettings s;
  s.max_count = selector.max_count;
  s.spacing = selector.spacing;
  s.half_winx = selector.half_winx;
  s.half_winy = selector.half_winy;
  s.border = selector.border;
  s.threshold = selector.threshold;
  s.max_iterations = tracker.max_iterations;
  s.tolerance_translation = tracker.tolerance_translation;
  s.tolerance_affine = tracker.tolerance_affine;
  s.pyramidal_levels = tracker.pyramidal_levels;
  s.half_win_x = tracker.half_win_x;
  s.half_win_y = tracker.half_win_y;
  s.affine_verification = tracker.affine_verification;
  s.tolerance_min_correlation = tracker.tolerance_min_correlation;
  s.kill_tracks_shorter_than = tracker.kill_tracks_shorter_than;
  return s;
}

// Kibibytes of the process's peak resident set, from /proc.
long PeakResidentKb(std::uint32_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  // The line reads like "VmHWM:   12345 kB". The 6 skips the label, and strtol passes over the
  // blanks and stops at the unit. A process that is gone, or a file without the line, gives -1,
  // which the callers' std::max with a running peak discards.
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
  return -1;
}

int RunOnServer(const std::string& dir, const lumora::footage::FootageInfo& info, int frames) {
  lumora::footage::TemporaryProject project;
  project.footage = info.path;
  project.width = info.width;
  project.height = info.height;
  // The project, the job's duration and its step all use 25 frames a second and must agree: 50
  // frames make a duration of 2 s in steps of 1/25 s.
  project.frame_duration = boost::rational<std::int64_t>(1, 25);
  project.frame_count = info.frames;
  const std::string project_path = dir + "/track_footage_project.qxp";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the server is asked to open it.
  std::ofstream(project_path) << lumora::footage::WriteTemporaryProject(project);
  pivora::testing::SetExtraServerArguments({});
  boost::intrusive_ptr<qel::client::Manager> manager = new qel::client::Manager();
  if (!manager->Connect()) {
    std::fprintf(stderr, "track_footage: no analysis server beside the benchmark\n");
    return 1;
  }
  int code = 0;
  {
    // The inner scope destroys the client before the manager is disconnected and released below.
    qel::client::Client client(manager);
    const std::uint32_t server = client.GetServerProcessID();
    qel::analysis::JobInputParameters input;
    input.ProjectPath = teskcore::utility::UTF8to16(project_path);
    input.FieldType = 0;
    input.Duration = boost::rational<std::int64_t>(frames, 25);
    input.StepTime = boost::rational<std::int64_t>(1, 25);
    const Clock::time_point start = Clock::now();
    const auto job = client.CreateJob(input, vistrel::support::effect_selector_defaults(info.width, info.height),
                                      vistrel::support::effect_tracker_defaults(info.height));
    qel::client::JobStatus status;
    long peak_kb = 0;
    // States 0 and 1 keep the loop going and any higher one ends it; only state 4 together with
    // results counts as success further down.
    while ((status = client.GetJobStatus(job, false)).jobState <= 1) {
      // Sampled during the job as well as after it, so that a figure remains if the server's
      // process is gone by the end. The kernel's mark is itself a peak, so a rise between two
      // samples still shows in the next.
      peak_kb = std::max(peak_kb, PeakResidentKb(server));
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    const auto results = client.GetJobResults(job);
    // Covers creating the job, the run and fetching the results, and may include up to one 20 ms
    // sleep after the job ended.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    peak_kb = std::max(peak_kb, PeakResidentKb(server));
    if (status.jobState != 4 || !results) {
      std::fprintf(stderr, "track_footage: the job ended in state %d: %s\n", status.jobState,
                   client.GetJobFailureZString(job).c_str());
      code = 1;
    }
    // Printed for a failed job too, so a reader of the figures must also look at the exit code.
    std::printf("{\"frames\":%d,\"seconds\":%.3f,\"fps\":%.2f,\"server_peak_rss_mb\":%.1f}\n", frames, seconds,
                frames / seconds, peak_kb / 1024.0);
  }
  manager->Disconnect();
  manager.reset();
  pivora::testing::StopServers();
  // Removed only after the servers are stopped, when none of them can still need the project.
  std::filesystem::remove(project_path);
  return code;
}

}  // namespace

// Exits with 2 for a bad command line or bad settings, 1 when footage, decoding or the server run
// fails, and 0 otherwise. --help is recognised only as the first argument.
int main(int argc, char** argv) {
  if (argc < 2 || std::strcmp(argv[1], "--help") == 0) {
    std::fprintf(stderr, "usage: track_footage DIR [--frames N] [--radius R] [--levels L] [--save TRK] | DIR --server\n");
    return argc < 2 ? 2 : 0;
  }
  const std::string dir = argv[1];
  // -1 means no limit, while 0 is a real limit that tracks no frames.
  int frame_limit = -1;
  bool on_server = false;
  // 0 means the option was not given, so `--radius 0` and `--levels 0` leave the effect's values
  // in place.
  std::uint64_t radius = 0, levels = 0;
  std::string save;
  for (int i = 2; i < argc; ++i) {
    // An option that takes a value matches only when another argument follows, and ++i consumes
    // it. A trailing `--frames` therefore falls through to the unknown-option error instead of
    // reading past the arguments.
    if (std::strcmp(argv[i], "--frames") == 0 && i + 1 < argc) frame_limit = std::atoi(argv[++i]);
    else if (std::strcmp(argv[i], "--save") == 0 && i + 1 < argc) save = argv[++i];
    else if (std::strcmp(argv[i], "--server") == 0) on_server = true;
    else if (std::strcmp(argv[i], "--radius") == 0 && i + 1 < argc) radius = std::strtoull(argv[++i], nullptr, 10);
    else if (std::strcmp(argv[i], "--levels") == 0 && i + 1 < argc) levels = std::strtoull(argv[++i], nullptr, 10);
    else {
      std::fprintf(stderr, "track_footage: unknown option %s\n", argv[i]);
      return 2;
    }
  }
  // Makes OpenCV run its loops on the calling thread, which keeps the run on one core and lets
  // CpuMilliseconds see that work.
  cv::setNumThreads(0);
  zentari::server::KeepFreedFrameMemory();  // as the server does
  std::string error;
  auto footage = lumora::footage::FootageFile::Open(dir + "/" + vistrel::support::kFootageFramePattern, error);
  if (!footage) {
    std::fprintf(stderr, "track_footage: %s\n", error.c_str());
    return 1;
  }
  const auto& info = footage->Info();
  // A limit above the footage's length is cut to it: 1000 asked of 240 frames gives 240.
  const int frames = frame_limit >= 0 ? std::min(frame_limit, info.frames) : info.frames;
  if (on_server) return RunOnServer(dir, info, frames);
  zentari::server::TrackerSettings settings = EffectDefaults(info.width, info.height);
  if (radius > 0) settings.half_winx = settings.half_winy = settings.half_win_x = settings.half_win_y = radius;
  if (levels > 0) settings.pyramidal_levels = levels;
  // Checked after the overrides and before the tracker is built from the settings; an empty text
  // means they passed.
  if (const std::string bad = settings.Check(); !bad.empty()) {
    std::fprintf(stderr, "track_footage: bad %s\n", bad.c_str());
    return 2;
  }
  zentari::server::FeatureTracker tracker(settings, info.width, info.height);

  std::vector<double> decode_ms, track_ms, decode_cpu_ms, track_cpu_ms;
  const Clock::time_point start = Clock::now();
  for (int frame = 0; frame < frames; ++frame) {
    const Clock::time_point t0 = Clock::now();
    const double c0 = CpuMilliseconds();
    const cv::Mat decoded = footage->Decode(frame, error);
    // An empty image means decoding failed, and the run stops without printing figures for part of
    // the footage.
    if (decoded.empty()) {
      std::fprintf(stderr, "track_footage: %s\n", error.c_str());
      return 1;
    }
    const cv::Mat grey = lumora::footage::ToGrey8(decoded);
    // One pair of readings ends the decode interval and starts the tracking one, so the conversion
    // to grey counts as decoding.
    const Clock::time_point t1 = Clock::now();
    const double c1 = CpuMilliseconds();
    tracker.AddFrame(grey);
    const Clock::time_point t2 = Clock::now();
    const double c2 = CpuMilliseconds();
    decode_ms.push_back(Milliseconds(t1 - t0));
    track_ms.push_back(Milliseconds(t2 - t1));
    decode_cpu_ms.push_back(c1 - c0);
    track_cpu_ms.push_back(c2 - c1);
  }
  const vistrel::support::TrackTable table = tracker.Finish();
  // Includes Finish, which the per-frame times leave out, so the frame rate can be lower than the
  // medians suggest.
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  // Takes a copy because nth_element reorders its input. An even count gives the upper middle
  // value, so {1, 2, 3, 4} yields 3; no frames yield 0.
  const auto median = [](std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  std::size_t tracks = 0, points = 0;
  // Status 1 or more marks a track's first point, 0 a later one and a negative value no point. A
  // slot reading -1, 1, 0, 0, -1, 1, 0 adds 2 tracks and 5 points.
  for (const auto& cell : table.cells) {
    tracks += cell.status >= 1;
    points += cell.status >= 0;
  }
  std::printf("%d frames %dx%d: %zu tracks, %zu points; window %llu, spacing %llu, %llu levels\n", frames, info.width,
              info.height, tracks, points, static_cast<unsigned long long>(settings.half_win_x),
              static_cast<unsigned long long>(settings.spacing),
              static_cast<unsigned long long>(settings.pyramidal_levels));
  std::printf("per frame: decode %.2f ms, track %.2f ms (medians); processor time decode %.2f ms, track %.2f ms\n",
              median(decode_ms), median(track_ms), median(decode_cpu_ms), median(track_cpu_ms));

  // A failed save is only reported: the figures still follow and the exit code stays 0.
  if (!save.empty() && !vistrel::support::write_trk(save, table))
    std::fprintf(stderr, "track_footage: cannot write %s\n", save.c_str());
  // -1 stays in the JSON when there is no truth to compare with, which tells that case from a true
  // error of 0.
  double median_err = -1.0, p95_err = -1.0;
  // No truth and an empty `error` passes silently, as truth is optional; a text in `error` is
  // printed, but does not end the run.
  const auto truth = vistrel::support::read_footage_truth(dir, error);
  if (truth) {
    const vistrel::support::TrackAccuracy accuracy = vistrel::support::measure_tracks(truth->corners, table);
    median_err = accuracy.median_px;
    p95_err = accuracy.p95_px;
    std::printf("truth: %zu of %zu tracks start at a corner; %zu points, median %.4f px, p95 %.4f px, %.2f%% within "
                "0.5 px, %zu jumps\n",
                accuracy.matched, accuracy.tracks, accuracy.points, accuracy.median_px, accuracy.p95_px,
                100.0 * accuracy.within_half_px, accuracy.jumps);
  } else if (!error.empty()) {
    std::fprintf(stderr, "track_footage: %s\n", error.c_str());
  }
  std::printf("peak resident %.1f MB\n", vistrel::bench::peak_rss_kb() / 1024.0);
  std::printf("{\"frames\":%d,\"tracks\":%zu,\"points\":%zu,\"seconds\":%.3f,\"fps\":%.2f,\"decode_ms\":%.3f,"
              "\"track_ms\":%.3f,\"median_err_px\":%.4f,\"p95_err_px\":%.4f,\"decode_cpu_ms\":%.3f,"
              "\"track_cpu_ms\":%.3f,\"peak_rss_mb\":%.1f}\n",
              frames, tracks, points, seconds, frames / seconds, median(decode_ms), median(track_ms), median_err,
              p95_err, median(decode_cpu_ms), median(track_cpu_ms), vistrel::bench::peak_rss_kb() / 1024.0);
  return 0;
}
