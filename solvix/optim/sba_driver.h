// Member definition of sparse_bundle_adjuster5::solve: set-up, then engine
// runs with a restart without the points found bad, and the result written
// back or the failure logged.
#pragma once

#include <algorithm>
#include <cstdio>

#include "solvix/math/log.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"
#include "solvix/optim/sparse_lm_optimizer.h"

namespace solvix::optim {

// Each pass of the loop is one complete engine run with this object as the problem. The results
// stay in the object: parameters, cameras, intrinsics and error_flag. An exception from setup()
// leaves before any run, with error_flag still false.
template <class Model>
void sparse_bundle_adjuster5<Model>::solve(const sba_point_group& free_points,
                                           const sba_point_group& fixed_points,
                                           const sba_point_group& free_directions,
                                           const sba_point_group& fixed_directions,
                                           const shared_state& shared,
                                           const camera* camera_records,
                                           std::size_t camera_count, bool analytic_jacobian,
                                           std::uint64_t max_iter,
                                           const std::int32_t* caller_log_level,
                                           const boost::function<void()>& caller_progress) {
  // Read through the pointer once, so it must not be null and a later change by the caller has no
  // effect.
  log_level = *caller_log_level;
  progress = caller_progress;
  analytic = analytic_jacobian;
  error_flag = false;
  setup(free_points, fixed_points, free_directions, fixed_directions, shared, camera_records,
        camera_count);

  char line[256];
  for (;;) {
    // bad holds the flags of one run only, while excluded keeps its marks across restarts.
    std::fill(bad.begin(), bad.end(), 0);
    const std::uint64_t n = unknown_count();
    const std::uint64_t m = residual_count();
    control.arm(m, n);
    // Packed anew on each pass because an exclusion moves the compact offsets of the points behind
    // it.
    pack_active(x_.data());
    error_flag = false;
    sparse_lm_optimizer::optimize(control, *this, x_.data(), fvec_.data(), max_iter);
    // Runs after a failed run too, so a restart goes on from the values the engine left in x_.
    unpack_active(x_.data());

    std::snprintf(line, sizeof line, "%d iterations, %d function evaluations, %d jacobian evaluations.",
                  static_cast<int>(control.iter), static_cast<int>(control.nfev),
                  static_cast<int>(control.njev));
    if (log_level < 3) log_printf("%s\n", line);

    std::size_t flagged_points = 0, flagged_directions = 0;
    for (std::size_t p = 0; p < free_count(); ++p)
      if (bad[p] == 1) ++(is_direction(p) ? flagged_directions : flagged_points);
    // Without a flagged point there is nothing to leave out, so a failed Jacobian then falls
    // through to the failure exit.
    if (control.info == lm_stop::jacobian_failed && flagged_points + flagged_directions > 0) {
      // The counts in the order the model's callers number the point kinds.
      const std::size_t first = traits::report_directions_first ? flagged_directions : flagged_points;
      const std::size_t second = traits::report_directions_first ? flagged_points : flagged_directions;
      std::snprintf(line, sizeof line, "(%d, %d) bad points detected. Restart the optimizer.",
                    static_cast<int>(first), static_cast<int>(second));
      if (log_level < 3) log_printf("%s\n", line);
      // Marks the points directly and recounts once, where exclude() would recount for every
      // point.
      for (std::size_t p = 0; p < free_count(); ++p)
        if (bad[p] == 1) excluded[p] = 1;
      // Lowers the active counts with the observations.
      recount_observations();
      continue;
    }
    if (stopped_normally(control.info)) {
      std::snprintf(line, sizeof line, "Stop condition: %s.",
                    sparse_lm_optimizer::stop_condition(control));
      if (log_level < 3) log_printf("%s\n", line);
      error_flag = false;
      // The engine's last evaluation may have left the cameras at another x, so they are rebuilt
      // from the parameters just stored.
      unpack_cameras(parameters.data());
      return;
    }
    // Failures are logged at every log level.
    log_printf("%s", sparse_lm_optimizer::stop_condition(control));
    error_flag = true;
    return;
  }
}

}  // namespace solvix::optim
