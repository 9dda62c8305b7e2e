// The least-squares model of the nonlinear self-calibration and its block
// normal equations for the sparse Levenberg-Marquardt engine.
//
// It looks for the upgrade H = [[K, 0], [p^T, 1]], K = diag(f, f, 1), that
// makes every camera, normalised so that the reference camera is [I | 0],
// a scaled K [R | t]. Unknowns (4n): p (3) and f, then per non-reference
// camera k in ascending order its scale s_k and Rodrigues vector r_k.
// Residuals (9(n-1)): per camera, E_k = s_k M_k - R(r_k) row-major, with
// M_k = K^-1 (A K + a p^T). Rotations step on the left, R <- R(step) R.
//
// J^T J is an arrowhead: the shared 4x4 block G, per camera the coupling
// W_k = J_cam^T J_shared and its own V_k = J_cam^T J_cam. The camera blocks
// are eliminated (Schur complement), every inverse a 4x4 Cholesky.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <boost/function.hpp>

#include "solvix/optim/sparse_lm_control.h"
#include "solvix/reconstruction/self_calibration/camera_decomposition.h"

namespace solvix {

// M = K^-1 (A K + a p^T) for K = diag(f, f, 1): the camera block the
// upgrade by p and f makes of [A | a].
void upgraded_camera_block(const double* A, const double* a, const double* p, double f,
                           double* M);

struct self_calib_lm3 {
  // The problem's failure flag: raised by a failed or non-finite 4x4
  // inverse or solve, read by the engine after every callback.
  bool failed = false;
  bool& error_flag = failed;  // the name the engine reads

  std::uint64_t reference_camera = 0;
  point_transform upgrade_inverse;                  // metric point from a projective one
  std::array<std::vector<double>, 2> unknowns;      // one per run, 4n each
  std::array<std::vector<double>, 2> residuals;     // one per run, 9(n - 1) each
  std::vector<double> projective_cameras;           // 12n: block row-major, then vector
  // 72(n - 1): the 9x4 shared blocks of every camera, then the 9x4 camera
  // blocks (columns s, then the rotation increment), row-major.
  std::vector<double> jacobian_blocks;
  // G (16), then W_0 .. W_{n-2}, then V_0 .. V_{n-2}; only the upper
  // triangles of G and the V_k are written and read.
  std::vector<double> jtj_blocks;
  std::vector<double> v_inverse_blocks;  // (V_k + D_k)^-1, full
  std::vector<double> y_blocks;          // (V_k + D_k)^-1 W_k
  std::array<double, 16> s_inverse{};    // (G + D_s - sum W_k^T Y_k)^-1, full
  double focal = 0.0;                    // the focal factor of the kept run
  std::vector<double> metric_cameras;    // 12n: R row-major, then t
  std::uint32_t log_level = 0;
  boost::function<void()> progress;
  optim::sparse_lm_control optimizer;

  self_calib_lm3() = default;
  self_calib_lm3(const self_calib_lm3&) = delete;
  self_calib_lm3& operator=(const self_calib_lm3&) = delete;

  // Sizes every vector for n cameras (zero-filled) and arms the optimizer.
  void allocate(std::uint64_t n);

  // Builds the record from n cameras (pointers to their blocks and vectors
  // in frame order; r0 and r1 the positions of the reference cameras),
  // runs the engine from both start points with the same budget and keeps
  // the better run: sets failed, focal, metric_cameras and upgrade_inverse.
  // A run whose sum of squares or unknowns are not finite is out, as is a
  // start that is not finite (never run).
  void solve(std::uint64_t n, const std::array<double, 9>* const* blocks,
             const std::array<double, 3>* const* vectors, double start_focal, std::uint64_t r0,
             std::uint64_t r1, std::uint64_t max_iterations, std::uint32_t log_level,
             const boost::function<void()>& progress);

  std::uint64_t camera_count() const { return projective_cameras.size() / 12; }
  std::uint64_t residual_count() const { return 9 * (camera_count() - 1); }
  std::uint64_t unknown_count() const { return 4 * camera_count(); }

  // The engine's callbacks.
  void compute_cost(const double* x, double* residual_out) const;
  void compute_sparse_jacobian(const double* x, const double* residual_in);
  void update_unknown(const double* x, const double* step, double* out) const;
  void progress_callback() { progress(); }
  void monitor_progress() {
    progress();
    progress();
  }
  void j_norm(double* norms) const;
  void jtf(const double* f, double* g) const;
  double jtj_quadratic(const double* d) const;
  void update_pinv_jtj_diag(const double* damping);
  void pinv_jtj_x(const double* b, double* x);
  bool j_fullrank() const { return true; }
  double pinv_jtj_quadratic(const double* b);
  void report_initial_residual(const double* f) const;
  void report_iteration_residual(std::uint64_t iteration, double sum) const;
  void report_final_residual(const double* f) const;

  // J^T J from the jacobian blocks.
  void form_jtj_blocks();

  // The full symmetric inverse of the 4x4 row-major `a`, read from its
  // upper triangle, by DPOTRF and DPOTRI. A failure logs its LAPACK call
  // and raises `failed`; a is then undefined.
  void inverse_symmetric_4_cholesky(double* a);
};

}  // namespace solvix
