/*
 * Applies K1^-1 from the right, then K2 from the left, through their known zeros, so no matrix is
 * inverted or multiplied in full.
 */
#include "solvix/twoview/denormalize_3x3.h"

namespace solvix {

void denormalize_3x3(const double* m, double sx1, double sy1, double cx1, double cy1, double sx2,
                     double sy2, double cx2, double cy2, double* out) {
  double n[9];
  for (int r = 0; r < 3; ++r) {
    n[3 * r] = m[3 * r] / sx1;
    n[3 * r + 1] = m[3 * r + 1] / sy1;
    // Uses the two entries just divided, so it must come after them.
    n[3 * r + 2] = m[3 * r + 2] - cx1 * n[3 * r] - cy1 * n[3 * r + 1];
  }
  for (int c = 0; c < 3; ++c) {
    out[c] = sx2 * n[c] + cx2 * n[6 + c];
    out[3 + c] = sy2 * n[3 + c] + cy2 * n[6 + c];
    out[6 + c] = n[6 + c];
  }
}

}  // namespace solvix
