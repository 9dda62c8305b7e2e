/*
 * Recovers points for tracks that have neither a 3D point nor a removal entry. Per-camera pixel
 * matrices are built once, in frame order, so that the cameras seeing a track form one index range
 * [lo, hi). Each track then passes through a chain of tests: enough cameras, enough baseline, a
 * two-camera triangulation, a refinement over the whole range and a residual check. Failing one
 * skips the track, and the reconstruction itself is only read. Records come out in increasing
 * track order.
 */
#include "solvix/reconstruction/nonkeyframe/nonkeyframe_points.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "solvix/math/log.h"
#include "solvix/reconstruction/nonkeyframe/point_refinement.h"
#include "solvix/twoview/f_matrix_epipole_solver.h"
#include "solvix/twoview/fundamental_from_cameras.h"
#include "solvix/twoview/triangulate_solver_optimal.h"

namespace solvix {

namespace {

// P = K [R | t]: K R row by row, then K t.
std::array<double, 12> pixel_camera(const nview_camera& c) {
  const double K[9] = {c.focal, 0.0, c.cx, 0.0, c.focal * c.aspect, c.cy, 0.0, 0.0, 1.0};
  // The first nine entries are K R and the last three K t, so P[9] = focal * t0 + cx * t2. Callers
  // pass the two parts as separate pointers, p.data() and p.data() + 9.
  std::array<double, 12> P{};
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j)
      for (int k = 0; k < 3; ++k) P[3 * i + j] += K[3 * i + k] * c.rotation[3 * k + j];
    for (int k = 0; k < 3; ++k) P[9 + i] += K[3 * i + k] * c.translation[k];
  }
  return P;
}

// Whether `track` is in the ascending range at *pos, advancing *pos past
// every smaller entry.
bool holds(const std::vector<std::uint64_t>& sorted, std::size_t& pos, std::uint64_t track) {
  while (pos < sorted.size() && sorted[pos] < track) ++pos;
  // pos survives between calls, so a whole scan costs one walk of the list. This holds only while
  // the list is ascending and the tracks asked for never decrease.
  return pos < sorted.size() && sorted[pos] == track;
}

}  // namespace

double camera_center_distance(const double* R1, const double* t1, const double* R2,
                              const double* t2) {
  double s = 0.0;
  for (int j = 0; j < 3; ++j) {
    // R[j], R[3 + j], R[6 + j] is column j of R, so this is entry j of R^T t. The centre's minus
    // sign is dropped because it cancels in the difference.
    const double c1 = R1[j] * t1[0] + R1[3 + j] * t1[1] + R1[6 + j] * t1[2];
    const double c2 = R2[j] * t2[0] + R2[3 + j] * t2[1] + R2[6 + j] * t2[2];
    s += (c1 - c2) * (c1 - c2);
  }
  return std::sqrt(s);
}

triangulation_pair choose_triangulation_pair(double d1, double d2, double d3) {
  // Both comparisons are strict, so ties fall through. With two cameras the middle is the last
  // one: d2 = 0 and d1 = d3, which selects last_first.
  if (d1 > d2 && d1 > d3) return triangulation_pair::first_middle;
  if (d2 > d3 && d2 > d1) return triangulation_pair::middle_last;
  return triangulation_pair::last_first;
}

void compute_nonkeyframe_point(const nview_reconstruction& rec, const track_segment* segments,
                               const track_segment* segments_end, const observation_cell* grid,
                               std::uint64_t grid_columns, std::vector<point3_record>& out,
                               double min_baseline, std::uint64_t max_iterations,
                               double threshold, std::uint32_t log_level,
                               const boost::function<void()>& progress) {
  triangulate_solver_optimal triangulator;
  triangulator.allocate();
  if (triangulator.error) {
    log_printf("compute_nonkeyframe_point(): Triangulator allocation failed\n");
    return;
  }
  f_matrix_epipole_solver epipoles;
  epipoles.allocate();
  if (epipoles.error) {
    log_printf("compute_nonkeyframe_point(): Epipoloe solver allocation failed\n");
    return;
  }

  const std::size_t cameras = rec.cameras.size();
  std::vector<std::int64_t> frames;
  std::vector<std::array<double, 12>> P;
  std::vector<const nview_camera*> pose;
  std::vector<const double*> blocks, vectors;
  frames.reserve(cameras);
  P.reserve(cameras);
  for (const auto& [frame, camera] : rec.cameras) {
    frames.push_back(static_cast<std::int64_t>(frame));
    P.push_back(pixel_camera(camera));
    pose.push_back(&camera);
  }
  // The pointers are taken only once P is complete, since growth of the vector could move its
  // elements.
  for (const auto& p : P) {
    blocks.push_back(p.data());
    vectors.push_back(p.data() + 9);
  }
  out.clear();
  const double t2 = threshold * threshold;
  std::vector<double> observed(2 * cameras);
  std::size_t point_pos = 0, removed_pos = 0;
  const auto tracks = static_cast<std::size_t>(segments_end - segments);
  for (std::size_t i = 0; i < tracks; ++i) {
    // When the first test succeeds the second is not evaluated and removed_pos stays behind; the
    // next call catches up.
    if (holds(rec.points3d_tracks, point_pos, i) || holds(rec.removed3d_tracks, removed_pos, i))
      continue;
    const track_segment& s = segments[i];
    // Camera frames are sparse, so the segment's frames are turned into camera positions. With
    // cameras at 0, 5, 10, 15 and a segment [4, 15), lo = 1 and hi = 3: frames 5 and 10.
    const auto lo = static_cast<std::size_t>(
        std::lower_bound(frames.begin(), frames.end(), std::int64_t{s.first_frame}) -
        frames.begin());
    const auto hi = static_cast<std::size_t>(
        std::lower_bound(frames.begin(), frames.end(), std::int64_t{s.end_frame}) -
        frames.begin());
    // The guard keeps the unsigned subtraction from wrapping when hi is below lo.
    const std::size_t n = hi > lo ? hi - lo : 0;
    if (n < 2) continue;

    const std::size_t first = lo, mid = lo + n / 2, last = hi - 1;
    auto distance = [&](std::size_t a, std::size_t b) {
      return camera_center_distance(pose[a]->rotation.data(), pose[a]->translation.data(),
                                    pose[b]->rotation.data(), pose[b]->translation.data());
    };
    const double d1 = distance(first, mid), d2 = distance(mid, last), d3 = distance(last, first);
    if (!(std::max({d1, d2, d3}) > min_baseline)) continue;

    for (std::size_t c = 0; c < n; ++c) {
      // Grid rows go by frame number, not camera position: frame 5, column 7 in a grid of 100
      // columns is cell 507.
      const observation_cell& cell =
          grid[static_cast<std::size_t>(frames[lo + c]) * grid_columns +
               static_cast<std::size_t>(s.column)];
      observed[2 * c] = static_cast<double>(cell.x);
      observed[2 * c + 1] = static_cast<double>(cell.y);
    }
    std::size_t a = last, b = first;
    switch (choose_triangulation_pair(d1, d2, d3)) {
      case triangulation_pair::first_middle: a = first, b = mid; break;
      case triangulation_pair::middle_last: a = mid, b = last; break;
      case triangulation_pair::last_first: break;
    }

    double F[9] = {};
    fundamental_from_cameras(blocks[a], vectors[a], blocks[b], vectors[b], F);
    epipoles.solve(F, 2);
    if (epipoles.error) continue;
    // blocks and vectors cover all cameras and take a directly, while observed starts at this
    // track's first camera, hence a - lo.
    const double* oa = &observed[2 * (a - lo)];
    const double* ob = &observed[2 * (b - lo)];
    triangulator.solve_with_cameras(blocks[a], vectors[a], blocks[b], vectors[b], F,
                                    epipoles.right_epipole, epipoles.left_epipole, oa[0], oa[1],
                                    ob[0], ob[1]);
    if (triangulator.error) continue;

    const point_refinement_problem r = refine_point_nview(
        n, triangulator.point[0], triangulator.point[1], triangulator.point[2], observed.data(),
        blocks.data() + lo, vectors.data() + lo, max_iterations, log_level, progress);
    if (r.failed) continue;
    bool fits = true;
    // Compares squared lengths strictly: at threshold 5 a residual of (3, 4) gives 25 < 25 and
    // rejects the point. One bad camera is enough.
    for (std::size_t c = 0; c < n && fits; ++c) {
      const double du = r.residuals[2 * c], dv = r.residuals[2 * c + 1];
      fits = du * du + dv * dv < t2;
    }
    if (!fits) continue;
    log_printf("Recovered nonkeyframe point: %d\n", static_cast<int>(i));
    out.push_back({i, r.point[0], r.point[1], r.point[2]});
  }
}

}  // namespace solvix
