// The sparse bundle adjuster: cameras and 3D points adjusted together by the
// sparse Levenberg-Marquardt engine, the point blocks eliminated through the
// Schur complement so that only the camera side is solved densely.
//
// One template serves every camera model; a model says how its cameras pack
// into unknowns, project, step and differentiate (sba_euclidean_model,
// sba_calibrated_model, sba_projective_model, sba_rotation_model). Points
// come in four kinds, always visited in this order: free 3D points, fixed 3D
// points, free direction points (two angles, for points too far away to show
// parallax) and fixed direction points. Unknowns, in order: the shared intrinsics
// block, the camera blocks, 3 per active free 3D point, then
// Model::direction_unknowns per active free direction point (a model with
// none takes no direction points). sba_model_traits.h lists what else a
// model may declare (no 3D points, its own order for a direction's values,
// a wrapped angle in the step). Free points whose block of J^T J cannot
// be inverted safely are excluded for good, and the driver (solve) restarts
// the engine without them.
//
// Every point block is stored 3 wide; a direction point uses the leading 2
// columns and leaves the third zero, so the Schur products need no second
// shape.
//
// Storage is sized once by setup; nothing is allocated while the engine
// runs. A point's observing cameras are normally consecutive, so its Schur
// term updates one contiguous square of the reduced system; points whose
// squares overlap are subtracted together, so S is streamed once per batch.
//
// The engine callbacks are private: the engine is a friend, and tests reach
// them through sparse_bundle_adjuster5_peer. The member definitions live in
// one file per concern (sba_layout.h, sba_evaluation.h,
// sba_normal_equations.h, sba_schur_step.h, sba_driver.h);
// sparse_bundle_adjuster5_impl.h gathers them for the files that
// instantiate the template for a camera model.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include <boost/function.hpp>

#include "solvix/math/blas_runtime.h"
#include "solvix/math/camera_intrinsics.h"
#include "solvix/optim/reduced_camera_system.h"
#include "solvix/optim/sba_model_traits.h"
#include "solvix/optim/sparse_lm_control.h"

namespace solvix::optim {

// One group of points with its observations in compressed rows: point p has
// observations [offsets[p], offsets[p + 1]), observation k is camera
// cameras[k] seeing observations[2k, 2k + 1] with weight weights[k].
struct sba_point_group {
  const double* coordinates = nullptr;  // 3 per 3D point, 2 per direction point
  std::size_t count = 0;
  const std::size_t* offsets = nullptr;  // count + 1 entries, or null when count is 0
  const std::size_t* cameras = nullptr;
  const double* observations = nullptr;
  const double* weights = nullptr;
};

template <class Model>
class sparse_bundle_adjuster5 {
 public:
  using camera = typename Model::camera;
  using traits = sba_model_traits<Model>;
  using shared_state = typename traits::shared_state;

  sparse_bundle_adjuster5() = default;
  sparse_bundle_adjuster5(const sparse_bundle_adjuster5&) = delete;
  sparse_bundle_adjuster5& operator=(const sparse_bundle_adjuster5&) = delete;

  // The driver: setup, then engine rounds with a restart after bad points.
  // On success (a stop code below 10) the cameras and shared intrinsics hold
  // the result and error_flag is false; otherwise error_flag is true, the
  // stop text has been logged and nothing is written back. parameters holds
  // every unknown (excluded points at the values they were dropped with).
  void solve(const sba_point_group& free_points, const sba_point_group& fixed_points,
             const sba_point_group& free_directions, const sba_point_group& fixed_directions,
             const shared_state& shared, const camera* camera_records,
             std::size_t camera_count, bool analytic_jacobian, std::uint64_t max_iter,
             const std::int32_t* caller_log_level, const boost::function<void()>& caller_progress);
  // The same without direction points.
  void solve(const sba_point_group& free_points, const sba_point_group& fixed_points,
             const shared_state& shared, const camera* camera_records,
             std::size_t camera_count, bool analytic_jacobian, std::uint64_t max_iter,
             const std::int32_t* caller_log_level, const boost::function<void()>& caller_progress) {
    solve(free_points, fixed_points, {}, {}, shared, camera_records, camera_count,
          analytic_jacobian, max_iter, caller_log_level, caller_progress);
  }

  // Sizes and packs everything. Throws std::runtime_error
  // "sparse_bundle_adjuster5::setup(): LAPACK call (d/s)gelss failed" when a
  // workspace query fails (or, for a model that needs them, when no camera
  // has unknowns), and std::invalid_argument for direction points given to
  // a model without them or 3D points to a model without those.
  void setup(const sba_point_group& free_points, const sba_point_group& fixed_points,
             const sba_point_group& free_directions, const sba_point_group& fixed_directions,
             const shared_state& shared, const camera* camera_records,
             std::size_t camera_count);
  void setup(const sba_point_group& free_points, const sba_point_group& fixed_points,
             const shared_state& shared, const camera* camera_records,
             std::size_t camera_count) {
    setup(free_points, fixed_points, {}, {}, shared, camera_records, camera_count);
  }

  // Per-camera observation counts, their totals and the active point counts
  // over the active points.
  void recount_observations();
  // Drops free point p (3D points first, then direction points) for good
  // (no-op when it already is), recounting.
  void exclude(std::size_t p);

  static constexpr std::size_t direction_unknowns = Model::direction_unknowns;

  // Unknowns of the engine for the active points; residuals of the active
  // and fixed points.
  std::uint64_t unknown_count() const {
    return reduced_order_ + 3 * active_points_ + direction_unknowns * active_directions_;
  }
  std::uint64_t residual_count() const {
    return 2 * (totals_[0] + totals_[1] + totals_[2] + totals_[3]);
  }
  std::size_t reduced_order() const { return reduced_order_; }
  // Observations of active points of a kind (0 free 3D, 1 fixed 3D, 2 free
  // direction, 3 fixed direction).
  std::uint64_t observation_total(int kind) const { return totals_[kind]; }
  // Where free point p's values start in parameters.
  std::size_t parameter_offset(std::size_t p) const {
    return p < free_points_ ? reduced_order_ + 3 * p
                            : reduced_order_ + 3 * free_points_ +
                                  direction_unknowns * (p - free_points_);
  }
  // The values of free point p as the caller stores them: 3 for a 3D point,
  // 2 for a direction point in the order the group held them.
  void stored_point(std::size_t p, double* out) const;
  // Fills the engine's compact unknowns from parameters, and back.
  void pack_active(double* x) const;
  void unpack_active(const double* x);
  // The shared intrinsics and every camera from compact or full unknowns
  // (the camera side is the same in both).
  void unpack_cameras(const double* x);

  shared_state intrinsics;  // the shared block's values
  std::vector<camera> cameras;
  std::int32_t log_level = 0;
  boost::function<void()> progress;
  bool analytic = true;
  bool error_flag = false;
  std::vector<double> parameters;          // every unknown, every point
  std::vector<std::uint64_t> excluded;     // per free point, 1 once dropped
  std::vector<std::uint64_t> bad;          // per free point, this round's test
  sparse_lm_control control;
  // Scale-free models only: false sends the undamped reduced system to the
  // SVD, as without a known null basis.
  bool use_null_basis = true;
  // How the reduced systems were solved since set-up: factorisations by
  // method (reduced_camera_system::method as index) and right sides solved.
  struct reduced_statistics {
    std::uint64_t factored[5] = {0, 0, 0, 0, 0};
    std::uint64_t solves = 0;
  } statistics;
  // How setup holds the reduced camera systems: automatic chooses from the
  // pattern's fill (sba_reduced_pattern.h); set before setup.
  reduced_storage storage = reduced_storage::automatic;
  // Whether the last setup chose the sparse systems.
  bool sparse_reduced_systems() const { return damped_[0].system.is_sparse(); }

 private:
  friend struct sparse_lm_optimizer;
  template <class>
  friend class sparse_bundle_adjuster5_peer;  // the tests' view of the internals

  // Engine callbacks (see sparse_lm_optimizer::accepts), in
  // sba_evaluation.h, sba_normal_equations.h, sba_schur_step.h and
  // sba_layout.h.
  void progress_callback() { progress(); }
  void monitor_progress();
  void compute_cost(const double* x, double* f);
  void report_initial_residual(const double* f);
  void compute_sparse_jacobian(const double* x, const double* f);
  void j_norm(double* out) const;
  void jtf(const double* f, double* g) const;
  void update_pinv_jtj_diag(const double* d);
  void pinv_jtj_x(const double* b, double* out);
  bool j_fullrank() const;
  double pinv_jtj_quadratic(const double* b);
  void update_unknown(const double* x, const double* step, double* out) const;
  double jtj_quadratic(const double* p) const;
  void report_iteration_residual(std::uint64_t iteration, double sum_of_squares);
  void report_final_residual(const double* f);

  // The blocks of J^T J and the bad-point test, after each Jacobian.
  void accumulate_normal_equations();
  void check_point_blocks();

  // The two halves of update_pinv_jtj_diag: the damped point inverses and
  // S of the system chosen for d (false: a non-finite inverse), then its
  // factorisation (false: a non-finite S).
  bool assemble_reduced_system(const double* d);
  bool factor_reduced_system();
  // The damped point inverses; then S dense (its terms by tiles) or sparse
  // (by pairs of each point's observations).
  bool invert_point_blocks(const double* d);
  void assemble_dense_reduced_system(const double* d);
  void assemble_sparse_reduced_system(const double* d);
  // The pattern of S (camera pairs sharing a point) and the storage of both
  // systems by `storage` and the fill rule.
  void prepare_reduced_systems();
  // Position in a sparse system's values of entry (i, j), i <= j, i in
  // block `row_block` (a camera, or the shared block) and j in camera
  // column_camera's block.
  std::size_t sparse_position(std::size_t i, std::size_t j, std::size_t row_camera,
                              std::size_t column_camera) const;
  // The system of the last update_pinv_jtj_diag.
  reduced_camera_system& reduced_system() { return current_->system; }

  // (J^T J + diag d)^+ b for the d of the last update_pinv_jtj_diag.
  reduced_camera_system::solve_status Xinv_b(const double* b, double* x);
  // How the last reduced system was factored.
  reduced_camera_system::method reduced_method() const;

  // The Schur assembly goes by tiles of tile_rows camera rows of S: for
  // each tile row, the points that touch it (by span end, descending) are
  // packed as dense panels and their terms subtracted from every tile to the
  // right by one matrix product per tile, over exactly the points that reach
  // it. The far side is packed window_tiles tiles at a time.
  static constexpr std::size_t tile_rows = 128;
  static constexpr std::size_t window_tiles = 4;
  // A point's terms go pair by pair of its observations when that costs
  // less, at pair_cost_factor() times a tile product's cost per entry, than
  // the tile products it would join (short tracks, small camera blocks).
  // The factor is 8 on OpenBLAS; the reference BLAS's product is a plain
  // loop, whose entry costs about what a pair's does.
  static double pair_cost_factor() {
    return std::string_view(math::blas_library()) == "openblas" ? 8.0 : 1.0;
  }

  struct damped_system {
    std::vector<double> point_inverses;  // 9 per free point
    reduced_camera_system system;
    std::uint64_t jacobian = 0;          // the Jacobian it was built for; 0 none
  };

  // S -= sum over the points of Z_c V*^-1 Z_c^T, Z_c a point's camera rows,
  // on the upper triangle of the camera side (and on parts of the lower
  // triangle inside the diagonal tiles, which the mirror overwrites); S null
  // for the sparse S of the current system.
  void subtract_camera_terms(const double* inverses, double* S);
  // The same for the points taken pair by pair of their observations.
  void subtract_paired_terms(const double* inverses, double* S);
  template <std::size_t Dim>
  void subtract_point_pairs(std::size_t p, const double* inverse, double* S);
  template <std::size_t Dim>
  void subtract_run_terms(std::size_t p, const double* inverse, double* S);
  // A sparse S less the scratch tile on its pattern's entries in rows
  // [i0, i1) and columns [j0, j1).
  void subtract_scratch_tile(std::size_t i0, std::size_t i1, std::size_t j0, std::size_t j1);
  std::size_t tile_count() const {
    return (reduced_order_ - shared_count_ + tile_rows - 1) / tile_rows;
  }
  std::size_t tile_begin(std::size_t t) const { return shared_count_ + t * tile_rows; }
  std::size_t tile_end(std::size_t t) const {
    return std::min(reduced_order_, tile_begin(t) + tile_rows);
  }
  std::size_t tile_of(std::size_t row) const { return (row - shared_count_) / tile_rows; }
  // The tile panels' columns: point p's V*^-1-weighted camera rows in the
  // tile rows (products) and its camera rows in the window (couplings),
  // zero where it has none.
  void pack_tile_products(std::size_t p, std::size_t column, std::size_t first,
                          std::size_t last, const double* inverse, double* products) const;
  void pack_tile_couplings(std::size_t p, std::size_t column, std::size_t first,
                           std::size_t last, double* couplings, std::size_t stride) const;
  // Calls row(o, begin, end) for point p's observations o, in order, with the
  // part [begin, end) of rows [first, last) its camera block covers, and
  // gap(begin, end) for the rows between them no observation covers. With
  // duplicate or unordered cameras, gap covers everything first and row
  // follows for each observation; with consecutive cameras, whose couplings
  // lie end to end, one row call from the first observation covers them all.
  template <class Row, class Gap>
  void visit_rows(std::size_t p, std::size_t first, std::size_t last, Row&& row,
                  Gap&& gap) const;
  void analytic_jacobian(const double* x);
  void difference_jacobian(const double* x, const double* f);

  // Points are stored free 3D, free direction, fixed 3D, fixed direction,
  // so the free ones share one index; visit_ lists them in kind order.
  std::size_t free_count() const { return free_points_ + free_directions_; }
  bool is_direction(std::size_t p) const {
    return (p >= free_points_ && p < free_count()) ||
           p >= free_count() + fixed_points_;
  }
  std::size_t point_unknowns(std::size_t p) const {
    return is_direction(p) ? direction_unknowns : 3;
  }
  // A free point seen by a run of consecutive cameras, each once in order:
  // its camera rows are one span of S and its couplings lie end to end.
  bool cameras_consecutive(std::size_t p) const {
    const std::size_t first = point_observations_[p], end = point_observations_[p + 1];
    return cameras_ascend_[p] && end > first &&
           observation_camera_[end - 1] - observation_camera_[first] + 1 == end - first;
  }
  // Values of point p: of a free one in the compact unknowns x.
  const double* point_values(const double* x, std::size_t p) const {
    return p < free_count() ? x + compact_offset_[p]
                            : fixed_coordinates_.data() + fixed_offset_[p - free_count()];
  }
  void point_residual(std::size_t p, const camera& c, const double* X, std::size_t o,
                      double* r) const;

  std::size_t shared_count_ = 0;
  std::size_t reduced_order_ = 0;
  std::vector<std::size_t> block_length_;
  std::vector<std::size_t> block_offset_;    // absolute position in x; one more than cameras
  std::vector<std::size_t> diagonal_offset_;  // of each camera's n_c^2 block
  std::size_t free_points_ = 0;
  std::size_t free_directions_ = 0;
  std::size_t fixed_points_ = 0;
  std::size_t fixed_directions_ = 0;
  std::size_t active_points_ = 0;
  std::size_t active_directions_ = 0;
  std::vector<std::size_t> visit_;               // every point, in kind order
  std::vector<std::size_t> compact_offset_;      // per free point, in the engine's x
  std::vector<std::size_t> fixed_offset_;        // per fixed point, in fixed_coordinates_
  std::vector<std::size_t> point_observations_;  // storage order, one more
  std::vector<std::size_t> observation_camera_;
  std::vector<double> observed_;
  std::vector<double> weight_;
  std::vector<double> fixed_coordinates_;
  std::vector<std::size_t> camera_rows_offset_;  // per observation, 2 n_c each
  std::vector<std::size_t> coupling_offset_;     // per free observation, 3 n_c each
  std::vector<std::uint64_t> counts_[4];         // per kind, per camera, active observations
  std::uint64_t totals_[4] = {0, 0, 0, 0};

  std::vector<double> shared_rows_;  // 2 s per observation
  std::vector<double> camera_rows_;
  std::vector<double> point_rows_;   // 6 per free observation
  std::vector<double> h_shared_;     // s x s
  std::vector<double> w_shared_camera_;  // s x n_c per camera
  std::vector<double> h_camera_;     // n_c x n_c per camera
  std::vector<double> w_shared_point_;   // s x 3 per free point
  std::vector<double> w_camera_point_;   // n_c x 3 per free observation
  std::vector<double> v_point_;      // 3 x 3 per free point

  damped_system damped_[2];  // [0] for d = 0, kept across inner iterations
  damped_system* current_ = &damped_[0];
  std::uint64_t jacobian_count_ = 0;
  reduced_system_workspace solver_work_;
  std::vector<std::size_t> span_begin_;     // per free point, its first camera column of S
  std::vector<std::size_t> span_end_;       // and one past its last
  std::vector<std::uint8_t> cameras_ascend_;  // per free point: its cameras strictly ascending
  std::vector<std::size_t> row_camera_;     // per camera-side row of S, its camera
  std::vector<std::size_t> tile_points_offset_;  // per tile, one more
  std::vector<std::size_t> tile_points_;    // points touching each tile, by span end descending
  std::vector<std::uint8_t> tiled_point_;   // per free point: its terms go by tiles
  std::vector<std::size_t> paired_points_;  // the others, taken pair by pair
  std::vector<double> pair_products_;       // a paired point's V*^-1-weighted camera rows
  std::vector<std::size_t> tile_active_;    // a tile's active points, then their first columns
  std::vector<double> tile_products_;       // tile_rows x columns, column-major
  std::vector<double> tile_couplings_;      // window rows x columns, column-major
  // The sparse systems' pattern by camera: the cameras c <= c' sharing a
  // point with c' (c' itself included), ascending, and where c's rows start
  // in each of c''s columns.
  std::vector<std::size_t> neighbour_offset_;  // per camera, one more
  std::vector<std::size_t> neighbour_camera_;
  std::vector<std::size_t> neighbour_rows_;
  std::vector<double> tile_scratch_;        // a tile's product, for a sparse S
  std::vector<double> reduced_rhs_;
  std::vector<double> quadratic_;
  std::vector<double> difference_block_;
  std::vector<double> difference_step_;
  std::vector<double> x_;
  std::vector<double> fvec_;
  // Scale-free models: each free camera's block at the last Jacobian, at
  // unit length, spanning the null space of the undamped reduced system.
  std::vector<double> null_values_;
  std::vector<std::size_t> null_offsets_;
  reduced_null_basis null_basis_;
  void record_null_basis(const double* x);
};

}  // namespace solvix::optim
