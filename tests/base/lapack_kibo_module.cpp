// The part of the kibo-carrying module that uses kibo, so the host's utility
// library and its LAPACK load with the module, as they do with the plug-in.
#include "kibo/M_Plane.h"

// Fits a plane to four points of z = 1 and returns the normal's z, +-1.
extern "C" __attribute__((visibility("default"))) double module_kibo_plane_normal_z() {
  const M_Point3 points[4] = {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}};
  M_Plane plane;
  M_Point3 centroid;
  if (M_GetPlaneEquation(points, 4, plane, centroid) != 0) return 0.0;
  return plane.c;
}
