// Reference LAPACK as the vision library calls it: the prototypes of the
// shared LAPACK ABI, and our own argument-error handler.
#pragma once

#include <cstddef>

#include "lapack/lapack_abi.h"

// Argument-error handler that LAPACK calls before returning INFO < 0. Ours
// (solvix/math/lapack_argument_check.h) records the report and returns. It
// is linked into, and exported from, every program and module that links
// solvix_math (see its CMakeLists.txt), so LAPACK's calls land there and not
// in the reference XERBLA, which would stop the process.
extern "C" void xerbla_(const char* srname, const int* info, std::size_t srname_len);
