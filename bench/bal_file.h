// Bundle-adjustment files in the BAL text layout: a header of camera, point
// and observation counts; one line per observation (camera, point, x, y);
// nine values per camera (Rodrigues vector, translation, focal, k1, k2);
// three per point. Shared by bundle_adjust and its Ceres peer so both read a
// file, and refuse one, alike.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace vistrel::bench {

struct bal_observation {
  int camera;
  int point;
  double x, y;
};

// Counts, observations, nine values per camera and three per point, in file
// order.
struct bal_problem {
  std::vector<bal_observation> observations;
  std::vector<std::array<double, 9>> cameras;
  std::vector<std::array<double, 3>> points;
};

// What a point's observations must satisfy beyond valid indices. The
// euclidean adjustment holds a point as one segment of frames, so it needs
// each point seen by a run of consecutive cameras (and by one at least).
enum class point_cameras { any, consecutive };

// Throws std::runtime_error naming the line, camera or point at fault.
bal_problem read_bal(const std::string& path, point_cameras cameras);

// The file at `path`, or nothing once a diagnostic is on stderr: a parse
// error prefixed with the path, or the refusal of the first camera with lens
// distortion (only k1 = k2 = 0 is modelled). The caller exits 2 on nothing.
std::optional<bal_problem> load_bal(const char* path, point_cameras cameras);

}  // namespace vistrel::bench
