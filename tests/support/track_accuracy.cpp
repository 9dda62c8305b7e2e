/*
 * Scores tracks by mapping each start back onto a flat patch and predicting where that point shows
 * later. The corner slots are first grouped into patches; a homography per patch and frame is
 * fitted when first asked for, then kept in a map. measure_tracks walks the track table row by row
 * with one Followed record per slot, so a start has to come in an earlier row than its
 * continuations. The errors gather in one list, from which the summary figures are taken at the
 * end.
 */
#include "tests/support/track_accuracy.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

#include <Eigen/Dense>

namespace vistrel::support {
namespace {

// Patches of a corner table: slot ranges of (n + 1)^2 corners each.
struct PatchSlots {
  std::int32_t first_slot = 0;
  int side = 0;  // corners per side, n + 1
};

// Takes a run of equal fourth values in frame 0 as one patch, so the table needs at least one
// frame. 18 slots, nine with 0 and then nine with 1, give patches at slots 0 and 9 with side 3.
std::vector<PatchSlots> patches_of(const TrackTable& corners) {
  std::vector<PatchSlots> patches;
  std::int32_t slot = 0;
  while (slot < corners.points) {
    const std::int32_t patch = corners.at(0, slot).fourth;
    std::int32_t end = slot;
    while (end < corners.points && corners.at(0, end).fourth == patch) ++end;
    patches.push_back({slot, static_cast<int>(std::lround(std::sqrt(double(end - slot))))});
    slot = end;
  }
  return patches;
}

// The homography of texture coordinates (corner units) to pixels in one
// frame, fitted to the projections of the patch's corners in front of the
// camera, hidden or not; nullopt with fewer than 4.
std::optional<Eigen::Matrix3d> texture_to_pixel(const TrackTable& corners, const PatchSlots& patch, std::int64_t frame) {
  std::vector<Eigen::Vector4d> pairs;  // s, t, x, y
  for (int k = 0; k < patch.side * patch.side; ++k) {
    const TrackCell& c = corners.at(frame, patch.first_slot + k);
    // Corner k sits at column k % side and row k / side, so corner 5 with a side of 3 is s = 2, t
    // = 1. Non-finite projections are left out, as one would spoil the whole fit.
    if (std::isfinite(c.x) && std::isfinite(c.y)) pairs.emplace_back(k % patch.side, k / patch.side, c.x, c.y);
  }
  if (pairs.size() < 4) return std::nullopt;
  // Each pair gives two linear equations, from multiplying out x = (h0 s + h1 t + h2) / (h6 s + h7
  // t + 1) and the same for y. Four pairs make eight equations for the eight unknowns; with more,
  // the solution is a least-squares fit.
  Eigen::MatrixXd A(2 * pairs.size(), 8);
  Eigen::VectorXd b(2 * pairs.size());
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const double s = pairs[i][0], t = pairs[i][1], x = pairs[i][2], y = pairs[i][3];
    A.row(2 * i) << s, t, 1, 0, 0, 0, -x * s, -x * t;
    A.row(2 * i + 1) << 0, 0, 0, s, t, 1, -y * s, -y * t;
    b(2 * i) = x;
    b(2 * i + 1) = y;
  }
  const Eigen::VectorXd h = A.colPivHouseholderQr().solve(b);
  Eigen::Matrix3d H;
  H << h(0), h(1), h(2), h(3), h(4), h(5), h(6), h(7), 1.0;
  return H;
}

double quantile(std::vector<double>& values, double q) {
  if (values.empty()) return 0.0;
  // Picks an element without interpolating: for 10 values q = 0.95 gives index 9, for 4 values q =
  // 0.5 gives index 2. The min keeps q = 1 in range. nth_element reorders the caller's vector.
  const auto k = static_cast<std::size_t>(std::min<double>(values.size() - 1, std::floor(q * values.size())));
  std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(k), values.end());
  return values[k];
}

struct Followed {
  int patch = -1;
  Eigen::Vector2d texture;  // where on the patch, corner units
};

}  // namespace

TrackAccuracy measure_tracks(const TrackTable& corners, const TrackTable& tracks, double jump_px) {
  TrackAccuracy result;
  const std::vector<PatchSlots> patches = corners.frames() > 0 ? patches_of(corners) : std::vector<PatchSlots>{};
  std::map<std::pair<int, std::int64_t>, std::optional<Eigen::Matrix3d>> homographies;
  const auto homography = [&](int patch, std::int64_t frame) -> const std::optional<Eigen::Matrix3d>& {
    const auto key = std::make_pair(patch, frame);
    auto found = homographies.find(key);
    if (found == homographies.end())
      found = homographies.emplace(key, texture_to_pixel(corners, patches[static_cast<std::size_t>(patch)], frame)).first;
    return found->second;
  };
  std::vector<double> errors;
  std::vector<Followed> followed(static_cast<std::size_t>(std::max(tracks.points, 0)));
  for (std::int64_t row = 0; row < tracks.frames(); ++row) {
    const std::int64_t frame = tracks.first_frame + row;
    const bool has_truth = frame >= 0 && frame < corners.frames();
    for (std::int32_t slot = 0; slot < tracks.points; ++slot) {
      const TrackCell& cell = tracks.at(row, slot);
      Followed& f = followed[static_cast<std::size_t>(slot)];
      if (cell.status >= 1) {
        ++result.tracks;
        f.patch = -1;
        // The first patch in slot order that holds the start wins. has_truth stands in the
        // condition so that no frame outside the corner table is looked up.
        for (std::size_t p = 0; has_truth && p < patches.size() && f.patch < 0; ++p) {
          const auto& H = homography(static_cast<int>(p), frame);
          if (!H) continue;
          const Eigen::Vector3d q = H->inverse() * Eigen::Vector3d(cell.x, cell.y, 1.0);
          const Eigen::Vector2d st = q.hnormalized();
          const double side = patches[p].side - 1;
          if (q.z() != 0.0 && st.x() >= 0.0 && st.y() >= 0.0 && st.x() <= side && st.y() <= side) {
            f.patch = static_cast<int>(p);
            f.texture = st;
          }
        }
        result.matched += f.patch >= 0;
      } else if (cell.status != TrackCell::kContinue) {
        // An empty or deleted cell ends the track, so a later continuation without a new start is
        // not counted.
        f.patch = -1;
      }
      if (f.patch < 0) continue;
      ++result.points;
      const std::optional<Eigen::Matrix3d> H = has_truth ? homography(f.patch, frame) : std::nullopt;
      const Eigen::Vector2d truth = H ? Eigen::Vector2d((*H * f.texture.homogeneous()).hnormalized()) : Eigen::Vector2d();
      if (!H) {
        ++result.jumps;
        // Infinity counts as a miss in within_half_px and sorts last in the quantiles, where a
        // skipped cell would flatter the result.
        errors.push_back(INFINITY);
        continue;
      }
      const double error = std::hypot(cell.x - truth.x(), cell.y - truth.y());
      result.jumps += error > jump_px;
      errors.push_back(error);
    }
  }
  result.within_half_px = errors.empty() ? 0.0
                                         : double(std::count_if(errors.begin(), errors.end(), [](double e) { return e <= 0.5; })) /
                                               errors.size();
  result.median_px = quantile(errors, 0.5);
  result.p95_px = quantile(errors, 0.95);
  return result;
}

}  // namespace vistrel::support
