// The tests' and benchmarks' view of a sparse bundle adjuster's internals:
// the engine callbacks and the steps inside them, which the adjuster keeps
// private for the engine. peer_of(adjuster).compute_cost(x, f) calls them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "solvix/optim/reduced_camera_system.h"
#include "solvix/optim/sparse_bundle_adjuster5.h"

namespace solvix::optim {

template <class Model>
class sparse_bundle_adjuster5_peer {
 public:
  using adjuster = sparse_bundle_adjuster5<Model>;

  explicit sparse_bundle_adjuster5_peer(adjuster& a) : a_(a) {}

  // The engine callbacks.
  void progress_callback() { a_.progress_callback(); }
  void monitor_progress() { a_.monitor_progress(); }
  void compute_cost(const double* x, double* f) { a_.compute_cost(x, f); }
  void report_initial_residual(const double* f) { a_.report_initial_residual(f); }
  void compute_sparse_jacobian(const double* x, const double* f) {
    a_.compute_sparse_jacobian(x, f);
  }
  void j_norm(double* out) const { a_.j_norm(out); }
  void jtf(const double* f, double* g) const { a_.jtf(f, g); }
  void update_pinv_jtj_diag(const double* d) { a_.update_pinv_jtj_diag(d); }
  void pinv_jtj_x(const double* b, double* out) { a_.pinv_jtj_x(b, out); }
  bool j_fullrank() const { return a_.j_fullrank(); }
  double pinv_jtj_quadratic(const double* b) { return a_.pinv_jtj_quadratic(b); }
  void update_unknown(const double* x, const double* step, double* out) const {
    a_.update_unknown(x, step, out);
  }
  double jtj_quadratic(const double* p) const { return a_.jtj_quadratic(p); }
  void report_iteration_residual(std::uint64_t iteration, double sum_of_squares) {
    a_.report_iteration_residual(iteration, sum_of_squares);
  }
  void report_final_residual(const double* f) { a_.report_final_residual(f); }

  // The steps inside them.
  void accumulate_normal_equations() { a_.accumulate_normal_equations(); }
  void check_point_blocks() { a_.check_point_blocks(); }
  bool assemble_reduced_system(const double* d) { return a_.assemble_reduced_system(d); }
  bool factor_reduced_system() { return a_.factor_reduced_system(); }
  reduced_camera_system& reduced_system() { return a_.reduced_system(); }
  reduced_camera_system::solve_status Xinv_b(const double* b, double* x) {
    return a_.Xinv_b(b, x);
  }
  reduced_camera_system::method reduced_method() const { return a_.reduced_method(); }
  // Free points whose Schur terms go pair by pair rather than by tiles.
  std::size_t paired_point_count() const { return a_.paired_points_.size(); }

 private:
  adjuster& a_;
};

template <class Model>
sparse_bundle_adjuster5_peer<Model> peer_of(sparse_bundle_adjuster5<Model>& a) {
  return sparse_bundle_adjuster5_peer<Model>(a);
}

}  // namespace solvix::optim
