/*
 * Reads a BAL text file into memory in a single pass and stops at the first fault. read_bal throws
 * on a malformed header, observation, camera or point. load_bal catches that, prints it to stderr
 * and returns an empty optional; it then also refuses files with lens distortion. A caller of
 * load_bal therefore gets either a complete problem whose indices are in range or nothing.
 */
#include "bench/bal_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace vistrel::bench {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

// Needs the point indices already range-checked, because they index the table directly. Cameras 4,
// 2, 3 sort to 2, 3, 4 and pass; 2, 4 fails on the gap, 2, 2 fails because a repeat is not one
// higher, and a point with no camera fails at once.
void require_consecutive_cameras(const bal_problem& bal) {
  std::vector<std::vector<int>> seen(bal.points.size());
  for (const bal_observation& o : bal.observations)
    seen[static_cast<std::size_t>(o.point)].push_back(o.camera);
  for (std::size_t p = 0; p < seen.size(); ++p) {
    std::vector<int>& cams = seen[p];
    std::sort(cams.begin(), cams.end());
    bool consecutive = !cams.empty();
    for (std::size_t i = 1; i < cams.size() && consecutive; ++i)
      consecutive = cams[i] == cams[i - 1] + 1;
    if (!consecutive) fail("point " + std::to_string(p) + ": its cameras are not consecutive");
  }
}

// The first camera with k1 or k2 != 0, or -1.
int first_distorted_camera(const bal_problem& bal) {
  for (std::size_t c = 0; c < bal.cameras.size(); ++c)
    if (bal.cameras[c][7] != 0.0 || bal.cameras[c][8] != 0.0) return static_cast<int>(c);
  return -1;
}

}  // namespace

bal_problem read_bal(const std::string& path, point_cameras cameras) {
  // The error_code overload keeps file_size from throwing its own exception, so a missing file
  // ends in the same "cannot open" message as an unreadable one.
  std::error_code size_error;
  const auto bytes = std::filesystem::file_size(path, size_error);
  std::ifstream in(path);
  if (!in || size_error) fail("cannot open " + path);
  long ncameras = 0, npoints = 0, nobservations = 0;
  if (!(in >> ncameras >> npoints >> nobservations) || ncameras <= 0 || npoints <= 0 ||
      nobservations <= 0)
    fail("line 1: bad header");
  // Each count takes bytes of its own: an observation at least 8 ("0 0 0 0\n"), a
  // camera 18 (nine values) and a point 6. A header announcing more than the
  // file can hold is damaged, whatever follows.
  const auto need = [](long count, long per) { return static_cast<double>(count) * static_cast<double>(per); };
  // For 8 observations, 2 cameras and 4 points the sum is 64 + 36 + 24 = 124 bytes, and a smaller
  // file is refused. The products are taken in double, since huge counts could overflow a long.
  if (need(nobservations, 8) + need(ncameras, 18) + need(npoints, 6) > static_cast<double>(bytes))
    fail("line 1: the header announces more cameras, points or observations than the file holds");
  bal_problem bal;
  // Grown as the lines come, never sized from the header.
  for (long i = 0; i < nobservations; ++i) {
    bal_observation o{};
    if (!(in >> o.camera >> o.point >> o.x >> o.y))
      fail("line " + std::to_string(i + 2) + ": bad observation");
    if (o.camera < 0 || o.camera >= ncameras || o.point < 0 || o.point >= npoints)
      fail("line " + std::to_string(i + 2) + ": index out of range");
    bal.observations.push_back(o);
  }
  for (long c = 0; c < ncameras; ++c) {
    std::array<double, 9> camera{};
    for (double& v : camera)
      if (!(in >> v)) fail("camera " + std::to_string(c) + ": bad parameters");
    bal.cameras.push_back(camera);
  }
  for (long p = 0; p < npoints; ++p) {
    std::array<double, 3> point{};
    for (double& v : point)
      if (!(in >> v)) fail("point " + std::to_string(p) + ": bad coordinates");
    bal.points.push_back(point);
  }
  // Runs last because it sizes its table by the points read.
  if (cameras == point_cameras::consecutive) require_consecutive_cameras(bal);
  return bal;
}

std::optional<bal_problem> load_bal(const char* path, point_cameras cameras) {
  std::optional<bal_problem> bal;
  try {
    bal = read_bal(path, cameras);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", path, e.what());
    return std::nullopt;
  }
  const int c = first_distorted_camera(*bal);
  if (c >= 0) {
    const auto& cam = bal->cameras[static_cast<std::size_t>(c)];
    std::fprintf(stderr,
                 "camera %d has lens distortion (k1=%g, k2=%g); only k1 = k2 = 0 is supported\n",
                 c, cam[7], cam[8]);
    return std::nullopt;
  }
  return bal;
}

}  // namespace vistrel::bench
