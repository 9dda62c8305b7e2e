#include "solvix/math/blas_runtime.h"

#include <cstdlib>

#if defined(VISTREL_BLAS_VENDOR_openblas)
extern "C" void openblas_set_num_threads(int threads);
extern "C" int openblas_get_num_threads(void);
#elif !defined(VISTREL_BLAS_VENDOR_reference)
#error "the build names the BLAS vendor"
#endif

namespace solvix::math {

#if defined(VISTREL_BLAS_VENDOR_openblas)

const char* blas_library() { return "openblas"; }

int blas_thread_count() { return openblas_get_num_threads(); }

namespace {
// OpenBLAS has read its environment and sized its pool before any code of
// ours runs; this only lowers the count its calls use.
struct one_thread_unless_asked {
  one_thread_unless_asked() {
    if (std::getenv("OPENBLAS_NUM_THREADS") == nullptr) openblas_set_num_threads(1);
  }
};
const one_thread_unless_asked thread_default;
}  // namespace

#else

const char* blas_library() { return "reference"; }

int blas_thread_count() { return 1; }

#endif

}  // namespace solvix::math
