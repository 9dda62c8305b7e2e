// The adjuster instances of the vision library and the drivers that feed
// them their inputs.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "solvix/optim/sba_2d_problem.h"
#include "solvix/optim/sba_calibrated_camera.h"
#include "solvix/optim/sba_euclidean_camera.h"
#include "solvix/optim/sba_projective_camera.h"
#include "solvix/optim/sba_rotation_camera.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

using euclidean_bundle_adjuster = sparse_bundle_adjuster5<sba_euclidean_model>;
using calibrated_bundle_adjuster = sparse_bundle_adjuster5<sba_calibrated_model>;
using projective_bundle_adjuster = sparse_bundle_adjuster5<sba_projective_model>;
using rotation_bundle_adjuster = sparse_bundle_adjuster5<sba_rotation_model>;

extern template class sparse_bundle_adjuster5<sba_euclidean_model>;
extern template class sparse_bundle_adjuster5<sba_calibrated_model>;
extern template class sparse_bundle_adjuster5<sba_projective_model>;
extern template class sparse_bundle_adjuster5<sba_rotation_model>;

// One group of an n-view problem, 3 values per 3D point and 2 per direction
// point; `values` per point overrides that count (the rotation and planar
// adjusters keep 2 in every group).
sba_point_group problem_group(const sba_2d_problem& problem, point_group group);
sba_point_group problem_group(const sba_2d_problem& problem, point_group group,
                              std::size_t values);

// The two-view drivers. The calibrated one takes two cameras (view 0 fixed,
// view 1 in mode 1 as a rule); the projective one two cameras (view 0 mode
// 0, view 1 mode 1), a plain residual and no shared intrinsics. A camera in
// mode 1 whose 3-vector is zero has no direction: the adjuster then fails
// (error_flag) without running.
void solve_twoview_calibrated(calibrated_bundle_adjuster& adjuster,
                              const twoview_sba_points& points, const shared_intrinsics& shared,
                              const sba_calibrated_camera* cameras, bool analytic_jacobian,
                              std::uint64_t max_iter, const std::int32_t* log_level,
                              const boost::function<void()>& progress);
void solve_twoview_projective(projective_bundle_adjuster& adjuster,
                              const twoview_sba_points& points,
                              const sba_projective_camera* cameras, bool analytic_jacobian,
                              std::uint64_t max_iter, const std::int32_t* log_level,
                              const boost::function<void()>& progress);

}  // namespace solvix::optim
