/*
 * Instantiates the bundle adjuster for four camera models and shapes the inputs of its solves. The
 * two-view drivers first refuse a camera whose direction is undefined, then build a table in which
 * both views see every point, and pass solve a group of pointers into that table and the caller's
 * points. problem_group makes the same kind of group for an n-view problem, straight from its
 * arrays and without copying.
 */
#include "solvix/optim/sba_adjusters.h"

#include <cmath>
#include <stdexcept>
#include <vector>

#include "solvix/optim/sparse_bundle_adjuster5_impl.h"

namespace solvix::optim {

// These definitions answer the extern template declarations in the header. Dropping one can leave
// users of that adjuster with unresolved symbols when linking.
template class sparse_bundle_adjuster5<sba_euclidean_model>;
template class sparse_bundle_adjuster5<sba_calibrated_model>;
template class sparse_bundle_adjuster5<sba_projective_model>;
template class sparse_bundle_adjuster5<sba_rotation_model>;

namespace {

// The observation table of a two-view point set: every point seen by view 0
// then view 1.
struct twoview_table {
  std::vector<std::size_t> offsets, cameras;
  std::vector<double> observations;

  // Regroups pixels stored view by view into pixels stored point by point. For 2 points the
  // offsets are 0, 2, 4, the cameras view0, view1, view0, view1, and the observations 8 doubles.
  explicit twoview_table(const twoview_sba_points& points) {
    const std::size_t n = static_cast<std::size_t>(points.count);
    offsets.resize(n + 1);
    cameras.resize(2 * n);
    observations.resize(4 * n);
    for (std::size_t p = 0; p <= n; ++p) offsets[p] = 2 * p;
    for (std::size_t p = 0; p < n; ++p) {
      const std::size_t views[2] = {static_cast<std::size_t>(points.view0),
                                    static_cast<std::size_t>(points.view1)};
      for (int v = 0; v < 2; ++v) {
        cameras[2 * p + v] = views[v];
        const double* o = points.find_observation(p, views[v]);
        observations[4 * p + 2 * v] = o[0];
        observations[4 * p + 2 * v + 1] = o[1];
      }
    }
  }

  // The group borrows from this table and from `points`, so both must outlive its use. The weights
  // pointer is null because two-view pixels all weigh 1.
  sba_point_group group(const twoview_sba_points& points) const {
    return {points.data.data(), static_cast<std::size_t>(points.count), offsets.data(),
            cameras.data(),     observations.data(),                  nullptr};
  }
};

// An exact test: a tiny nonzero vector still has a direction and passes.
bool zero_vector(const double* t) { return t[0] == 0.0 && t[1] == 0.0 && t[2] == 0.0; }

}  // namespace

sba_point_group problem_group(const sba_2d_problem& problem, point_group group) {
  const bool direction =
      group == point_group::free_directions || group == point_group::fixed_directions;
  return problem_group(problem, group, direction ? 2 : 3);
}

sba_point_group problem_group(const sba_2d_problem& problem, point_group group,
                              std::size_t values) {
  const std::size_t g = group_index(group);
  // `values` must be the count the group was stored with, as nothing records it: 12 doubles are 4
  // points at 3 values but 6 at 2.
  const std::size_t count = problem.points[g].size() / values;
  // An empty group may have no offsets at all, so it becomes a default group instead of one with
  // pointers to nothing.
  if (count == 0) return {};
  return {problem.points[g].data(),
          count,
          problem.observation_offsets[g].data(),
          problem.observation_cameras[g].data(),
          problem.observations[g].data(),
          problem.observation_weights[g].data()};
}

void solve_twoview_calibrated(calibrated_bundle_adjuster& adjuster,
                              const twoview_sba_points& points, const shared_intrinsics& shared,
                              const sba_calibrated_camera* cameras, bool analytic_jacobian,
                              std::uint64_t max_iter, const std::int32_t* log_level,
                              const boost::function<void()>& progress) {
  for (int c = 0; c < 2; ++c) {
    // Only mode 1 needs this test, because it describes the translation by angles; in mode 2 a
    // zero translation is an ordinary value.
    if (cameras[c].gauge_mode == 1 && zero_vector(cameras[c].translation.data())) {
      adjuster.error_flag = true;
      return;
    }
  }
  // The table is local, so the pointers handed to solve are good only until this function returns.
  // The second, empty group means there are no fixed points.
  const twoview_table table(points);
  adjuster.solve(table.group(points), sba_point_group{}, shared, cameras, 2, analytic_jacobian,
                 max_iter, log_level, progress);
}

void solve_twoview_projective(projective_bundle_adjuster& adjuster,
                              const twoview_sba_points& points,
                              const sba_projective_camera* cameras, bool analytic_jacobian,
                              std::uint64_t max_iter, const std::int32_t* log_level,
                              const boost::function<void()>& progress) {
  sba_projective_entry entries[2];
  for (int c = 0; c < 2; ++c) {
    if (cameras[c].mode == 1 && zero_vector(cameras[c].t.data())) {
      adjuster.error_flag = true;
      return;
    }
    // With an infinite threshold no finite residual lies beyond the Huber bound, which leaves the
    // residual plain.
    entries[c] = {cameras[c], INFINITY};
  }
  const twoview_table table(points);
  shared_intrinsics none;
  none.camera_model = camera_model_fixed;
  adjuster.solve(table.group(points), sba_point_group{}, none, entries, 2, analytic_jacobian,
                 max_iter, log_level, progress);
}

}  // namespace solvix::optim
