// Reading a matrix back into its parts, and aiming one.
#pragma once

#include "kibo/KiboErrors.h"
#include "kibo/M_Matrix.h"

// Splits the affine part of m (column 3 is ignored) as
//   m = Scale * Shear * Rotation * Translation   (row vectors: scale acts first)
// into twelve doubles: out[0..2] translation, out[3..5] scale x, y, z,
// out[6..8] shear xy, xz, yz, out[9..11] the rotation angles x, y, z of
// M_RotateMatrix4XYZPlus (rotating the identity by them rebuilds the rotation;
// ry in [-pi/2, pi/2], rx and rz in [-pi, pi]; at ry = +-pi/2 rz is 0).
// A mirror makes all three scales negative. `flags` must be 0. A linear part
// without full rank is kKibo_DegenerateInput; `out` is untouched on failure.
int M_DecomposeMatrix4(const M_Matrix4& m, double out[12], int flags);

// The rotation angles (out[9..11] of M_DecomposeMatrix4) alone, in radians.
int M_GetOrderedXYZRotationFromMatrix(const M_Matrix4& m, double angles[3]);

// A pure rotation whose row 2 is unit(target - eye), row 0 is perpendicular to
// `up` and row 1 completes a right-handed frame (so row 1 leans towards `up`;
// looking along +z with up +y gives the identity). An `up` parallel to the
// view direction is replaced by the world axis least aligned with it.
// eye == target is kKibo_DegenerateInput with `out` untouched.
int M_LookAtMatrix(const M_Point3& eye, const M_Point3& target, const M_Point3& up,
                   M_Matrix4& out);
