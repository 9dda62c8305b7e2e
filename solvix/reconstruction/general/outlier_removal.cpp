/*
 * Moves tracks between the point list and the removal log according to how well they reproject.
 * Rejection runs camera by camera over one shared flag array and removes the flagged points at the
 * end. Reclaiming goes the other way: each logged track is triangulated from two views, refined
 * over its whole run of cameras, checked for residuals and conditioning, and merged back. Both
 * directions hold their decisions in side arrays and change the point list and log only after
 * their loops, because those arrays are indexed by position.
 */
#include "solvix/reconstruction/general/outlier_removal.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "solvix/math/block_kernels.h"
#include "solvix/math/log.h"
#include "solvix/math/remove_by_key.h"
#include "solvix/reconstruction/nonkeyframe/point_refinement.h"
#include "solvix/twoview/f_matrix_epipole_solver.h"
#include "solvix/twoview/finite_input.h"
#include "solvix/twoview/fundamental_from_cameras.h"
#include "solvix/twoview/triangulate_solver_optimal.h"

namespace solvix {

std::uint64_t reject_by_reprojection(const std::uint64_t* tracks_first,
                                     const std::uint64_t* tracks_last,
                                     const std::array<double, 3>* points, std::uint32_t* flags,
                                     const track_segment* segments,
                                     const observation_cell* grid_row, std::uint64_t frame,
                                     const camera_intrinsics& k, double s, const double* R,
                                     const double* t, double threshold) {
  // Comparing squares avoids a square root for each observation.
  const double squared_threshold = threshold * threshold;
  const auto f = static_cast<std::int32_t>(frame);
  std::uint64_t flagged = 0;
  for (const std::uint64_t* track = tracks_first; track != tracks_last; ++track) {
    const std::size_t j = static_cast<std::size_t>(track - tracks_first);
    // The flags are shared by successive calls for different cameras, so a point rejected by one
    // camera is neither counted nor logged again by the next.
    if (flags[j] != 0) continue;
    const track_segment& segment = segments[*track];
    if (!segment.observes(f)) continue;
    const std::array<double, 3>& X = points[j];
    // The point in camera coordinates; Zc is the divisor of the projection below.
    const double Xc = R[0] * X[0] + R[1] * X[1] + R[2] * X[2] + t[0];
    const double Yc = R[3] * X[0] + R[4] * X[1] + R[5] * X[2] + t[1];
    const double Zc = R[6] * X[0] + R[7] * X[1] + R[8] * X[2] + t[2];
    const observation_cell& cell = grid_row[segment.column];
    // Observed minus projected, in pixels. With focal 1000, s 1, Xc 0.2, Zc 4 and cx 320 the
    // projection is 370; an observed 372 gives du = 2. If dv is 0, e2 is 4, and a threshold of 2
    // rejects the point since 4 < 4 is false.
    const double du = static_cast<double>(cell.x) - (k.focal * s * Xc / Zc + k.cx);
    const double dv = static_cast<double>(cell.y) - (k.focal * k.aspect * s * Yc / Zc + k.cy);
    const double e2 = du * du + dv * dv;
    // A point exactly at the threshold goes; so does one without a finite error.
    if (e2 < squared_threshold) continue;
    flags[j] = 1;
    ++flagged;
    log_printf("Rejected by reprojector error: (%d, %d), (%f, %f)\n", static_cast<int>(frame),
               static_cast<int>(*track), du, dv);
  }
  return flagged;
}

std::pair<std::uint64_t, std::uint64_t> remove_outliers_euclidean(
    nview_reconstruction& r, const track_segment* segments, const observation_cell* grid,
    std::uint64_t grid_columns, double threshold) {
  // One flag per point, by position in the point list. The list must keep its order and length
  // until every camera has been tested.
  std::vector<std::uint32_t> flags(r.points3d.size(), 0u);
  const std::uint64_t* tracks = r.points3d_tracks.data();
  for (const auto& [frame, camera] : r.cameras)
    reject_by_reprojection(tracks, tracks + r.points3d_tracks.size(), r.points3d.data(),
                           flags.data(), segments, grid + frame * grid_columns, frame,
                           camera.intrinsics(), 1.0, camera.rotation.data(),
                           camera.translation.data(), threshold);
  const std::uint64_t removed =
      r.remove_flagged_points(flags.data(), removed_by_reprojection_threshold);
  log_printf("Removed (%d, %d) outliers through reprojection thresholding\n",
             static_cast<int>(removed), 0);
  return {removed, 0};
}

// S is added to, not cleared, so the caller chooses its starting value; well_conditioned starts
// from zero and adds one term per view.
void add_transposed_product(const double* L, std::uint64_t rows, std::uint64_t columns,
                            const double* M, std::uint64_t m_columns, double* S) {
  math::const_block_view l(L, columns), m(M, m_columns);
  math::block_gemm_accumulate(l, rows, columns, m, m_columns, {S, m_columns});
}

namespace {

// K [R | t] of a euclidean camera as a 3x3 block and a 3-vector.
struct pixel_camera {
  double block[9];
  double vector[3];
};

// Multiplies by a K without skew whose last row is (0, 0, 1), so each of the first two rows gains
// a multiple of the third. For R the identity, focal 1000 and cx 320, the first row becomes (1000,
// 0, 320). Projecting with the result gives pixels directly, which lets the reclaiming use grid
// observations without normalising them.
pixel_camera pixel_camera_of(const nview_camera& c) {
  pixel_camera p;
  const double* R = c.rotation.data();
  const double* t = c.translation.data();
  const double fx = c.focal, fy = c.focal * c.aspect;
  for (int j = 0; j < 3; ++j) {
    p.block[j] = fx * R[j] + c.cx * R[6 + j];
    p.block[3 + j] = fy * R[3 + j] + c.cy * R[6 + j];
    p.block[6 + j] = R[6 + j];
  }
  p.vector[0] = fx * t[0] + c.cx * t[2];
  p.vector[1] = fy * t[1] + c.cy * t[2];
  p.vector[2] = t[2];
  return p;
}

// Sum over the views of J^T J of the pixel projection at X; false when its
// determinant is zero or anything is not finite, or its inverse has an entry
// above 1e10 in magnitude.
bool well_conditioned(const std::vector<const pixel_camera*>& views, const double* X) {
  double A[9] = {};
  for (const pixel_camera* v : views) {
    const double* B = v->block;
    double x[3];
    for (int r = 0; r < 3; ++r) x[r] = B[3 * r] * X[0] + B[3 * r + 1] * X[1] + B[3 * r + 2] * X[2] + v->vector[r];
    // The projected pixel is (u, vv) and w is the divisor that the derivatives below share.
    const double u = x[0] / x[2], w = x[2], vv = x[1] / x[2];
    double J[6];
    for (int c = 0; c < 3; ++c) {
      // Quotient rule: the derivative of x[0] / x[2] by coordinate c is (B[c] - u * B[6 + c]) / w,
      // and the second row does the same with vv.
      J[c] = (B[c] - u * B[6 + c]) / w;
      J[3 + c] = (B[3 + c] - vv * B[6 + c]) / w;
    }
    add_transposed_product(J, 2, 3, J, 3, A);
  }
  // Cofactors of the first row, used for the determinant and again as the first column of the
  // inverse.
  const double c00 = A[4] * A[8] - A[5] * A[7], c01 = A[5] * A[6] - A[3] * A[8],
               c02 = A[3] * A[7] - A[4] * A[6];
  const double det = A[0] * c00 + A[1] * c01 + A[2] * c02;
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double inverse[9] = {c00 / det,
                             (A[2] * A[7] - A[1] * A[8]) / det,
                             (A[1] * A[5] - A[2] * A[4]) / det,
                             c01 / det,
                             (A[0] * A[8] - A[2] * A[6]) / det,
                             (A[2] * A[3] - A[0] * A[5]) / det,
                             c02 / det,
                             (A[1] * A[6] - A[0] * A[7]) / det,
                             (A[0] * A[4] - A[1] * A[3]) / det};
  // A large entry means that the views barely fix the point in some direction. For A = diag(1e-11,
  // 1, 1) the determinant is not zero, yet the first entry of the inverse is 1e11 and the point is
  // refused. The negated comparison also refuses NaN.
  for (const double v : inverse)
    if (!(std::fabs(v) <= 1e10)) return false;
  return true;
}

}  // namespace

std::uint64_t reclaim_3d_outliers(nview_reconstruction& r, const track_segment* segments,
                                  const observation_cell* grid, std::uint64_t grid_columns,
                                  double threshold, std::uint64_t max_iterations,
                                  std::uint32_t log_level,
                                  const boost::function<void()>& progress) {
  // Both solvers are set up once and reused for all tracks. A failed set-up returns before
  // anything in the reconstruction has changed.
  triangulate_solver_optimal triangulator;
  triangulator.allocate();
  if (triangulator.error) {
    log_printf("reclaim_3d_outliers(): Triangulator allocation failed.\n");
    return 0;
  }
  f_matrix_epipole_solver epipoles;
  epipoles.allocate();
  if (epipoles.error) {
    log_printf("reclaim_3d_outliers(): Epipoloe solver allocation failed.\n");
    return 0;
  }

  const double squared_threshold = threshold * threshold;
  std::vector<std::uint64_t> frames;
  std::vector<pixel_camera> cameras;
  frames.reserve(r.cameras.size());
  cameras.reserve(r.cameras.size());
  // frames and cameras stay parallel, and the map's ascending frame order is what the binary
  // searches below need. The camera vector is complete before pointers into it are taken.
  for (const auto& [frame, camera] : r.cameras) {
    frames.push_back(frame);
    cameras.push_back(pixel_camera_of(camera));
  }

  std::vector<const pixel_camera*> views;
  std::vector<const double*> blocks, vectors;
  std::vector<double> observations;
  views.reserve(cameras.size());
  blocks.reserve(cameras.size());
  vectors.reserve(cameras.size());
  observations.reserve(2 * cameras.size());
  std::vector<point3_record> accepted;
  // One mark per log entry. Erasing entries inside the loop would shift the positions that e
  // counts.
  std::vector<std::uint8_t> reclaimed(r.removed3d_tracks.size(), 0);

  for (std::size_t e = 0; e < r.removed3d_tracks.size(); ++e) {
    const std::uint64_t track = r.removed3d_tracks[e];
    const track_segment& segment = segments[track];
    // The cameras in the segment's frames form one run.
    const auto first = std::lower_bound(frames.begin(), frames.end(),
                                        static_cast<std::uint64_t>(std::max(segment.first_frame, 0)));
    // Frames are clamped at zero before the unsigned cast, since a negative one would turn into a
    // huge number. For a segment over [3, 9) and cameras at 0, 4, 6 and 9, the run is 4 and 6,
    // because the end is exclusive.
    const auto last = std::lower_bound(first, frames.end(),
                                       static_cast<std::uint64_t>(std::max(segment.end_frame, 0)));
    // Triangulation needs two views; a track with fewer stays in the log, as it does at each later
    // continue.
    if (last - first < 2) continue;
    views.clear();
    blocks.clear();
    vectors.clear();
    observations.clear();
    for (auto f = first; f != last; ++f) {
      const pixel_camera& camera = cameras[static_cast<std::size_t>(f - frames.begin())];
      views.push_back(&camera);
      blocks.push_back(camera.block);
      vectors.push_back(camera.vector);
      const observation_cell& cell = grid[*f * grid_columns + static_cast<std::uint64_t>(segment.column)];
      observations.push_back(static_cast<double>(cell.x));
      observations.push_back(static_cast<double>(cell.y));
    }
    // The two ends of the run are the views furthest apart in frame number. Cameras between them
    // take part only from the refinement on.
    const pixel_camera& a = *views.front();
    const pixel_camera& b = *views.back();
    // A zero F (the two centres coincide) cannot triangulate.
    double F[9] = {};
    fundamental_from_cameras(a.block, a.vector, b.block, b.vector, F);
    bool zero = true;
    for (const double v : F) zero = zero && v == 0.0;
    if (zero) continue;
    // Cleared for each track, so that a failure on one does not carry over to the next.
    epipoles.error = 0;
    epipoles.solve(F, 2);
    if (epipoles.error) continue;
    const std::size_t n = views.size();
    // The pixels are those of the first and last view: with three views, observations 0, 1 and 4,
    // 5. F was built from cameras that include K, so raw pixels are the matching input.
    triangulator.solve_with_cameras(a.block, a.vector, b.block, b.vector, F,
                                    epipoles.right_epipole, epipoles.left_epipole,
                                    observations[0], observations[1], observations[2 * n - 2],
                                    observations[2 * n - 1]);
    if (triangulator.error) continue;
    const point_refinement_problem refined = refine_point_nview(
        n, triangulator.point[0], triangulator.point[1], triangulator.point[2],
        observations.data(), blocks.data(), vectors.data(), max_iterations, log_level, progress);
    if (refined.failed) continue;
    bool fits = true;
    // Residuals come in x, y pairs per view, and one bad view is enough to refuse the track. A NaN
    // makes the comparison false and so refuses it too.
    for (std::size_t v = 0; v < n && fits; ++v) {
      const double rx = refined.residuals[2 * v], ry = refined.residuals[2 * v + 1];
      fits = rx * rx + ry * ry < squared_threshold;
    }
    if (!fits || !well_conditioned(views, refined.point)) continue;
    log_printf("Recovered: %d\n", static_cast<int>(track));
    accepted.push_back({track, refined.point[0], refined.point[1], refined.point[2]});
    reclaimed[e] = 1;
  }

  if (!accepted.empty()) {
    // Copied before the resize, as the merge output overwrites the reconstruction's arrays. The
    // accepted records follow the order of the log, so the log must be sorted by track for the
    // merge to work.
    std::vector<point3_record> existing(r.points3d.size());
    r.gather_points(existing.data());
    r.points3d.resize(existing.size() + accepted.size());
    r.points3d_tracks.resize(existing.size() + accepted.size());
    merge_points_by_track(existing.data(), existing.data() + existing.size(), accepted.data(),
                          accepted.data() + accepted.size(), r.points3d_tracks.data(),
                          r.points3d.data());
    const std::uint8_t key = 1;
    // Entries marked 1 are dropped and the distance to the returned end is the number kept. Tracks
    // and reasons are compacted with the same marks, so that each remaining track keeps its own
    // reason.
    const std::size_t kept = static_cast<std::size_t>(
        remove_by_key(r.removed3d_tracks.data(), r.removed3d_tracks.data() + r.removed3d_tracks.size(),
                      reclaimed.data(), key) -
        r.removed3d_tracks.data());
    remove_by_key(r.removed3d_reasons.data(), r.removed3d_reasons.data() + r.removed3d_reasons.size(),
                  reclaimed.data(), key);
    r.removed3d_tracks.resize(kept);
    r.removed3d_reasons.resize(kept);
  }
  log_printf("Recovered %d 3D outliers.\n", static_cast<int>(accepted.size()));
  return accepted.size();
}

}  // namespace solvix
