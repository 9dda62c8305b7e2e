// The utility library's geometric types.
//
// A point is a row vector multiplied from the left: p' = p * M, with the
// translation in row 3 of a 4x4 matrix. Matrices are stored row by row and
// are layout-compatible with double[4][4] (double[3][3] for M_Matrix3).
#pragma once

#include "kibo/KiboErrors.h"

struct M_Point3 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
};

struct M_Point4 {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;
};

// The plane a*x + b*y + c*z + d = 0; (a, b, c) is a unit normal when the
// library made it.
struct M_Plane {
  double a = 0.0;
  double b = 0.0;
  double c = 0.0;
  double d = 0.0;
};

// A ray as two consecutive 4-vectors; only x, y, z of each are used.
struct M_Ray {
  M_Point4 origin;
  M_Point4 direction;
};

struct M_Matrix3 {
  double m[3][3];

  double* operator[](int row) { return m[row]; }
  const double* operator[](int row) const { return m[row]; }

  // Every element within eps of the identity's (|m[i][j] - delta_ij| <= eps).
  bool IsIdentityWithinEpsilon(double eps) const;
};

struct M_Matrix4 {
  double m[4][4];

  double* operator[](int row) { return m[row]; }
  const double* operator[](int row) const { return m[row]; }

  // (p.x, p.y, p.z, 1) * M, divided by its fourth coordinate. Returns 0, or
  // kKibo_DegenerateInput with `out` untouched when that coordinate is 0.
  int TransformPointAndDivide(const M_Point3& p, M_Point3& out) const;

  // Every element within eps of the identity's (|m[i][j] - delta_ij| <= eps).
  bool IsIdentityWithinEpsilon(double eps) const;
};

static_assert(sizeof(M_Matrix4) == sizeof(double[4][4]));
static_assert(sizeof(M_Matrix3) == sizeof(double[3][3]));
