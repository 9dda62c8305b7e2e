// pair_eval [--frames 120] [--tracks 350] [--fps 24] [--intrinsics fixed|shared] [--seed 1]
//
// Makes a general shot, then runs the initial-pair search of the general
// solve over its keyframes: every pair of both passes is looked up,
// evaluated without the rotation test and inserted; the map is copied and
// sorted by the planar median error and the front is the best pair. Prints
// timings per pair and per stage, the allocations of one evaluation at 10
// and at 1000 RANSAC trials (at confidence 1 the RANSAC runs to its limit),
// and last one JSON line.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench/allocation_counter.h"
#include "bench/process_report.h"
#include "solvix/reconstruction/initial_pair_evaluation.h"
#include "solvix/reconstruction/pair_correspondences.h"
#include "tests/support/command_line.h"
#include "tests/support/scene.h"
#include "tests/support/solve_setup.h"

namespace {

using namespace solvix;
namespace support = vistrel::support;
using clock_type = std::chrono::steady_clock;

struct options {
  int frames = 120;
  int tracks = 350;
  double fps = 24.0;
  bool shared = true;
  std::uint64_t seed = 1;
};

constexpr const char* kUsage =
    "usage: pair_eval [--frames 120] [--tracks 350] [--fps 24] [--intrinsics fixed|shared] [--seed 1]\n"
    "  Times the general solve's initial-pair search over a synthetic shot.\n";

// Seconds spent in each stage, through the seam.
double stage_seconds[4] = {};
// Indexed like stage_seconds: 0 calibrated, 1 projective, 2 planar, 3 rotation. Unlike the
// seconds, these are cleared before each measured evaluation.
std::uint64_t stage_allocations[4] = {};

// Only the specialisation below is defined; it splits the type of the function pointer into result
// and arguments, so one wrapper fits stages with different signatures.
template <int Slot, auto Stage>
struct timed;
template <int Slot, class R, class... A, R (*Stage)(A...)>
struct timed<Slot, Stage> {
  // Has the same parameter and result types as Stage, so its address can stand in for the stage
  // itself. A plain function pointer carries no state, hence the totals in globals picked by Slot.
  // Arguments are handed on as lvalues, so one that Stage takes by value is copied again within
  // the timed span.
  static R run(A... a) {
    const auto t0 = clock_type::now();
    const std::uint64_t a0 = vistrel::bench::allocation_count();
    // The result is held until both counters have been read, which requires a stage that returns a
    // value.
    const R r = Stage(a...);
    stage_seconds[Slot] += std::chrono::duration<double>(clock_type::now() - t0).count();
    stage_allocations[Slot] += vistrel::bench::allocation_count() - a0;
    return r;
  }
};

// The slot numbers must agree with the labels and sums printed in main, which read the arrays by
// literal index.
const detail::pair_eval_stages stages{
    timed<0, twoview_reconstruction_calibrated>::run,
    timed<1, twoview_reconstruction_projective>::run,
    timed<2, twoview_computation_planar>::run,
    timed<3, twoview_computation_rotation>::run};

}  // namespace

int main(int argc, char** argv) {
  options o;
  support::CommandLine line(argc, argv, "pair_eval", kUsage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    bool ok = true;
    if (line.is("--frames")) ok = line.number(o.frames);
    else if (line.is("--tracks")) ok = line.number(o.tracks);
    else if (line.is("--fps")) ok = line.number(o.fps);
    else if (line.is("--seed")) ok = line.number(o.seed);
    else if (line.is("--intrinsics")) {
      std::string kind;
      ok = line.text(kind);
      // The value is checked only if one was read; a missing value falls through to line.failed()
      // below.
      if (ok && kind != "fixed" && kind != "shared") return line.fail("--intrinsics must be fixed or shared");
      o.shared = kind == "shared";
    } else {
      return line.unknown();
    }
    if (!ok) return line.failed();
  }
  // With 24 frames the keyframes are 0, 12 and 23, the three needed for one pair two keyframes
  // apart. The later code relies on this: it reads keyframes[2] and takes the front of the
  // candidate list without a test.
  if (o.frames < 24 || o.frames > 100000) return line.fail("--frames must be 24 to 100000");
  if (o.tracks <= 0 || o.tracks > 100000) return line.fail("--tracks must be 1 to 100000");
  // The negated form also rejects NaN, which would pass a test for fps <= 0.
  if (!(o.fps > 0.0)) return line.fail("--fps must be a positive frame rate");
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::general;
  scene.frames = o.frames;
  scene.width = 1920;
  scene.height = 1080;
  scene.focal = 1600.0;
  scene.points = 10 * o.tracks;
  // One spare slot for every seven live tracks: 350 tracks get 400 slots.
  scene.slots = o.tracks + o.tracks / 7;
  scene.live_tracks = o.tracks;
  scene.min_track_length = 20;
  scene.max_track_length = 120;
  scene.noise_sigma = 0.3;
  scene.drift_fraction = 0.05;  // tracks that wander off their point
  scene.seed = o.seed;
  const support::Shot shot = support::make_shot(scene);
  // "shared" selects the fixed_angle shot type and "fixed" selects specify_angle, so the option's
  // word and the enumerator's do not match. The scene's true focal length is passed in both cases.
  const support::SolveSetup u = support::make_solve_setup(
      shot.track_table(), scene.width, scene.height, o.fps,
      o.shared ? support::ShotType::fixed_angle : support::ShotType::specify_angle, scene.focal,
      support::SolveMethod::typical);
  const auto& p = u.params;
  const camera_intrinsics view{u.focal, u.cx, u.cy, u.aspect};

  // Keyframes every 12 frames and the last frame.
  std::vector<std::uint64_t> keyframes;
  const std::uint64_t last = static_cast<std::uint64_t>(o.frames) - 1;
  // The bound is strict so that the last frame, added after the loop, is not entered twice when it
  // is a multiple of 12. 120 frames give 0, 12, ... 108 and then 119, eleven keyframes.
  for (std::uint64_t f = 0; f < last; f += 12) keyframes.push_back(f);
  keyframes.push_back(last);
  const std::uint64_t n = keyframes.size();
  std::vector<keyframe_pair> pairs;
  // First pass: each keyframe with the one two places on, nine pairs for eleven keyframes. Pairs
  // hold positions in `keyframes`, not frame numbers. Writing i + 2 < n avoids the unsigned wrap
  // that n - 2 would risk.
  for (std::uint64_t i = 0; i + 2 < n; ++i) pairs.push_back({i, i + 2});
  // Second pass: all pairs among the first m keyframes. Their number grows with the square of m,
  // so longer shots use a smaller leading part: for 60 keyframes, m = 60 gives 1,770 pairs, m = 30
  // gives 435 and m = 20 gives 190.
  const std::uint64_t m = n < p.initial_pair_full_threshold   ? n
                          : n < p.initial_pair_half_threshold ? n / 2
                                                              : n / 3;
  for (std::uint64_t i = 0; i < m; ++i)
    for (std::uint64_t j = i + 1; j < m; ++j) pairs.push_back({i, j});

  // Takes frame numbers, so callers go through `keyframes` first. What is not a parameter here is
  // the same for each call, which lets the allocation runs below differ from the search only in
  // pair, confidence, trial limit and generator.
  auto evaluate = [&](std::uint64_t a, std::uint64_t b, double confidence,
                      std::uint64_t trials, std::mt19937& rng) {
    return detail::evaluate_initial_pair_with(
        stages, a, b, u.intrinsic_mode, view, view, u.segments.data(),
        u.segments.data() + u.segments.size(), u.grid.data(), u.grid_columns, false,
        p.twoview_ransac_threshold, confidence, trials, p.twoview_outlier_threshold,
        p.twoview_sba_max_iterations, p.twoview_sba_loop_max_iterations, p.trial_log_status,
        p.initial_trial_min_points, rng, [] {});
  };

  // One generator serves the whole search and is not reseeded between pairs. The allocation
  // measurements further down seed their own.
  std::mt19937 rng(5489);
  initial_pair_map map;
  std::vector<double> pair_seconds;
  const auto start = clock_type::now();
  for (const keyframe_pair& kp : pairs) {
    // Both passes can yield the same pair: (0, 2) is in the first and, once m exceeds 2, in the
    // second as well. Skipping it here keeps one timing per distinct pair.
    if (map.find(kp) != map.end()) continue;
    const auto t0 = clock_type::now();
    const pair_score s = evaluate(keyframes[kp.first], keyframes[kp.second], p.ransac_confidence,
                                  p.ransac_max_trials, rng);
    pair_seconds.push_back(std::chrono::duration<double>(clock_type::now() - t0).count());
    map.insert({kp, s});
  }
  // The map is ordered by pair, so ranking by score needs a copy that can be sorted.
  std::vector<initial_pair_candidate> candidates;
  for (const auto& [k, s] : map) candidates.push_back({k, s});
  sort_initial_pair_candidates(candidates.data(), candidates.data() + candidates.size(),
                               pair_ranking::planar_median_error);
  // Taken before any printing; it covers the lookups, the evaluations, the copy and the sort.
  const double seconds = std::chrono::duration<double>(clock_type::now() - start).count();

  std::vector<double> sorted = pair_seconds;
  std::sort(sorted.begin(), sorted.end());
  std::printf("planar stage: twoview_computation_planar (four-point RANSAC and a two-view homography adjustment)\n");
  std::printf("intrinsics: %s, intrinsic_mode %u\n", o.shared ? "shared" : "fixed",
              u.intrinsic_mode);
  std::printf("per pair: median %.2f ms, largest %.2f ms\n",
              1e3 * sorted[sorted.size() / 2], 1e3 * sorted.back());
  // Printed before the extra evaluations below, which go through the same wrappers and would add
  // to these totals.
  std::printf("stages: calibrated %.3f s, projective %.3f s, planar %.3f s, rotation %.3f s\n",
              stage_seconds[0], stage_seconds[1], stage_seconds[2], stage_seconds[3]);
  for (const initial_pair_candidate& c : candidates)
    std::printf("(%llu, %llu): %llu, %.3f %.3f\n",
                static_cast<unsigned long long>(keyframes[c.pair.first]),
                static_cast<unsigned long long>(keyframes[c.pair.second]),
                static_cast<unsigned long long>(c.score.inlier_count), c.score.planar_error,
                c.score.planar_median_error);
  // One evaluation first, so a one-time allocation made on first use (a lazily
  // built table) is not counted against the 10-trial run.
  {
    std::mt19937 g(5489);
    // Same pair, seed, confidence and limit as the 10-trial run that follows.
    evaluate(keyframes[0], keyframes[2], 1.0, 10, g);
  }
  for (const std::uint64_t trials : {std::uint64_t{10}, std::uint64_t{1000}}) {
    // Reseeded for each limit, so both runs start from the same state and only the number of
    // trials differs.
    std::mt19937 g(5489);
    // Clears the counts of earlier evaluations so that the stage figures describe this one alone.
    // The loop variable has to be a reference to change the array.
    for (std::uint64_t& a : stage_allocations) a = 0;
    const std::uint64_t before = vistrel::bench::allocation_count();
    const pair_score score = evaluate(keyframes[0], keyframes[2], 1.0, trials, g);
    // Measured around the whole evaluation, so it can exceed the sum of the stage figures printed
    // beside it.
    const std::uint64_t total = vistrel::bench::allocation_count() - before;
    std::printf("allocations of one evaluation at confidence 1, %llu trials: %llu "
                "(reconstruction %llu, planar %llu; planar_error %.3f)\n",
                static_cast<unsigned long long>(trials), static_cast<unsigned long long>(total),
                static_cast<unsigned long long>(stage_allocations[0] + stage_allocations[1]),
                static_cast<unsigned long long>(stage_allocations[2]), score.planar_error);
  }
  // The planar stage alone on the first pair's correspondences, run to its
  // trial limit (confidence 1), then at the solve's confidence so its
  // adjustment runs too.
  {
    // Gathered once, outside the counted span, so the counts below belong to the planar stage
    // only.
    const pair_correspondences c = gather_pair_correspondences(
        keyframes[0], keyframes[2], u.segments.data(), u.segments.data() + u.segments.size(),
        u.grid.data(), u.grid_columns);
    for (const double confidence : {1.0, p.ransac_confidence}) {
      std::uint64_t counts[2] = {};
      int results[2] = {};
      // k = 0 runs 10 trials and k = 1 runs 1,000, the order in which the line below prints them.
      // Each run gets a new generator with the same seed.
      for (int k = 0; k < 2; ++k) {
        std::mt19937 g(5489);
        // Receives the stage's nine values; only the return code is kept for the report.
        double h[9];
        const std::uint64_t before = vistrel::bench::allocation_count();
        results[k] = twoview_computation_planar(
            h, c.size(), c.points_a.data(), c.points_b.data(), view.focal, view.cx, view.cy,
            view.aspect, view.focal, view.cx, view.cy, view.aspect, p.twoview_ransac_threshold,
            confidence, k == 0 ? 10 : 1000, p.twoview_sba_max_iterations, 3, g, [] {});
        counts[k] = vistrel::bench::allocation_count() - before;
      }
      std::printf("allocations of the planar stage at confidence %g: %llu at 10 trials (result %d), "
                  "%llu at 1000 (result %d)\n",
                  confidence, static_cast<unsigned long long>(counts[0]), results[0],
                  static_cast<unsigned long long>(counts[1]), results[1]);
    }
  }
  // The candidates are sorted best first, and the lower limit on --frames guarantees that there is
  // at least one.
  const keyframe_pair best = candidates.front().pair;
  // Counts the map's entries, the distinct pairs evaluated, and not `pairs`, which can hold
  // repeats. The best pair is given as frame numbers.
  std::printf("{\"pairs\":%zu,\"seconds\":%.6f,\"best_pair\":[%llu,%llu],%s}\n", map.size(),
              seconds, static_cast<unsigned long long>(keyframes[best.first]),
              static_cast<unsigned long long>(keyframes[best.second]),
              vistrel::bench::blas_json_fields().c_str());
  return 0;
}
