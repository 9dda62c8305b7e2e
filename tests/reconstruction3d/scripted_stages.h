// Scripted stages of the general and automatic drivers: every estimation
// is replaced by a fake that reads its answer from the current Script and
// records what it was asked, so the drivers' own decisions can be tested
// without solving anything.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "solvix/reconstruction/general/reconstruction3d_stages.h"

namespace vistrel::testing {

struct Script {
  // Pair scores by frames; a pair not listed scores `unlisted`.
  std::map<std::pair<std::uint64_t, std::uint64_t>, solvix::pair_score> scores;
  solvix::pair_score unlisted{0, -2.0, -2.0, -2.0, -2.0};
  std::vector<std::tuple<std::uint64_t, std::uint64_t, bool>> evaluations;  // frames, rotation test

  // Two-view start: its result; on success cameras at these frames (the
  // requested ones when unset), `points` points on tracks 0, 1, ...
  int twoview_result = 100;
  std::pair<std::uint64_t, std::uint64_t> twoview_frames{0, 0};
  std::vector<std::pair<std::uint64_t, std::uint64_t>> twoview_calls;
  std::size_t points = 0;

  // Keyframe insertions: frames tried in order; these fail with -4.
  std::vector<std::uint64_t> insertions;
  std::set<std::uint64_t> failing;
  bool every_insertion_fails = false;
  int between_calls = 0;

  int second_adjustment_result = 0;  // what the adjustment after a reclaim returns
  std::uint64_t reclaimed = 0;       // what every reclaim returns

  // Self-calibrations: results and the focal factor a success applies.
  int nonlinear_result = -1;
  double nonlinear_ratio = 1.0;
  int adq_result = -1;
  double adq_ratio = 1.0;
  int nonlinear_calls = 0, adq_calls = 0;
  // Statistics while the reconstruction is projective, and once it is metric.
  solvix::reprojection_statistics projective_statistics{1000, 0.5, 2.0};
  solvix::reprojection_statistics metric_statistics{1000, 0.5, 2.0};

  int cheirality_calls = 0, nonkeyframe_calls = 0;
  int rotation_calls = 0, planar_calls = 0, keyframe_solve_calls = 0;
  std::uint64_t frequency_seen = 0;
  solvix::initial_pair_map map_seen;
};

// The Script the fakes read; set while a test runs.
inline Script*& current_script() {
  static Script* script = nullptr;
  return script;
}

// Sets the current script for its lifetime.
struct ScriptScope {
  explicit ScriptScope(Script& s) { current_script() = &s; }
  ~ScriptScope() { current_script() = nullptr; }
};

solvix::detail::reconstruction3d_stages scripted_stages();

}  // namespace vistrel::testing
