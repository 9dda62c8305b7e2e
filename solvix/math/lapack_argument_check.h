// What LAPACK's argument checks reported on the calling thread.
//
// LAPACK reports a bad argument through XERBLA before it returns INFO < 0. The
// reference XERBLA prints a line and STOPs the process with status 0, which
// would end the host silently. This library exports its own `xerbla_`, which
// only records the report here and returns, so the caller sees INFO < 0 and
// throws its own text.
#pragma once

#include <string>

namespace solvix::math {

struct lapack_argument_report {
  std::string routine;  // routine name as LAPACK passes it, trailing blanks dropped ("DGESVD")
  int parameter = 0;    // 1-based position of the bad argument; 0 = no report
};

// The last report on this thread since the last clear.
lapack_argument_report last_lapack_argument_report();
void clear_lapack_argument_report();

}  // namespace solvix::math
