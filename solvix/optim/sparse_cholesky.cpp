#include "solvix/optim/sparse_cholesky.h"

#include <cholmod.h>

#include <algorithm>
#include <stdexcept>

// CHOLMOD's supernodal factor runs a few of its loops as OpenMP regions of
// four threads. The vision library keeps to the effect's one worker and
// starts no thread pool in the host's process, so its OpenMP regions run
// inline on the calling thread: these three are found before the OpenMP
// runtime's by CHOLMOD (the module's own scope comes first for the
// libraries it brings; programs export them, see CMakeLists.txt). A host's
// own OpenMP in the global scope is not touched by the module.
extern "C" {
__attribute__((visibility("default"))) void GOMP_parallel(void (*region)(void*), void* data,
                                                          unsigned /*threads*/,
                                                          unsigned /*flags*/) {
  region(data);
}
__attribute__((visibility("default"))) int omp_get_num_threads() { return 1; }
__attribute__((visibility("default"))) int omp_get_thread_num() { return 0; }
}

namespace solvix::optim {

struct sparse_cholesky::state {
  cholmod_common common{};
  cholmod_sparse* matrix = nullptr;  // in the factor's order, lower triangle
  cholmod_factor* factor = nullptr;
  cholmod_dense* rhs = nullptr;
  cholmod_dense* solution = nullptr;
  cholmod_dense* work_y = nullptr;
  cholmod_dense* work_e = nullptr;
  std::vector<double> values;        // in the caller's pattern order
  std::vector<int> position;         // of each pattern entry in `matrix`
  std::vector<int> order;            // factor row k is the caller's row order[k]

  state() {
    cholmod_start(&common);
    common.print = 0;                     // no messages on standard output
    common.supernodal = CHOLMOD_SUPERNODAL;
    common.quick_return_if_not_posdef = 1;
  }
  ~state() {
    cholmod_free_dense(&rhs, &common);
    cholmod_free_dense(&solution, &common);
    cholmod_free_dense(&work_y, &common);
    cholmod_free_dense(&work_e, &common);
    cholmod_free_factor(&factor, &common);
    cholmod_free_sparse(&matrix, &common);
    cholmod_finish(&common);
  }
};

sparse_cholesky::sparse_cholesky() : state_(std::make_unique<state>()) {}
sparse_cholesky::~sparse_cholesky() = default;

namespace {

// A triangle's pattern as CHOLMOD holds it: sorted, packed, the upper
// triangle for stype 1, the lower for -1.
cholmod_sparse* triangle_pattern(std::size_t n, const std::vector<int>& column_start,
                                 const std::vector<int>& row_index, int stype, cholmod_common& common) {
  const std::size_t nnz = static_cast<std::size_t>(column_start[n]);
  cholmod_sparse* matrix = cholmod_allocate_sparse(n, n, nnz, 1, 1, stype, CHOLMOD_REAL, &common);
  if (matrix == nullptr) throw std::runtime_error("sparse_cholesky: CHOLMOD could not allocate");
  std::copy(column_start.begin(), column_start.begin() + static_cast<std::ptrdiff_t>(n + 1),
            static_cast<int*>(matrix->p));
  std::copy(row_index.begin(), row_index.begin() + static_cast<std::ptrdiff_t>(nnz),
            static_cast<int*>(matrix->i));
  std::fill_n(static_cast<double*>(matrix->x), nnz, 0.0);
  return matrix;
}

}  // namespace

// CHOLMOD's supernodal factor reads the lower triangle in the factor's
// order, and makes it, on every factorisation, by a permuted transpose of
// any other matrix. Held that way from the start and analysed in natural
// order, the same matrix is factored in place: the values move once, by a
// fixed scatter.
void sparse_cholesky::analyse(int n, const std::vector<int>& column_start,
                              const std::vector<int>& row_index) {
  state& s = *state_;
  cholmod_free_factor(&s.factor, &s.common);
  cholmod_free_sparse(&s.matrix, &s.common);
  cholmod_free_dense(&s.rhs, &s.common);
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t nnz = static_cast<std::size_t>(column_start[size]);

  s.common.nmethods = 0;  // CHOLMOD's default choice of ordering
  s.common.postorder = 1;
  // A camera's unknowns share one row pattern, its whole neighbourhood of
  // cameras: in a long shot the busiest cameras' rows pass AMD's "dense"
  // bound (10 sqrt(n) entries) and would be ordered last, filling the
  // factor (in a 1,000-camera shot of short tracks, to 39 times the flops;
  // METIS, which CHOLMOD then takes, to 3.6 times). Only rows that are
  // wholly dense are set aside.
  for (auto& method : s.common.method) method.prune_dense = -1.0;
  cholmod_sparse* given = triangle_pattern(size, column_start, row_index, 1, s.common);
  cholmod_factor* ordering = cholmod_analyze(given, &s.common);
  cholmod_free_sparse(&given, &s.common);
  if (ordering == nullptr) throw std::runtime_error("sparse_cholesky: CHOLMOD analysis failed");
  flops_ = s.common.fl;
  const int* perm = static_cast<const int*>(ordering->Perm);
  s.order.assign(perm, perm + size);
  cholmod_free_factor(&ordering, &s.common);

  // Entry (i, j) of the pattern goes to (max, min) of the rows' places in
  // the order. Bucketing by the new row, then by the new column in row
  // order, leaves each new column's rows ascending.
  std::vector<int> place(size);
  for (std::size_t k = 0; k < size; ++k) place[static_cast<std::size_t>(s.order[k])] = static_cast<int>(k);
  std::vector<int> row_of(nnz), column_of(nnz);
  std::vector<int> by_row_start(size + 1, 0), by_column_start(size + 1, 0);
  for (std::size_t j = 0; j < size; ++j) {
    for (int k = column_start[j]; k < column_start[j + 1]; ++k) {
      const int a = place[static_cast<std::size_t>(row_index[static_cast<std::size_t>(k)])];
      const int b = place[j];
      row_of[static_cast<std::size_t>(k)] = std::max(a, b);
      column_of[static_cast<std::size_t>(k)] = std::min(a, b);
      ++by_row_start[static_cast<std::size_t>(std::max(a, b)) + 1];
      ++by_column_start[static_cast<std::size_t>(std::min(a, b)) + 1];
    }
  }
  for (std::size_t k = 0; k < size; ++k) {
    by_row_start[k + 1] += by_row_start[k];
    by_column_start[k + 1] += by_column_start[k];
  }
  std::vector<int> by_row(nnz);
  {
    std::vector<int> next(by_row_start.begin(), by_row_start.end() - 1);
    for (std::size_t k = 0; k < nnz; ++k) by_row[static_cast<std::size_t>(next[static_cast<std::size_t>(row_of[k])]++)] = static_cast<int>(k);
  }
  std::vector<int> permuted_rows(nnz);
  s.position.assign(nnz, 0);
  {
    std::vector<int> next(by_column_start.begin(), by_column_start.end() - 1);
    for (const int k : by_row) {
      const auto at = static_cast<std::size_t>(next[static_cast<std::size_t>(column_of[static_cast<std::size_t>(k)])]++);
      permuted_rows[at] = row_of[static_cast<std::size_t>(k)];
      s.position[static_cast<std::size_t>(k)] = static_cast<int>(at);
    }
  }

  s.matrix = triangle_pattern(size, by_column_start, permuted_rows, -1, s.common);
  s.common.nmethods = 1;
  s.common.method[0].ordering = CHOLMOD_NATURAL;
  s.common.postorder = 0;  // the order is already postordered
  s.factor = cholmod_analyze(s.matrix, &s.common);
  if (s.factor == nullptr) throw std::runtime_error("sparse_cholesky: CHOLMOD analysis failed");
  s.values.assign(nnz, 0.0);
  s.rhs = cholmod_allocate_dense(size, 1, size, CHOLMOD_REAL, &s.common);
  if (s.rhs == nullptr) throw std::runtime_error("sparse_cholesky: CHOLMOD could not allocate");
}

std::size_t sparse_cholesky::nonzeros() const {
  return state_->matrix ? static_cast<std::size_t>(static_cast<const int*>(state_->matrix->p)[state_->matrix->ncol]) : 0;
}

double* sparse_cholesky::values() { return state_->values.data(); }

bool sparse_cholesky::factor() {
  state& s = *state_;
  double* x = static_cast<double*>(s.matrix->x);
  for (std::size_t k = 0; k < s.values.size(); ++k) x[s.position[k]] = s.values[k];
  cholmod_factorize(s.matrix, s.factor, &s.common);
  return s.common.status == CHOLMOD_OK && s.factor->minor == s.factor->n;
}

void sparse_cholesky::solve(double* x) {
  state& s = *state_;
  const std::size_t n = s.factor->n;
  double* b = static_cast<double*>(s.rhs->x);
  for (std::size_t k = 0; k < n; ++k) b[k] = x[s.order[k]];
  // Reuses the solution and the work vectors after the first call.
  cholmod_solve2(CHOLMOD_A, s.factor, s.rhs, nullptr, &s.solution, nullptr, &s.work_y,
                 &s.work_e, &s.common);
  const double* out = static_cast<const double*>(s.solution->x);
  for (std::size_t k = 0; k < n; ++k) x[s.order[k]] = out[k];
}

}  // namespace solvix::optim
