#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "teskcore/serialization/Variant.h"

namespace zentari::server {

// The selector and tracker parameters of a job as the feature tracker uses
// them, read from a checked "CreateJob" array.
struct TrackerSettings {
  // Selector.
  std::uint64_t max_count = 500;   // slots of the track table; live tracks at most
  std::uint64_t spacing = 10;      // pixels between a new feature and any other
  std::uint64_t half_winx = 7;     // corner-measure window radius, pixels
  std::uint64_t half_winy = 7;
  std::uint64_t border = 12;       // no feature is selected this near the image edge, pixels
  double threshold = 0.01;         // a corner's measure over the strongest one's, at least
  // Tracker.
  std::uint64_t max_iterations = 25;
  double tolerance_translation = 0.1;  // pixels: a step this small ends the iterations
  double tolerance_affine = 0.05;      // the same for the affine model's linear part
  std::uint64_t pyramidal_levels = 5;  // 1: no pyramid
  std::uint64_t half_win_x = 7;        // tracking window radius, pixels
  std::uint64_t half_win_y = 7;
  bool affine_verification = true;
  double tolerance_min_correlation = 0.7;
  std::int64_t kill_tracks_shorter_than = 0;  // frames; 0 or less keeps every track

  // Members accepted but not honoured, for the log.
  std::vector<std::string> ignored;

  // Empty when the tracker can run with these values, else the first
  // member it cannot run with (a radius or count so large the job would only
  // run out of memory or time, a tolerance that is not a number).
  std::string Check() const;
};

TrackerSettings ReadTrackerSettings(const teskcore::serialization::Variant& params);

}  // namespace zentari::server
