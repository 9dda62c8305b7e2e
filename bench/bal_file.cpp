#include "bench/bal_file.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <fstream>
#include <stdexcept>

namespace vistrel::bench {

namespace {

[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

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
  std::ifstream in(path);
  if (!in) fail("cannot open " + path);
  long ncameras = 0, npoints = 0, nobservations = 0;
  if (!(in >> ncameras >> npoints >> nobservations) || ncameras <= 0 || npoints <= 0 ||
      nobservations <= 0)
    fail("line 1: bad header");
  bal_problem bal;
  bal.observations.resize(static_cast<std::size_t>(nobservations));
  for (long i = 0; i < nobservations; ++i) {
    bal_observation& o = bal.observations[static_cast<std::size_t>(i)];
    if (!(in >> o.camera >> o.point >> o.x >> o.y))
      fail("line " + std::to_string(i + 2) + ": bad observation");
    if (o.camera < 0 || o.camera >= ncameras || o.point < 0 || o.point >= npoints)
      fail("line " + std::to_string(i + 2) + ": index out of range");
  }
  bal.cameras.resize(static_cast<std::size_t>(ncameras));
  for (long c = 0; c < ncameras; ++c)
    for (double& v : bal.cameras[static_cast<std::size_t>(c)])
      if (!(in >> v)) fail("camera " + std::to_string(c) + ": bad parameters");
  bal.points.resize(static_cast<std::size_t>(npoints));
  for (long p = 0; p < npoints; ++p)
    for (double& v : bal.points[static_cast<std::size_t>(p)])
      if (!(in >> v)) fail("point " + std::to_string(p) + ": bad coordinates");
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
