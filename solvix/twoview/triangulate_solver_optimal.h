// Optimal two-view triangulation (Hartley and Sturm): both observations are
// moved to the nearest pair of points that satisfies the epipolar constraint
// exactly (least total squared image distance, a root of a degree-6
// polynomial), then the point is triangulated linearly from that pair.
#pragma once

#include "solvix/math/polynomial_roots.h"

#include <cstdint>
#include <vector>

namespace solvix {

// The linear least-squares triangulation of a corrected pair by DGELSS.
struct triangulation_least_squares {
  double a[12] = {};             // 4 x 3, column-major
  double b[4] = {};              // right-hand side, then the solution
  double singular_values[3] = {};
  std::vector<double> work;      // DGELSS workspace
  std::uint8_t lapack_failure = 0;
};

// Cameras are [M | m], M row-major 3x3: X projects to M X + m. Returns false
// (setting lapack_failure) when DGELSS fails; otherwise X is ls.b[0..2].
bool triangulate_lapack_solve(triangulation_least_squares& ls, const double* m1, const double* q1,
                              const double* m2, const double* q2, double x1, double y1, double x2,
                              double y2);

// The two steps of the correction that carry its tie and degenerate rules,
// in the frames where both observations sit at the origin and the epipoles at
// (1, 0, f1) and (1, 0, f2), with a, b, c, d the lower-right 2x2 block of F.
struct epipolar_pencil {
  double a, b, c, d, f1, f2;

  // Squared image distance of both observations to the epipolar lines of t.
  double cost(double t) const;
  // The same as t goes to infinity.
  double cost_at_infinity() const;
};

// Among the real parts of the roots, the one of least cost (the first on
// ties; non-finite costs never win). at_infinity is set when t = infinity is
// strictly cheaper; a tie keeps the root.
double least_cost_parameter(const epipolar_pencil& pencil, const double* roots, int count,
                            bool& at_infinity);

// Homogeneous corrected points (x, y, w) of parameter t (or of infinity) in
// the moved frames. At infinity the second is (f2 c², -a c, a² + f2² c²),
// which stays defined when c = 0.
void corrected_points(const epipolar_pencil& pencil, double t, bool at_infinity, double* xi1,
                      double* xi2);

struct triangulate_solver_optimal {
  rpoly root_finder;
  std::vector<double> root_work;  // the root finder's seven arrays of 7 doubles
  triangulation_least_squares least_squares;
  double point[3] = {};  // the triangulated point, valid when error is 0
  std::uint8_t error = 0;

  // Sizes the work vectors (a DGELSS workspace query); sets `error` and the
  // LAPACK failure flag when the query fails.
  void allocate();

  // Releases the least-squares work vector.
  void free_work();

  // F with x2ᵀ F x1 = 0 for the cameras (M1 | m1), (M2 | m2); e1 the epipole in
  // view 1 (F e1 = 0), e2 in view 2 (Fᵀ e2 = 0); (x1, y1), (x2, y2) the
  // observations in the cameras' image coordinates. Sets `error` when no point
  // results: an observation on its epipole (when only one is, `point` holds
  // the other camera's centre, still flagged), a root-finder or DGELSS failure,
  // or a non-finite correction or point. Allocates nothing.
  void solve(const double* m1, const double* q1, const double* m2, const double* q2,
             const double* f, const double* e1, const double* e2, double x1, double y1,
             double x2, double y2);

  // The same operation under the name the known-camera callers use.
  void solve_with_cameras(const double* m1, const double* q1, const double* m2, const double* q2,
                          const double* f, const double* e1, const double* e2, double x1,
                          double y1, double x2, double y2) {
    solve(m1, q1, m2, q2, f, e1, e2, x1, y1, x2, y2);
  }
};

}  // namespace solvix
