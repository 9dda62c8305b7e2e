// A loadable module that carries solvix_math, as the effect plug-in does.
#include "solvix/math/lapack.h"
#include "solvix/math/lapack_argument_check.h"

// C linkage and default visibility let dlsym find this by its plain name. M is argument 3, so -3
// is returned and 3 stored through the pointer, which must not be null.
extern "C" __attribute__((visibility("default"))) int module_dgesvd_with_negative_rows(
    int* reported_parameter) {
  double a[9] = {}, s[3], u[9], vt[9], work[64];
  const char all = 'A';
  const int m = -1, n = 3, ld = 3, lwork = 64;
  int info = 0;
  solvix::math::clear_lapack_argument_report();
  dgesvd_(&all, &all, &m, &n, a, &ld, s, u, &ld, vt, &ld, work, &lwork, &info, 1, 1);
  *reported_parameter = solvix::math::last_lapack_argument_report().parameter;
  return info;
}
