// The two adjusters of the planar solve and the drivers that feed them: the
// homography adjuster over plane-to-image homographies and plane points
// (n views, and the two-view form of the homography estimation), and the
// planar euclidean adjuster over poses, focal lengths, plane points and the
// plane's normal.
//
// Their problems take the plane points as sba_2d_problem groups 1 (free)
// and 2 (fixed), 2 values each; groups 3 and 4 are refused with
// std::invalid_argument "sparse_bundle_adjuster5::setup(): point categories
// 3 and 4 are not supported". The restart line counts the plane points
// first.
#pragma once

#include <cstdint>

#include <boost/function.hpp>

#include "solvix/optim/planar_adjusters/homography_camera.h"
#include "solvix/optim/planar_adjusters/planar_camera.h"
#include "solvix/optim/sba_2d_problem.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

using homography_bundle_adjuster = sparse_bundle_adjuster5<homography_model>;
using planar_bundle_adjuster = sparse_bundle_adjuster5<planar_camera_model>;

extern template class sparse_bundle_adjuster5<homography_model>;
extern template class sparse_bundle_adjuster5<planar_camera_model>;

// One homography camera per camera of the problem, in its camera order. A
// problem without cameras returns at once, nothing changed, error_flag
// clear. With every camera fixed set-up throws "sparse_bundle_adjuster5::
// setup(): LAPACK call (d/s)gelss failed".
void solve_nview_homography(homography_bundle_adjuster& adjuster, const sba_2d_problem& problem,
                            const homography_camera* cameras, bool analytic_jacobian,
                            std::uint64_t max_iter, const std::int32_t* log_level,
                            const boost::function<void()>& progress);

// Two views: `values` holds the m points' normalised first-view
// coordinates (their start), then their pixels in the first view, then in
// the second, 2m doubles each; cameras[0] is held, cameras[1] free.
struct twoview_homography_problem {
  std::uint64_t view0 = 0;
  std::uint64_t view1 = 1;
  std::uint64_t count = 0;
  std::vector<double> values;
};
void solve_twoview_homography(homography_bundle_adjuster& adjuster,
                              const twoview_homography_problem& problem,
                              const homography_camera* cameras, bool analytic_jacobian,
                              std::uint64_t max_iter, const std::int32_t* log_level,
                              const boost::function<void()>& progress);

// The planar euclidean adjustment of the problem's cameras from `shared`
// (the normal's angles, the shared intrinsics, the camera model id). A
// problem without cameras returns at once, nothing changed.
void solve_nview_planar(planar_bundle_adjuster& adjuster, const sba_2d_problem& problem,
                        const planar_shared& shared, const sba_planar_camera* cameras,
                        bool analytic_jacobian, std::uint64_t max_iter,
                        const std::int32_t* log_level, const boost::function<void()>& progress);

}  // namespace solvix::optim
