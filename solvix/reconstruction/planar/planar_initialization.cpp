/*
 * Builds up the homography reconstruction: one function starts it from a frame pair, the other
 * extends it by a frame chained onto the last camera before it. Both gather pixel correspondences,
 * estimate a homography between normalised images and sort tracks into plane points or the
 * removed-point log. The start has to run first, because an insertion looks up an earlier camera.
 * Failing returns come before the first write to rec. points2d and points2d_tracks run in
 * parallel, in ascending track order.
 */
#include "solvix/reconstruction/planar/planar_initialization.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

#include "solvix/math/matrix3.h"
#include "solvix/optim/homography_point_problem.h"
#include "solvix/reconstruction/pair_correspondences.h"
#include "solvix/reconstruction/planar/homography_bundle_adjustment.h"
#include "solvix/reconstruction/twoview_planar.h"
#include "solvix/twoview/cofactor_inverse.h"
#include "solvix/twoview/denormalize_3x3.h"

namespace solvix {

namespace {

// H takes normalised points of the first frame to normalised points of the second, although the
// correspondences go in as pixels. A negative result means failure and is handed on by both
// callers.
int estimate(double* H, const pair_correspondences& c, const camera_intrinsics& ka,
             const camera_intrinsics& kb, double threshold, double confidence,
             std::uint64_t max_trials, std::uint64_t max_iterations, std::uint32_t log_level,
             std::mt19937& rng, const boost::function<void()>& progress) {
  return twoview_computation_planar(H, c.size(), c.points_a.data(), c.points_b.data(), ka.focal,
                                    ka.cx, ka.cy, ka.aspect, kb.focal, kb.cx, kb.cy, kb.aspect,
                                    threshold, confidence, max_trials, max_iterations, log_level,
                                    rng, progress);
}

// (x, y) normalised by k.
std::pair<double, double> normalised(const camera_intrinsics& k, double x, double y) {
  // The vertical focal length is focal * aspect. With focal 1000 and cx 960, x = 1460 becomes 0.5.
  return {(x - k.cx) / k.focal, (y - k.cy) / (k.focal * k.aspect)};
}

}  // namespace

int twoview_initialization_planar(nview_reconstruction& rec, std::uint64_t a, std::uint64_t b,
                                  const camera_intrinsics& intrinsics_a,
                                  const camera_intrinsics& intrinsics_b,
                                  const track_segment* segments, const track_segment* segments_end,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  double threshold, double confidence, std::uint64_t max_trials,
                                  std::uint64_t max_iterations, std::uint32_t log_level,
                                  std::mt19937& rng, const boost::function<void()>& progress) {
  // The intrinsics must follow their frames through the swap: for a = 20, b = 10, i is 10 and ki
  // is intrinsics_b.
  const std::uint64_t i = std::min(a, b), j = std::max(a, b);
  const camera_intrinsics& ki = i == a ? intrinsics_a : intrinsics_b;
  const camera_intrinsics& kj = i == a ? intrinsics_b : intrinsics_a;
  const pair_correspondences c =
      gather_pair_correspondences(i, j, segments, segments_end, grid, grid_columns);
  double H[9];
  const int found = estimate(H, c, ki, kj, threshold, confidence, max_trials, max_iterations,
                             log_level, rng, progress);
  if (found < 0) return found;
  if (!normalise_homography(H)) return -1;

  // Both checks that can fail are behind, so rec may change from here. Points and logs are
  // replaced, but cameras of frames other than i and j stay in the map.
  rec.mode = mode_planar;
  rec.ref0_index = i;
  rec.ref1_index = ~std::uint64_t{0};
  const double identity[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
  // In this mode the rotation part of a camera holds its homography, which keyframe insertion
  // reads back, and the translation stays zero.
  double block[12] = {};
  std::copy(H, H + 9, block);
  rec.cameras[i] = nview_camera(0, ki, identity);
  rec.cameras[j] = nview_camera(0, kj, block);

  const std::size_t n = c.size();
  rec.points2d.clear();
  rec.points2d_tracks.clear();
  rec.removed2d_tracks.clear();
  rec.removed2d_reasons.clear();
  rec.points2d.reserve(n);
  rec.points2d_tracks.reserve(n);
  double P[9];
  // P is the same homography between pixel positions, so the correction's residuals and the
  // threshold are both in pixels.
  denormalize_3x3(H, ki.focal, ki.focal * ki.aspect, ki.cx, ki.cy, kj.focal, kj.focal * kj.aspect,
                  kj.cx, kj.cy, P);
  const std::int32_t quiet = 3;
  optim::homography_point_problem correction(quiet, progress);
  // The correction weighs the observations of both frames, so the squared limit allows threshold^2
  // for each: a threshold of 2 gives 8.
  const double limit = 2.0 * threshold * threshold;
  for (std::size_t k = 0; k < n; ++k) {
    const auto [xi, yi] = c.points_a[k];
    const auto [xj, yj] = c.points_b[k];
    optim::homography_point_correction(correction, xi, yi, xi, yi, xj, yj, 1.0, 1.0, 1.0, 1.0, P, 3);
    double e = 0.0;
    for (const double r : correction.f) e += r * r;
    // A NaN error fails the comparison and sends the track to the log.
    if (!correction.error_flag && e <= limit) {
      // The corrected position in frame i is kept, not the measured one. Camera i is the identity,
      // so its normalised image position already is the plane point.
      rec.points2d.push_back(normalised(ki, correction.uv[0], correction.uv[1]));
      rec.points2d_tracks.push_back(c.tracks[k]);
    } else {
      rec.removed2d_tracks.push_back(c.tracks[k]);
      rec.removed2d_reasons.push_back(removed_by_two_view_initialisation);
    }
  }
  return static_cast<int>(rec.points2d.size());
}

int keyframe_insertion_planar(nview_reconstruction& rec, std::uint64_t k,
                              const track_segment* segments, const track_segment* segments_end,
                              const observation_cell* grid, std::uint64_t grid_columns,
                              const camera_intrinsics& kk, double threshold,
                              std::uint64_t max_trials, double confidence,
                              std::uint64_t max_iterations, std::uint32_t log_level,
                              std::mt19937& rng, const boost::function<void()>& progress) {
  // Needs a camera before frame k, as the lookup is dereferenced straight away.
  const std::uint64_t nb = rec.bracketing_camera_frames(k).first;
  const nview_camera& camera_nb = rec.find_camera(nb)->second;
  const camera_intrinsics knb = camera_nb.intrinsics();
  const pair_correspondences c =
      gather_pair_correspondences(nb, k, segments, segments_end, grid, grid_columns);
  double H[9];
  const int found = estimate(H, c, knb, kk, threshold, confidence, max_trials, max_iterations,
                             log_level, rng, progress);
  if (found < 0) return found;

  const double* Hnb = camera_nb.rotation.data();
  // Written as a negated comparison so that a NaN determinant fails too.
  if (!(std::fabs(determinant3(Hnb)) >= 1e-10)) return -1;
  double chained[12] = {};
  // Plane to nb, then nb to k: the new camera maps from the plane like the others, not from its
  // neighbour's image.
  mat3_mul(H, Hnb, chained, 0.0);
  if (!normalise_homography(chained)) return -1;
  double Hnb_inverse[9];
  invert3_by_cofactors(Hnb, Hnb_inverse);

  // The pair's tracks the reconstruction holds neither as points nor in its log.
  std::vector<std::uint64_t> unknown, fresh;
  // set_difference needs ascending inputs, and its output is ascending again. Pair tracks {3, 5,
  // 8, 9} with points {5} and log {9} leave {3, 8} as fresh.
  std::set_difference(c.tracks.begin(), c.tracks.end(), rec.points2d_tracks.begin(),
                      rec.points2d_tracks.end(), std::back_inserter(unknown));
  std::set_difference(unknown.begin(), unknown.end(), rec.removed2d_tracks.begin(),
                      rec.removed2d_tracks.end(), std::back_inserter(fresh));

  // A copy of the present points, because the merge at the end writes into the very arrays they
  // come from.
  std::vector<point2_record> records(rec.points2d.size());
  for (std::size_t p = 0; p < records.size(); ++p)
    records[p] = {rec.points2d_tracks[p], rec.points2d[p].first, rec.points2d[p].second};
  std::vector<point2_record> added;
  std::vector<removal_record> rejected;
  added.reserve(fresh.size());
  const double t2 = threshold * threshold;
  for (const std::uint64_t t : fresh) {
    const track_segment& s = segments[t];
    const observation_cell& seen = grid[nb * grid_columns + static_cast<std::size_t>(s.column)];
    const observation_cell& now = grid[k * grid_columns + static_cast<std::size_t>(s.column)];
    const auto [xn, yn] = normalised(knb, seen.x, seen.y);
    // The transfer uses H, not the chained homography, since the start is the observation in nb. A
    // zero w gives a non-finite error, which fails the test below and logs the track.
    const double w = H[6] * xn + H[7] * yn + H[8];
    const double u = (H[0] * xn + H[1] * yn + H[2]) / w * kk.focal + kk.cx;
    const double v = (H[3] * xn + H[4] * yn + H[5]) / w * kk.focal * kk.aspect + kk.cy;
    const double du = u - now.x, dv = v - now.y;
    if (du * du + dv * dv < t2) {
      const double ray[3] = {xn, yn, 1.0};
      double X[3];
      for (int r = 0; r < 3; ++r)
        X[r] = Hnb_inverse[3 * r] * ray[0] + Hnb_inverse[3 * r + 1] * ray[1] + Hnb_inverse[3 * r + 2];
      // Going back through nb's homography gives the plane point up to scale. Dividing by the
      // third component brings it to the form (X, Y, 1) and cancels the scale of Hnb.
      added.push_back({t, X[0] / X[2], X[1] / X[2]});
    } else {
      rejected.push_back({t, removed_at_keyframe_insertion});
    }
  }

  rec.cameras[k] = nview_camera(0, kk, chained);
  rec.add_removed_2d_points(rejected.data(), rejected.data() + rejected.size());
  const std::size_t total = records.size() + added.size();
  // fresh holds no track that is already a point, so the merge has no duplicates and the size is
  // the plain sum: 100 old and 20 added give 120.
  rec.points2d_tracks.resize(total);
  rec.points2d.resize(total);
  merge_keyed_pairs(records.data(), records.data() + records.size(), added.data(),
                    added.data() + added.size(), rec.points2d_tracks.data(), rec.points2d.data());
  return static_cast<int>(added.size());
}

}  // namespace solvix
