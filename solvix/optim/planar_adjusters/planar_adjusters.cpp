/*
 * Adapts the planar and homography problems to the bundle adjuster's common solve call. The n-view
 * drivers share one template that cuts the problem into its four point groups, while the two-view
 * driver first builds the observation lists itself from a flat array. The groups carry raw
 * pointers, so the storage behind them has to stay alive until solve returns.
 */
#include "solvix/optim/planar_adjusters/planar_adjusters.h"

#include <vector>

#include "solvix/optim/sba_adjusters.h"
#include "solvix/optim/sparse_bundle_adjuster5_impl.h"

namespace solvix::optim {

// These definitions pair with the extern template declarations in the header: other sources that
// include it rely on the member code generated here, so dropping one leaves their calls unresolved
// at link time.
template class sparse_bundle_adjuster5<homography_model>;
template class sparse_bundle_adjuster5<planar_camera_model>;

namespace {

// The plane points of groups 1 and 2 take the adjuster's two-value slots;
// groups 3 and 4 stand in the 3D points' place, which these models refuse.
template <class Adjuster, class Shared, class Camera>
void solve_plane_groups(Adjuster& adjuster, const sba_2d_problem& problem, const Shared& shared,
                        const Camera* cameras, bool analytic_jacobian, std::uint64_t max_iter,
                        const std::int32_t* log_level, const boost::function<void()>& progress) {
  // Returning before solve leaves the adjuster exactly as the caller passed it, including the
  // results of an earlier run.
  if (problem.camera_frames.empty()) return;
  adjuster.solve(problem_group(problem, point_group::free_directions, 2),
                 problem_group(problem, point_group::fixed_directions, 2),
                 problem_group(problem, point_group::free_points, 2),
                 problem_group(problem, point_group::fixed_points, 2), shared, cameras,
                 problem.camera_frames.size(), analytic_jacobian, max_iter, log_level, progress);
}

}  // namespace

void solve_nview_homography(homography_bundle_adjuster& adjuster, const sba_2d_problem& problem,
                            const homography_camera* cameras, bool analytic_jacobian,
                            std::uint64_t max_iter, const std::int32_t* log_level,
                            const boost::function<void()>& progress) {
  // Homographies have no shared unknowns, and focal length and centre come from the
  // homography_camera entries; the fixed model id keeps the shared argument from asking for
  // intrinsics to refine.
  shared_intrinsics none;
  none.camera_model = camera_model_fixed;
  solve_plane_groups(adjuster, problem, none, cameras, analytic_jacobian, max_iter, log_level,
                     progress);
}

void solve_twoview_homography(homography_bundle_adjuster& adjuster,
                              const twoview_homography_problem& problem,
                              const homography_camera* cameras, bool analytic_jacobian,
                              std::uint64_t max_iter, const std::int32_t* log_level,
                              const boost::function<void()>& progress) {
  const std::size_t m = problem.count;
  // A point has two observations, stored next to each other. For m = 2 the offsets are 0, 2, 4 and
  // the observers view0, view1, view0, view1; point 1 then owns observations 2 and 3.
  std::vector<std::size_t> offsets(m + 1), observers(2 * m);
  std::vector<double> observations(4 * m);
  // The array holds three runs of 2m doubles, so values needs at least 6m entries. With m = 2 the
  // start coordinates begin at 0, the first view's pixels at 4 and the second view's at 8.
  const double* first = problem.values.data() + 2 * m;
  const double* second = first + 2 * m;
  // The loop runs to m inclusive because the last offset closes the final point's range.
  for (std::size_t p = 0; p <= m; ++p) offsets[p] = 2 * p;
  for (std::size_t p = 0; p < m; ++p) {
    observers[2 * p] = problem.view0;
    observers[2 * p + 1] = problem.view1;
    observations[4 * p] = first[2 * p];
    observations[4 * p + 1] = first[2 * p + 1];
    observations[4 * p + 2] = second[2 * p];
    observations[4 * p + 3] = second[2 * p + 1];
  }
  sba_point_group points;
  // With no points the group stays default-constructed instead of pointing into empty vectors.
  if (m) points = {problem.values.data(), m, offsets.data(), observers.data(), observations.data(), nullptr};
  shared_intrinsics none;
  none.camera_model = camera_model_fixed;
  adjuster.solve(sba_point_group{}, sba_point_group{}, points, sba_point_group{}, none, cameras, 2,
                 analytic_jacobian, max_iter, log_level, progress);
}

void solve_nview_planar(planar_bundle_adjuster& adjuster, const sba_2d_problem& problem,
                        const planar_shared& shared, const sba_planar_camera* cameras,
                        bool analytic_jacobian, std::uint64_t max_iter,
                        const std::int32_t* log_level, const boost::function<void()>& progress) {
  solve_plane_groups(adjuster, problem, shared, cameras, analytic_jacobian, max_iter, log_level,
                     progress);
}

}  // namespace solvix::optim
