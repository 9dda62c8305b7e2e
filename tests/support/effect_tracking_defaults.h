#pragma once
// The selector and tracker records the effect sends for a layer of a given
// size when its tuning parameters are at their defaults: 500 features, the
// automatic spacing sqrt(area / 2500) rounded (at least 4), the automatic
// radius 7 + 8 (h - 480) / 600 for h clamped to 480..1080, a border of 12,
// threshold 0.01, and the tracker's own defaults but for the radii, a
// minimum correlation of 0.7 and tracks shorter than 5 frames killed.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "qel/analysis/records/JobRecords.h"

namespace vistrel::support {

inline std::uint64_t effect_automatic_radius(int height) {
  const double h = std::clamp(double(height), 480.0, 1080.0);
  return static_cast<std::uint64_t>(7 + 8 * (h - 480) / 600);
}

inline solvix::tracking::lk_selector_parameters_t effect_selector_defaults(int width, int height) {
  solvix::tracking::lk_selector_parameters_t s{};
  s.max_count = 500;
  const double spacing = std::sqrt(double(width) * height / (500 * 5.0));
  s.spacing = std::max<std::uint64_t>(4, static_cast<std::uint64_t>(spacing + 0.5));
  s.half_winx = s.half_winy = effect_automatic_radius(height);
  s.border = 12;
  s.threshold = 0.01f;
  s.min_eig = 1.0f;
  s.max_eig = 6000.0f;
  s.presmoothing = true;
  s.presmooth_factor = 0.1f;
  s.eig_ratio_threshold = 15.0f;
  return s;
}

inline qel::analysis::TrackerParameters effect_tracker_defaults(int height) {
  qel::analysis::TrackerParameters t;
  t.half_win_x = t.half_win_y = effect_automatic_radius(height);
  t.tolerance_min_correlation = 0.7;
  t.kill_tracks_shorter_than = 5;
  return t;
}

}  // namespace vistrel::support
