// The euclidean n-view adjustment on a BAL file, as the general solve runs
// it: a focal length per camera (camera model 7), camera 0 fixed, the camera
// farthest from it free in direction only. Prints the rounds, the stop text,
// the rejections, the BLAS and LAPACK in use, memory and time; the last line
// is a JSON summary.
//
//   bundle_adjust FILE.bal [max_iterations=100]
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bal_file.h"
#include "tests/support/command_line.h"
#include "bench/process_report.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/rodrigues.h"
#include "solvix/optim/nview_bundle_adjustment.h"
#include "tests/support/log_capture.h"

namespace {

using vistrel::bench::loaded_libraries;
using vistrel::bench::peak_rss_kb;

using solvix::nview_reconstruction;
using vistrel::bench::bal_problem;


// sqrt(sum (dx^2 + dy^2) / (2 observations)) over the points still in the
// reconstruction.
double rms(const nview_reconstruction& rec, const bal_problem& bal) {
  // Maps a point's index in the file to its place in points3d. The adjustment can drop points,
  // after which the two no longer agree; -1 marks a dropped point, whose observations are skipped.
  std::vector<int> slot(bal.points.size(), -1);
  for (std::size_t i = 0; i < rec.points3d_tracks.size(); ++i)
    slot[rec.points3d_tracks[i]] = static_cast<int>(i);
  double sum = 0.0;
  std::size_t count = 0;
  for (const auto& o : bal.observations) {
    const int p = slot[static_cast<std::size_t>(o.point)];
    if (p < 0) continue;
    const solvix::nview_camera& c = rec.cameras.at(static_cast<std::size_t>(o.camera));
    const auto& X = rec.points3d[static_cast<std::size_t>(p)];
    double Xc[3];
    for (int i = 0; i < 3; ++i)
      Xc[i] = c.rotation[3 * i] * X[0] + c.rotation[3 * i + 1] * X[1] +
              c.rotation[3 * i + 2] * X[2] + c.translation[i];
    const double dx = c.focal * Xc[0] / Xc[2] + c.cx - o.x;
    // The file's y points up and the camera's y points down, so the observed y is negated here
    // just as it is in the grid given to the adjustment.
    const double dy = c.focal * c.aspect * Xc[1] / Xc[2] + c.cy - (-o.y);
    sum += dx * dx + dy * dy;
    ++count;
  }
  // Each observation adds two residuals, hence the 2: a single one that is off by (3, 4) pixels
  // gives sqrt(25 / 2) = 3.54.
  return std::sqrt(sum / (2.0 * static_cast<double>(count)));
}

}  // namespace

constexpr const char* kUsage =
    "usage: bundle_adjust FILE.bal [MAX_ITERATIONS=100]\n"
    "  The euclidean n-view adjustment on a bundle-adjustment file; exits 1 when it fails.\n";

// The grid of observations is dense, cameras x points cells.
constexpr std::size_t kMaxGridCells = std::size_t{1} << 27;

int main(int argc, char** argv) {
  std::string file;
  std::uint64_t max_iterations = 100;
  bool have_iterations = false;
  vistrel::support::CommandLine arguments(argc, argv, "bundle_adjust", kUsage);
  while (arguments.next()) {
    if (arguments.is_help()) return arguments.help();
    if (arguments.is_option()) return arguments.unknown();
    // The first plain argument is the file and the second the iteration limit. A third one ends in
    // the error branch, because have_iterations is already set.
    if (file.empty()) {
      file = arguments.arg();
    } else if (!have_iterations && vistrel::support::parse_number(arguments.arg(), max_iterations)) {
      have_iterations = true;
    } else {
      return arguments.fail("bad MAX_ITERATIONS \"" + std::string(arguments.arg()) + "\"");
    }
  }
  if (file.empty()) return arguments.fail("no BAL file given");
  // A point is one segment of frames here, so its cameras must be consecutive.
  const std::optional<bal_problem> loaded =
      vistrel::bench::load_bal(file.c_str(), vistrel::bench::point_cameras::consecutive);
  if (!loaded) return 2;
  // The limit is 2^27 = 134,217,728 cells, so 1,000 cameras may have at most 134,217 points. It is
  // checked before the grid is allocated.
  if (loaded->cameras.size() * loaded->points.size() > kMaxGridCells) {
    std::fprintf(stderr, "bundle_adjust: %zu cameras x %zu points is too large for the dense observation grid\n",
                 loaded->cameras.size(), loaded->points.size());
    return 2;
  }
  const bal_problem& bal = *loaded;
  // Taken once the file is loaded, so the growth printed at the end leaves out the cost of reading
  // it.
  const long rss_start = peak_rss_kb();

  // Our cameras look down +z with y down: flip y and z of the camera frame.
  const std::size_t ncam = bal.cameras.size();
  std::vector<std::array<double, 9>> R(ncam);
  std::vector<std::array<double, 3>> t(ncam);
  for (std::size_t c = 0; c < ncam; ++c) {
    solvix::rodrigues(bal.cameras[c].data(), R[c].data());
    // Negating rows 1 and 2 multiplies R from the left by diag(1, -1, -1), which has determinant
    // 1, so R stays a rotation. The translation gets the same signs. A point at z = -5 before a
    // BAL camera is then at z = 5, and its projected y changes sign.
    for (int j = 3; j < 9; ++j) R[c][j] = -R[c][j];
    t[c] = {bal.cameras[c][3], -bal.cameras[c][4], -bal.cameras[c][5]};
  }

  // Gauge: camera 0 at the origin, the camera farthest from it at distance 1.
  auto centre = [&](std::size_t c) {
    std::array<double, 3> C{};
    // The centre is -R^T t. R is stored by rows, so the indices i, 3 + i and 6 + i walk down
    // column i, which is the transpose.
    for (int i = 0; i < 3; ++i)
      C[i] = -(R[c][i] * t[c][0] + R[c][3 + i] * t[c][1] + R[c][6 + i] * t[c][2]);
    return C;
  };
  const auto C0 = centre(0);
  std::size_t ref1 = 0;
  // Starting below zero lets camera 1 be taken even at distance 0; the strict comparison keeps the
  // lowest index on a tie.
  double farthest = -1.0;
  for (std::size_t c = 1; c < ncam; ++c) {
    const auto C = centre(c);
    const double d = std::hypot(C[0] - C0[0], C[1] - C0[1], C[2] - C0[2]);
    if (d > farthest) {
      farthest = d;
      ref1 = c;
    }
  }
  const std::array<double, 9> R0 = R[0];
  const std::array<double, 3> t0 = t[0];
  std::vector<std::array<double, 9>> Rn(ncam);
  std::vector<std::array<double, 3>> tn(ncam);
  for (std::size_t c = 0; c < ncam; ++c) {
    // Rn = R R0^T and tn = t - Rn t0 express each camera relative to camera 0. For camera 0 itself
    // they give the identity and a zero translation, up to rounding.
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        Rn[c][3 * i + j] = R[c][3 * i] * R0[3 * j] + R[c][3 * i + 1] * R0[3 * j + 1] +
                           R[c][3 * i + 2] * R0[3 * j + 2];
    for (int i = 0; i < 3; ++i)
      tn[c][i] = t[c][i] - (Rn[c][3 * i] * t0[0] + Rn[c][3 * i + 1] * t0[1] +
                            Rn[c][3 * i + 2] * t0[2]);
  }
  // With camera 0 at the origin, the length of a translation is that camera's distance from it. If
  // ref1 is 4 units away the scale is 0.25 and its translation gets length 1.
  const double scale = 1.0 / std::hypot(tn[ref1][0], tn[ref1][1], tn[ref1][2]);

  nview_reconstruction rec;
  rec.mode = solvix::mode_euclidean;
  rec.ref0_index = 0;
  rec.ref1_index = ref1;
  for (std::size_t c = 0; c < ncam; ++c) {
    solvix::nview_camera cam;
    cam.focal = bal.cameras[c][6];
    cam.cx = 0.0;
    cam.cy = 0.0;
    cam.aspect = 1.0;
    cam.rotation = Rn[c];
    for (int i = 0; i < 3; ++i) cam.translation[i] = scale * tn[c][i];
    rec.cameras.emplace(c, cam);
  }
  const std::size_t npts = bal.points.size();
  std::vector<solvix::track_segment> segments(npts);
  // The frame bounds start reversed, at the largest int and -1, so the first observation replaces
  // both. The consecutive check at load gives each point at least one observation, so no start
  // value is left over.
  for (std::size_t p = 0; p < npts; ++p)
    segments[p] = {static_cast<std::int32_t>(p), static_cast<std::int32_t>(p),
                   std::numeric_limits<std::int32_t>::max(), -1};
  for (const auto& o : bal.observations) {
    auto& s = segments[static_cast<std::size_t>(o.point)];
    s.first_frame = std::min(s.first_frame, o.camera);
    // The end is exclusive: a point seen by cameras 2, 3 and 4 gets first_frame 2 and end_frame 5.
    s.end_frame = std::max(s.end_frame, o.camera + 1);
  }
  // One row per camera and one column per point: with 5 points, camera 2 and point 3 share cell 2
  // * 5 + 3 = 13. Cells without an observation stay value-initialised. No cell is written twice,
  // since the load refuses a point listed twice for one camera.
  std::vector<solvix::optim::observation_grid_entry> grid(ncam * npts);
  for (const auto& o : bal.observations)
    grid[static_cast<std::size_t>(o.camera) * npts + static_cast<std::size_t>(o.point)] = {
        static_cast<float>(o.x), static_cast<float>(-o.y), 0, 0};
  // Points move into camera 0's frame and take the same scale as the translations. Each
  // camera-space point is thus only multiplied by scale, which cancels in the division by z, so
  // the projections and the starting error are unchanged.
  for (std::size_t p = 0; p < npts; ++p) {
    const auto& X = bal.points[p];
    std::array<double, 3> Xn{};
    for (int i = 0; i < 3; ++i)
      Xn[i] = scale * (R0[3 * i] * X[0] + R0[3 * i + 1] * X[1] + R0[3 * i + 2] * X[2] + t0[i]);
    rec.points3d.push_back(Xn);
    rec.points3d_tracks.push_back(p);
  }

  // Must be computed before the adjustment, which changes rec in place.
  const double initial_rms = rms(rec, bal);
  const solvix::camera_intrinsics shared{rec.cameras.at(0).focal, 0.0, 0.0, 1.0};
  const boost::function<void()> progress = [] {};
  int result = 0;
  double seconds = 0.0;
  std::string log;
  {
    // The log is the source of the round, stop and rejection figures below. Its text is copied out
    // inside this block, before the capture is destroyed.
    vistrel::support::LogCapture capture;
    const auto start = std::chrono::steady_clock::now();
    result = solvix::optim::nview_bundle_adjustment_euclidean(
        rec, segments.data(), grid.data(), npts, shared, 7, 0.0, max_iterations, 2, progress);
    seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    log = capture.text();
  }
  const long rss_end = peak_rss_kb();

  int rounds = 0, iterations = 0, rejected = 0;
  std::string stop = "(none)";
  std::istringstream lines(log);
  std::string line;
  while (std::getline(lines, line)) {
    int it = 0, fev = 0, jev = 0;
    // Only a line with all three numbers counts as a round. Iterations add up over rounds, so
    // rounds of 12 and 5 report 17.
    if (std::sscanf(line.c_str(), "%d iterations, %d function evaluations, %d jacobian",
                    &it, &fev, &jev) == 3) {
      ++rounds;
      iterations += it;
    } else if (line.rfind("Stop condition: ", 0) == 0) {
      // "Stop condition: " is 16 characters long. A later round overwrites the text, so the last
      // one is printed.
      stop = line.substr(16);
    } else if (line.rfind("Rejected by SBA: ", 0) == 0) {
      ++rejected;
    }
  }

  std::printf("result: %d\n", result);
  std::printf("rounds: %d\n", rounds);
  std::printf("stop: %s\n", stop.c_str());
  std::printf("rejected points: %d\n", rejected);
  for (const char* lib : {"blas", "lapack", "atlas", "openblas"})
    for (const std::string& path : loaded_libraries(lib))
      std::printf("library: %s\n", path.c_str());
  std::printf("peak RSS: %.1f MB at start, %.1f MB at end (growth %.1f MB)\n",
              rss_start / 1024.0, rss_end / 1024.0, (rss_end - rss_start) / 1024.0);
  std::printf("adjustment: %.3f s\n", seconds);
  // The final error covers only the points left in rec, so after rejections it is taken over fewer
  // observations than the initial one, while "observations" still counts the whole file.
  std::printf(
      "{\"cameras\":%zu,\"points\":%zu,\"observations\":%zu,\"iterations\":%d,"
      "\"initial_rms_px\":%.6f,\"final_rms_px\":%.6f,\"seconds\":%.6f,%s}\n",
      ncam, npts, bal.observations.size(), iterations, initial_rms, rms(rec, bal), seconds,
      vistrel::bench::blas_json_fields().c_str());
  // A failed adjustment exits 1, after the full report; a file that was refused has already exited
  // 2.
  return result == 0 ? 0 : 1;
}
