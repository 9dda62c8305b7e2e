/*
 * Fills a table of reconstruction stages with functions that estimate nothing, so that a driver
 * run through it follows a path laid down by the test. Most of them look up the current Script at
 * the moment of the call, note the call there and return the result it prescribes. The two-view
 * start, the insertions and the self-calibrations also edit the reconstruction just enough for the
 * driver to go on: mode, reference frames, cameras and points. The mode ties the stages together,
 * since a successful self-calibration switches it and with it the statistics reported afterwards.
 * A ScriptScope must be alive during the whole run.
 */
#include "tests/reconstruction3d/scripted_stages.h"

namespace vistrel::testing {

namespace {

using solvix::nview_reconstruction;
using solvix::observation_cell;
using solvix::reconstruction_parameters;
using solvix::track_segment;
using progress_type = boost::function<void()>;

// The pointer is null outside a ScriptScope, so a fake that reads the script must not run there.
// The reference leads to the test's own Script, where the records remain after the run.
Script& script() { return *current_script(); }

solvix::pair_score evaluate(std::uint64_t a, std::uint64_t b, std::uint32_t,
                            const solvix::camera_intrinsics&, const solvix::camera_intrinsics&,
                            const track_segment*, const track_segment*, const observation_cell*,
                            std::uint64_t, bool rotation, double, double, std::uint64_t, double,
                            std::uint64_t, std::uint64_t, std::uint32_t, std::uint64_t,
                            std::mt19937&, const progress_type&) {
  Script& s = script();
  s.evaluations.emplace_back(a, b, rotation);
  // The key is ordered: a score listed for {0, 5} is not found for (5, 0), which gets `unlisted`.
  // The rotation flag is recorded but does not change the score.
  const auto it = s.scores.find({a, b});
  return it == s.scores.end() ? s.unlisted : it->second;
}

// Identity block and vector (shift, 0, 0), so scripted cameras differ in their first vector entry
// and their intrinsics only.
solvix::nview_camera camera(double focal, double cx, double cy, double aspect, double shift) {
  double block[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, shift, 0, 0};
  return solvix::nview_camera(0, {focal, cx, cy, aspect}, block);
}

int twoview(nview_reconstruction& r, std::uint64_t a, std::uint64_t b, std::uint32_t projective,
            double focal, double cx, double cy, double aspect, double, double, double, double,
            const track_segment*, const track_segment*, const observation_cell*, std::uint64_t,
            double, double, std::uint64_t, double, std::uint64_t, std::uint64_t, std::uint32_t,
            std::mt19937&, const progress_type&) {
  Script& s = script();
  s.twoview_calls.emplace_back(a, b);
  // A negative result leaves the reconstruction untouched; the call has already been logged with
  // the frames requested.
  if (s.twoview_result < 0) return s.twoview_result;
  // The second frame alone tells whether an override is set, so {3, 0} would count as unset and
  // keep the requested frames.
  if (s.twoview_frames.second != 0) std::tie(a, b) = s.twoview_frames;
  r.mode = projective ? solvix::mode_projective : solvix::mode_euclidean;
  r.ref0_index = a;
  r.ref1_index = b;
  r.cameras[a] = camera(focal, cx, cy, aspect, 0.0);
  r.cameras[b] = camera(focal, cx, cy, aspect, -1.0);
  // Points and their tracks are appended in step to keep both lists parallel. Nothing is cleared:
  // a second success on the same reconstruction would add tracks 0, 1, ... again.
  for (std::size_t i = 0; i < s.points; ++i) {
    r.points3d.push_back({0.0, 0.0, 5.0});
    r.points3d_tracks.push_back(i);
  }
  return s.twoview_result;
}

int between(std::uint64_t, const double*, const double*, double, double, double, double,
            double* block, double* vector, double, std::uint64_t, double, std::uint64_t,
            std::uint32_t, std::mt19937&, const progress_type&) {
  ++script().between_calls;
  const double identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::copy(identity, identity + 9, block);
  // Halfway between the vectors 0 and -1 that the two-view start gives its cameras.
  vector[0] = -0.5;
  vector[1] = vector[2] = 0.0;
  return 1;
}

// Drops the one extra double and shares the calibrated fake, so between_calls counts both kinds
// together.
int between_projective(std::uint64_t n, const double* p, const double* o, double f, double cx,
                       double cy, double a, double* block, double* vector, double t,
                       std::uint64_t trials, double confidence, double, std::uint64_t it,
                       std::uint32_t level, std::mt19937& rng, const progress_type& progress) {
  return between(n, p, o, f, cx, cy, a, block, vector, t, trials, confidence, it, level, rng,
                 progress);
}

int insert(nview_reconstruction& r, std::uint64_t frame, double focal, double cx, double cy,
           double aspect) {
  Script& s = script();
  // Recorded before the failure test, so failed attempts are listed too, and a frame tried twice
  // appears twice.
  s.insertions.push_back(frame);
  if (s.every_insertion_fails || s.failing.contains(frame)) return -4;
  // The vector depends on the frame, for example -0.5 for frame 5, so a camera can be traced to
  // its insertion.
  r.cameras[frame] = camera(focal, cx, cy, aspect, -0.1 * static_cast<double>(frame));
  return 0;
}

int insert_euclidean(nview_reconstruction& r, std::uint64_t frame, const track_segment*,
                     const track_segment*, const observation_cell*, std::uint64_t, double f,
                     double cx, double cy, double a, double, std::uint64_t, double, std::uint64_t,
                     std::uint32_t, std::mt19937&, const progress_type&) {
  return insert(r, frame, f, cx, cy, a);
}

int insert_projective(nview_reconstruction& r, std::uint64_t frame, const track_segment*,
                      const track_segment*, const observation_cell*, std::uint64_t, double f,
                      double cx, double cy, double a, double, std::uint64_t, double, double,
                      std::uint64_t, std::uint32_t, std::mt19937&, const progress_type&) {
  return insert(r, frame, f, cx, cy, a);
}

int adjustment(nview_reconstruction*, const track_segment*, const observation_cell*,
               std::uint64_t, double, double, double, std::uint32_t,
               const reconstruction_parameters*, const progress_type&) {
  return script().second_adjustment_result;
}

std::pair<std::uint64_t, std::uint64_t> remove(nview_reconstruction&, const track_segment*,
                                               const observation_cell*, std::uint64_t, double) {
  return {0, 0};
}

// Reports the same count at each call but adds no points, so the reconstruction does not grow with
// it.
std::uint64_t reclaim(nview_reconstruction&, const track_segment*, const observation_cell*,
                      std::uint64_t, double, std::uint64_t, std::uint32_t, const progress_type&) {
  return script().reclaimed;
}

void statistics(solvix::reprojection_statistics& out, const nview_reconstruction& r,
                const track_segment*, const observation_cell*, std::uint64_t) {
  // Chosen by the mode at the time of the call: a test can let the error rise or fall through the
  // upgrade by setting the two statistics apart.
  out = r.mode == solvix::mode_euclidean ? script().metric_statistics
                                         : script().projective_statistics;
}

// Leaves traces a test can look for: focal lengths scaled by the ratio and points moved by 1, so
// (0, 0, 5) becomes (1, 0, 5). Both accumulate, and a second upgrade of the same reconstruction
// would give (2, 0, 5).
void upgrade(nview_reconstruction& r, double ratio) {
  r.mode = solvix::mode_euclidean;
  for (auto& [frame, c] : r.cameras) c.focal *= ratio;
  for (auto& X : r.points3d) X[0] += 1.0;
}

int nonlinear(nview_reconstruction& r, std::uint64_t, std::uint32_t, const progress_type&) {
  Script& s = script();
  ++s.nonlinear_calls;
  if (s.nonlinear_result == 0) upgrade(r, s.nonlinear_ratio);
  return s.nonlinear_result;
}

// Separate result, ratio and counter from the nonlinear fake, so with different ratios the focal
// length shows which of the two was applied.
int adq(nview_reconstruction& r, std::uint64_t) {
  Script& s = script();
  ++s.adq_calls;
  if (s.adq_result == 0) upgrade(r, s.adq_ratio);
  return s.adq_result;
}

int euclidean_adjustment(nview_reconstruction&, const track_segment*, const observation_cell*,
                         std::size_t, const solvix::camera_intrinsics&, std::uint32_t, double,
                         std::uint64_t, std::uint32_t, const progress_type&) {
  return 0;
}

void cheirality(nview_reconstruction&, const track_segment*) { ++script().cheirality_calls; }

void nonkeyframes(nview_reconstruction&, std::uint64_t, std::uint64_t, const track_segment*,
                  const track_segment*, const observation_cell*, std::uint64_t, double, double,
                  double, double, std::uint32_t, const reconstruction_parameters&,
                  const progress_type&) {
  ++script().nonkeyframe_calls;
}

int rotation(nview_reconstruction&, std::uint64_t, std::uint64_t, const track_segment*,
             const track_segment*, const observation_cell*, std::uint64_t, std::int64_t,
             std::int64_t, double, double, double, double, std::uint32_t,
             reconstruction_parameters& params, std::mt19937&, const progress_type&) {
  ++script().rotation_calls;
  // Taken from the parameters as they stand at this call, including changes the driver made to
  // them before; a later call overwrites it.
  script().frequency_seen = params.keyframe_frequency;
  return 0;
}

int planar(nview_reconstruction&, std::uint64_t, std::uint64_t, const track_segment*,
           const track_segment*, const observation_cell*, std::uint64_t, std::int64_t,
           std::int64_t, double, double, double, double, std::uint32_t,
           reconstruction_parameters&, std::mt19937&, const progress_type&) {
  ++script().planar_calls;
  return 0;
}

int keyframe_solve(const std::vector<std::uint64_t>&, solvix::initial_pair_map& map,
                   nview_reconstruction&, std::uint64_t, std::uint64_t, const track_segment*,
                   const track_segment*, const observation_cell*, std::uint64_t, std::int64_t,
                   std::int64_t, double, double, double, double, std::uint32_t,
                   reconstruction_parameters&, std::mt19937&, const progress_type&) {
  ++script().keyframe_solve_calls;
  script().map_seen = map;
  return 0;
}

}  // namespace

// The table holds no Script. It can be built before a ScriptScope opens and reused under another
// one.
solvix::detail::reconstruction3d_stages scripted_stages() {
  solvix::detail::reconstruction3d_stages s;
  s.evaluate_initial_pair = evaluate;
  s.twoview_initialization = twoview;
  s.keyframe_reconstruction_calibrated = between;
  s.keyframe_reconstruction_projective = between_projective;
  s.keyframe_insertion_euclidean = insert_euclidean;
  s.keyframe_insertion_projective = insert_projective;
  s.nview_bundle_adjustment = adjustment;
  s.remove_outliers_euclidean = remove;
  s.reclaim_3d_outliers = reclaim;
  s.reprojection_error_statistics = statistics;
  s.self_calibration_nonlinear = nonlinear;
  s.self_calibration_adq = adq;
  s.nview_bundle_adjustment_euclidean = euclidean_adjustment;
  s.enforce_cheirality = cheirality;
  s.nonkeyframe_reconstruction = nonkeyframes;
  s.rotation_reconstruction = rotation;
  s.planar_reconstruction = planar;
  s.nview_keyframe_reconstruction = keyframe_solve;
  return s;
}

}  // namespace vistrel::testing
