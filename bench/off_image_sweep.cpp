// Moves one observed cell of the tripod shot tool's pan at a time to a point
// off the image, beyond a quarter of the image's size past its edges, and
// solves the shot's rotation each time as solve_shot does; prints each case
// whose rotation error exceeds 1.5 x the clean shot's, then the figures.
//   off_image_sweep [--cases 300] [--seed 1]
// The distance past that margin is log-uniform from 1 px to 1e6 px, the
// direction from the image centre uniform.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <numbers>
#include <vector>

#include "bench/process_report.h"
#include "solvix/reconstruction/nview_matchmove_reconstruction.h"
#include "tests/support/command_line.h"
#include "tests/support/random.h"
#include "tests/support/scene.h"
#include "tests/support/similarity.h"
#include "tests/support/solve_setup.h"
#include "tests/support/truth_reconstruction.h"

namespace {

namespace support = vistrel::support;

constexpr const char* kUsage =
    "usage: off_image_sweep [--cases N] [--seed S]\n"
    "  Solves the tripod shot tool's pan with one cell at a time moved far off the image\n"
    "  and scores the rotations against the truth (300 cases, seed 1 by default).\n"
    "  Exits 1 when a case solves worse than 1.5 x the clean shot's rotation error.\n";

// A solved count of zero marks a failed solve. Its rotation error is then 0.0, which looks
// perfect, so callers must test `solved` before they use the error.
struct solve_score {
  double rotation_rms_deg = 0.0;
  std::size_t solved = 0;
};

// The tripod solve every case of the sweep runs, the clean shot's included.
support::SolveSetup tripod_setup(const support::Shot& shot, const support::TrackTable& table) {
  // The scene's true focal length is not passed here; the argument after the shot type is 0.
  return support::make_solve_setup(table, shot.scene.width, shot.scene.height, 24.0, support::ShotType::fixed_angle,
                                   0.0, support::SolveMethod::tripod_pan);
}

// Observations come from `table` and the true cameras from `shot`, so a caller can disturb the
// table and still score against unchanged truth. The setup is rebuilt on every call because it is
// derived from the table's cells.
solve_score solve_and_score(const support::Shot& shot, const support::TrackTable& table) {
  support::SolveSetup s = tripod_setup(shot, table);
  solvix::nview_reconstruction r;
  solvix::nview_matchmove_reconstruction(&r, s.first_frame, s.end_frame, s.segments.data(),
                                         s.segments.data() + s.segments.size(), s.grid.data(), s.grid_columns,
                                         s.width, s.height, s.focal, s.cx, s.cy, s.aspect, s.intrinsic_mode,
                                         s.algo_mode, &s.params, [] {});
  // A solve that ended in another mode counts as failed and returns the zero score.
  if (r.mode != solvix::mode_rotation_only) return {};
  std::map<int, support::PinholeCamera> solved;
  for (const auto& [frame, camera] : r.cameras) solved[static_cast<int>(frame)] = support::pinhole_of(camera);
  const support::SimilarityComparison c =
      support::compare_similarity(solved, shot.cameras, support::Alignment::rotation_only);
  return {c.rms_rotation_degrees, c.cameras.size()};
}

// The cells the solve's segments cover.
std::vector<std::size_t> observed_cells(const support::Shot& shot, const support::TrackTable& table) {
  // Drawing cases from these cells makes sure that each one moves an observation the solve was
  // given, not an empty cell of the grid.
  const support::SolveSetup s = tripod_setup(shot, table);
  std::vector<std::size_t> cells;
  // The frame range is half open: a segment with first_frame 10 and end_frame 13 adds frames 10,
  // 11 and 12 of its column.
  for (const solvix::track_segment& segment : s.segments)
    for (std::int32_t f = segment.first_frame; f < segment.end_frame; ++f)
      cells.push_back(shot.index(f, segment.column));
  return cells;
}

}  // namespace

int main(int argc, char** argv) {
  int cases = 300;
  std::uint64_t seed = 1;
  support::CommandLine line(argc, argv, "off_image_sweep", kUsage);
  while (line.next()) {
    if (line.is_help()) return line.help();
    bool ok = true;
    if (line.is("--cases")) ok = line.number(cases);
    else if (line.is("--seed")) ok = line.number(seed);
    else return line.unknown();
    if (!ok) return line.failed();
  }
  // At least one case is needed, since the summary reads the middle and last elements of the
  // sorted errors.
  if (cases < 1 || cases > 100000) return line.fail("--cases must be 1 to 100000");

  const auto start = std::chrono::steady_clock::now();
  // The shot comes from a fixed recipe; --seed changes only which cells are moved and where to.
  const support::Shot shot = support::make_shot(support::tripod_pan_scene());
  support::TrackTable table = shot.track_table();
  // Has to run before any cell is moved, as it sets the bound for every case: a clean error of
  // 0.02 degrees allows 0.03.
  const solve_score clean = solve_and_score(shot, table);
  const double bound = 1.5 * clean.rotation_rms_deg;
  const std::vector<std::size_t> cells = observed_cells(shot, table);

  const double w = shot.scene.width, h = shot.scene.height;
  support::Random rng(seed);
  std::vector<double> errors;
  std::size_t over = 0, fewest = clean.solved;
  for (int c = 0; c < cases; ++c) {
    const std::size_t cell = cells[rng.below(cells.size())];
    const double a = rng.uniform(0.0, 2.0 * std::numbers::pi);
    const double beyond = std::pow(10.0, rng.uniform(0.0, 6.0));
    // From the centre to the margin's edge along the direction, then past it.
    const double to_margin = std::min(0.75 * w / std::max(std::fabs(std::cos(a)), 1e-12),
                                      0.75 * h / std::max(std::fabs(std::sin(a)), 1e-12));
    // The margin's edge is 0.75 of the image's size from the centre: half the image plus the
    // quarter beyond it. For a width of 1920 and a = 0, to_margin is 1440; with beyond = 10, r is
    // 1450 and x is 960 + 1450 = 2410, 10 px past the margin at 2400. The 1e-12 floors avoid a
    // division by zero when the direction is parallel to an axis.
    const double r = to_margin + beyond;
    support::TrackCell& moved = table.cells[cell];
    // A copy by value, taken before `moved` overwrites the table's cell. It is put back at the end
    // of the pass, so cases do not add up.
    const support::TrackCell kept = moved;
    moved.x = static_cast<float>(0.5 * w + r * std::cos(a));
    moved.y = static_cast<float>(0.5 * h + r * std::sin(a));
    const solve_score score = solve_and_score(shot, table);
    // A failed solve enters as 180 degrees, the largest rotation error possible, so it sorts to
    // the end and does not lower the median with its zero.
    errors.push_back(score.solved ? score.rotation_rms_deg : 180.0);
    fewest = std::min(fewest, score.solved);
    // Written as a negated <= so that a NaN error, for which each comparison is false, also counts
    // as over the bound.
    if (!(score.solved && score.rotation_rms_deg <= bound)) {
      ++over;
      // Cells are stored frame by frame: with 450 slots, cell 4507 is frame 10, slot 7. The
      // position is read through `moved`, so this must print before the cell is restored.
      std::printf("frame %zu slot %zu at (%.1f, %.1f): rotation %.4f deg rms, %zu frames solved\n",
                  cell / static_cast<std::size_t>(shot.scene.slots), cell % static_cast<std::size_t>(shot.scene.slots),
                  static_cast<double>(moved.x), static_cast<double>(moved.y), score.rotation_rms_deg, score.solved);
    }
    moved = kept;
  }
  // The median and maximum below rely on this order. For an even count the median is the upper
  // middle value: 300 cases give element 150.
  std::sort(errors.begin(), errors.end());
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("{\"cases\":%d,\"clean_rotation_rms_deg\":%.5f,\"median_rotation_rms_deg\":%.5f,"
              "\"max_rotation_rms_deg\":%.5f,\"cases_over_1.5x_clean\":%zu,\"fewest_frames_solved\":%zu,"
              "\"clean_frames_solved\":%zu,\"seconds\":%.1f,%s}\n",
              cases, clean.rotation_rms_deg, errors[errors.size() / 2], errors.back(), over, fewest, clean.solved,
              seconds, vistrel::bench::blas_json_fields().c_str());
  return over == 0 ? 0 : 1;
}
