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
  cholmod_sparse* matrix = nullptr;
  cholmod_factor* factor = nullptr;
  cholmod_dense* rhs = nullptr;
  cholmod_dense* solution = nullptr;
  cholmod_dense* work_y = nullptr;
  cholmod_dense* work_e = nullptr;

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

void sparse_cholesky::analyse(int n, const std::vector<int>& column_start,
                              const std::vector<int>& row_index) {
  state& s = *state_;
  cholmod_free_factor(&s.factor, &s.common);
  cholmod_free_sparse(&s.matrix, &s.common);
  cholmod_free_dense(&s.rhs, &s.common);
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t nnz = static_cast<std::size_t>(column_start[size]);
  // Sorted, packed, upper triangle stored (stype 1).
  s.matrix = cholmod_allocate_sparse(size, size, nnz, 1, 1, 1, CHOLMOD_REAL, &s.common);
  if (s.matrix == nullptr) throw std::runtime_error("sparse_cholesky: CHOLMOD could not allocate");
  std::copy(column_start.begin(), column_start.end(), static_cast<int*>(s.matrix->p));
  std::copy(row_index.begin(), row_index.begin() + static_cast<std::ptrdiff_t>(nnz),
            static_cast<int*>(s.matrix->i));
  std::fill_n(static_cast<double*>(s.matrix->x), nnz, 0.0);
  s.factor = cholmod_analyze(s.matrix, &s.common);
  if (s.factor == nullptr) throw std::runtime_error("sparse_cholesky: CHOLMOD analysis failed");
  flops_ = s.common.fl;
  s.rhs = cholmod_allocate_dense(size, 1, size, CHOLMOD_REAL, &s.common);
  if (s.rhs == nullptr) throw std::runtime_error("sparse_cholesky: CHOLMOD could not allocate");
}

std::size_t sparse_cholesky::nonzeros() const {
  return state_->matrix ? static_cast<std::size_t>(static_cast<const int*>(state_->matrix->p)[state_->matrix->ncol]) : 0;
}

double* sparse_cholesky::values() { return static_cast<double*>(state_->matrix->x); }

bool sparse_cholesky::factor() {
  state& s = *state_;
  cholmod_factorize(s.matrix, s.factor, &s.common);
  return s.common.status == CHOLMOD_OK && s.factor->minor == s.factor->n;
}

void sparse_cholesky::solve(double* x) {
  state& s = *state_;
  const std::size_t n = s.factor->n;
  double* b = static_cast<double*>(s.rhs->x);
  std::copy(x, x + n, b);
  // Reuses the solution and the work vectors after the first call.
  cholmod_solve2(CHOLMOD_A, s.factor, s.rhs, nullptr, &s.solution, nullptr, &s.work_y,
                 &s.work_e, &s.common);
  const double* out = static_cast<const double*>(s.solution->x);
  std::copy(out, out + n, x);
}

}  // namespace solvix::optim
