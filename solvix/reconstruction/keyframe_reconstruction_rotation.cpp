/*
 * Estimates the rotation, and in one mode the focal, of a frame k lying between two solved cameras
 * a and b. The start is interpolated from the two cameras and then refined against known
 * directions and their observations in frame k. The result goes to the output arguments and the
 * reconstruction is left untouched.
 */
#include <algorithm>
#include <stdexcept>

#include "solvix/math/camera_model.h"
#include "solvix/reconstruction/rotation_interpolation.h"
#include "solvix/reconstruction/rotation_keyframes.h"
#include "solvix/reconstruction/rotation_resection.h"

namespace solvix {

int keyframe_reconstruction_rotation(const nview_reconstruction& reconstruction, std::size_t a,
                                     std::size_t b, std::size_t k, double* rotation,
                                     double& focal, double cx, double cy, double aspect,
                                     std::uint32_t intrinsic_mode, std::size_t n,
                                     const double* directions, const double* observations,
                                     double robust_sigma, std::size_t max_iterations,
                                     std::uint32_t log_level,
                                     const boost::function<void()>& progress) {
  // Position of k between the cameras: a = 10, b = 20, k = 13 gives 0.3. The differences are
  // unsigned, so k must not lie below a, and b must differ from a.
  const double t = static_cast<double>(static_cast<std::uint64_t>(k - a)) /
                   static_cast<double>(static_cast<std::uint64_t>(b - a));
  const auto ca = reconstruction.find_camera(a);
  const auto cb = reconstruction.find_camera(b);
  if (ca == reconstruction.cameras.end() || cb == reconstruction.cameras.end())
    throw std::runtime_error("keyframe_reconstruction_rotation()");
  double R0[9];
  interpolate_rotation(ca->second.rotation.data(), cb->second.rotation.data(), t, R0);

  const strided_view x{directions, 3, 0}, y{directions, 3, 1}, z{directions, 3, 2};
  const strided_view u{observations, 2, 0}, v{observations, 2, 1};
  // The resection takes the squared scale: a robust_sigma of 2 is passed as 4.
  const double huber = robust_sigma * robust_sigma;
  switch (intrinsic_mode) {
    // Both modes hold the focal at camera a's value and solve for the rotation only.
    case intrinsic_focal_known:
    case intrinsic_shared_focal: {
      focal = ca->second.focal;
      const auto r = resect_rotation(n, x, y, z, u, v, R0, {focal, cx, cy, aspect}, huber,
                                     max_iterations, progress, log_level);
      if (r.error_flag) return -1;
      std::copy(r.R, r.R + 9, rotation);
      return 0;
    }
    case intrinsic_focal_per_frame: {
      const double fa = ca->second.focal, fb = cb->second.focal;
      // Linear start for the focal: 1000 and 1100 at t = 0.3 give 1030.
      const double f0 = fa + (fb - fa) * t;
      // Set before the solve, so after a return of -1 focal holds the interpolated value while
      // rotation is unchanged.
      focal = f0;
      const auto r = resect_rotation_focal(n, x, y, z, u, v, R0, f0, cx, cy, aspect, huber,
                                           max_iterations, progress, log_level);
      if (r.error_flag) return -1;
      focal = r.intrinsics.focal;
      std::copy(r.R, r.R + 9, rotation);
      return 0;
    }
    default:
      throw std::runtime_error("keyframe_reconstruction_rotation(): unknown intrinsic_mode");
  }
}

}  // namespace solvix
