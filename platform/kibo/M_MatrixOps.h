// Building and combining 4x4 matrices. The matrix being built is the last
// argument; points are row vectors, so in p * A * B the A acts first.
#pragma once

#include "kibo/KiboErrors.h"
#include "kibo/M_Matrix.h"

int M_IdentityMatrix4(M_Matrix4& m);

// out := a * b; `out` may be `a` or `b`.
int M_ConcatMatrix4(const M_Matrix4& a, const M_Matrix4& b, M_Matrix4& out);

// m := m * S with S = diag(sx, sy, sz, 1): scales after what m does.
int M_ScaleMatrix4(double sx, double sy, double sz, M_Matrix4& m);

// m := m * T with T the translation by (tx, ty, tz) in row 3.
int M_TranslateMatrix4(double tx, double ty, double tz, M_Matrix4& m);

// R = rotation about x by rx, then about y by ry, then about z by rz;
// right-handed, radians (for row vectors R = Rx * Ry * Rz). With `order` 0,
// m := R * m (the rotation acts in m's own frame, before m); with 1,
// m := m * R (after m). Any other `order` is kKibo_BadArgument.
int M_RotateMatrix4XYZPlus(double rx, double ry, double rz, int order, M_Matrix4& m);

// out := in^-1; `out` may be `in`. A singular matrix gives kKibo_SingularMatrix,
// leaves `out` untouched and is reported through the library's report hook.
int M_InverseMatrix4(const M_Matrix4& in, M_Matrix4& out);

// As M_InverseMatrix4 but never reports.
int M_InverseMatrix4Quiet(const M_Matrix4& in, M_Matrix4& out);

// out := in^T; `out` may be `in`.
int M_TransposeMatrix4(const M_Matrix4& in, M_Matrix4& out);
