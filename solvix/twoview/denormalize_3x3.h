// A 3x3 image transform between normalised coordinates turned into one
// between pixels: K2 M K1^-1 with K = [[sx, 0, cx], [0, sy, cy], [0, 0, 1]].
#pragma once

namespace solvix {

// Callers pass sx = focal and sy = focal * aspect of each view. m and out
// are row-major and must not overlap.
void denormalize_3x3(const double* m, double sx1, double sy1, double cx1, double cy1, double sx2,
                     double sy2, double cx2, double cy2, double* out);

}  // namespace solvix
