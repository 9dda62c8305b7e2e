// Real roots of a x^3 + b x^2 + c x + d = 0.
#pragma once

namespace solvix {

// Writes the real roots, unsorted, to the first entries of `roots` and returns
// their number (0 to 3); none when a coefficient is not finite. Every
// degenerate leading coefficient is handled; a
// root behind a division that would overflow is dropped. A true cubic is
// solved in the trigonometric form when it has three real roots, else in a
// hyperbolic form, each from whichever end is numerically safer.
int cubic_roots_real(double a, double b, double c, double d, double roots[3]);

}  // namespace solvix
