// Planes through points, and where a ray meets them.
#pragma once

#include "kibo/KiboErrors.h"
#include "kibo/M_Matrix.h"

// Least-squares plane through `count` points: `centroid` is their mean and the
// plane's unit normal the direction of least spread (smallest eigenvector of
// their scatter matrix). Fewer than 3 points is kKibo_DegenerateInput and a
// non-converging eigen-solver kKibo_LapackFailure; both leave the outputs
// untouched. Collinear or coincident points give some plane through them.
int M_GetPlaneEquation(const M_Point3* points, int count, M_Plane& plane, M_Point3& centroid);

// The plane through `point` with the direction of `normal` (made unit).
// A zero normal is kKibo_DegenerateInput with `plane` untouched.
int M_GetPlaneEquation2(const M_Point3& point, const M_Point3& normal, M_Plane& plane);

// Where the line through ray.origin along ray.direction meets the plane, also
// behind the origin. `hit` is true with the point in `point`; a direction
// parallel to the plane (or zero) gives false with `point` untouched.
// `reserved` must be null and `options` 0 (kKibo_BadArgument otherwise).
int M_RayIntersectPlane(const M_Plane& plane, const M_Matrix4* reserved, const M_Ray& ray,
                        M_Point3& point, int options, bool& hit);
