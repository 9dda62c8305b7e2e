// Start rotations of in-between frames: the two bracketing rotations blended
// on the unit-quaternion sphere.
#pragma once

namespace solvix {

// Unit quaternion (w, x, y, z) of a row-major rotation.
void rotation_to_quaternion(const double* R, double& w, double& x, double& y, double& z);

// The rotation at t in [0, 1] between Ra (t = 0) and Rb (t = 1) along the
// shorter arc; a plain blend when the two are within 5e-7 of each other.
void interpolate_rotation(const double* Ra, const double* Rb, double t, double* out);

}  // namespace solvix
