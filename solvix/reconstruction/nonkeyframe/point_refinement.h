// One 3D point refined over the views that see it: dense Levenberg-Marquardt
// on its three coordinates against plain pixel residuals, the views given as
// 3x4 pixel cameras [M | q] (a point X shows at (u/w, v/w) with
// (u, v, w) = M X + q).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/block_kernels.h"
#include "solvix/optim/dense_lm_optimizer.h"

namespace solvix {

struct point_refinement_problem {
  double point[3] = {0, 0, 0};        // the unknowns, refined in place
  std::vector<double> observations;  // 2n: x, y per view
  std::vector<double> residuals;     // 2n: projection minus observation per view
  std::vector<double> cameras;       // 12n: M row-major, then q, per view
  optim::dense_lm_optimizer optimizer;  // the finished run
  std::int32_t log_level = 0;
  boost::function<void()> progress_callback;
  bool failed = true;
  bool error_flag = false;  // never set by the callbacks

  void compute_cost(const double* x, double* fvec);
  void compute_jacobian(const double* x, const double* fvec, math::block_view j);
};

// Refines (x, y, z) over n views: observation i at observations[2i, 2i+1],
// camera i as blocks[i] (3x3, row-major) and vectors[i] (3). Fewer than two
// views fail without running; a stop code above 9 fails too. Logs the run's
// counts below log level 3; max_iterations 0 means no iteration limit.
point_refinement_problem refine_point_nview(std::size_t n, double x, double y, double z,
                                            const double* observations,
                                            const double* const* blocks,
                                            const double* const* vectors,
                                            std::uint64_t max_iterations, std::uint32_t log_level,
                                            const boost::function<void()>& progress);

}  // namespace solvix
