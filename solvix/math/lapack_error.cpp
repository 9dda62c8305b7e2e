#include "solvix/math/lapack_error.h"

#include <cstddef>
#include <string>
#include <utility>

#include "solvix/math/blas_runtime.h"
#include "solvix/math/lapack.h"
#include "solvix/math/lapack_argument_check.h"

namespace solvix::math {

lapack_error::lapack_error(const std::string& what) : std::runtime_error(what) {}
lapack_error::lapack_error(const char* what) : std::runtime_error(what) {}
lapack_error::~lapack_error() = default;

namespace {
thread_local lapack_argument_report last_report;
// Every program that calls LAPACK links this object (see xerbla_ below), and
// through this reference the BLAS runtime glue with its one-thread default.
[[gnu::used]] int (*const blas_runtime_anchor)() = &blas_thread_count;
}  // namespace

lapack_argument_report last_lapack_argument_report() { return last_report; }

void clear_lapack_argument_report() { last_report = lapack_argument_report{}; }

}  // namespace solvix::math

// Every program and module that links solvix_math carries this definition
// and exports it (the library's link options), so liblapack's calls land here
// instead of in the reference XERBLA.
extern "C" __attribute__((visibility("default"))) void xerbla_(const char* srname,
                                                              const int* info,
                                                              std::size_t srname_len) {
  std::string routine = srname != nullptr ? std::string(srname, srname_len) : std::string();
  const auto last = routine.find_last_not_of(' ');
  routine.erase(last == std::string::npos ? 0 : last + 1);
  solvix::math::last_report = {std::move(routine), info != nullptr ? *info : 0};
}
