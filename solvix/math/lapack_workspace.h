// LAPACK workspace queries (LWORK = -1).
#pragma once

#include <climits>
#include <cmath>

namespace solvix::math {

struct workspace_query {
  int info = 0;   // INFO of the query call
  int lwork = 1;  // work length to allocate, at least 1
};

// The work length a query reported in WORK(1): rounded up, at least 1 and at
// most INT_MAX (LWORK is a 32-bit INTEGER).
inline int workspace_length(double reported) {
  if (!(reported > 1.0)) return 1;  // also NaN
  const double rounded = std::ceil(reported);
  return rounded >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(rounded);
}

// Runs `call(work, lwork, info)` once as a workspace query: `work` points at
// one double, `*lwork` is -1. The call passes the three on to the routine's
// WORK, LWORK and INFO arguments.
template <class Call>
workspace_query query_workspace(Call&& call) {
  double reported = 0.0;
  const int query = -1;
  int info = 0;
  call(&reported, &query, &info);
  return workspace_query{info, workspace_length(reported)};
}

}  // namespace solvix::math
