// The BLAS and LAPACK the vision library runs on, and how many threads it may use.
//
// The solve runs on the effect's own worker while the host renders on its
// threads, so the library keeps OpenBLAS to one thread: when the vision
// library is loaded it sets one thread unless the user has set
// OPENBLAS_NUM_THREADS, which then stands as OpenBLAS read it.
#pragma once

namespace solvix::math {

// "openblas" or "reference", as built.
const char* blas_library();

// Threads one BLAS or LAPACK call may use now; 1 on the reference.
int blas_thread_count();

}  // namespace solvix::math
