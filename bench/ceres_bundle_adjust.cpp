// The peer of bundle_adjust: the same BAL file adjusted by Ceres, so the two
// can be compared on time and final error. The cost is the BAL camera's own
// (Rodrigues rotation, translation, focal, k1, k2; the camera looks down -z)
// with k1 and k2 held at 0. Camera 0 keeps its pose but not its focal, as in
// bundle_adjust. One thread, at most 100 iterations. The last line is the
// JSON summary of bundle_adjust plus "solver".
//
//   ceres_bundle_adjust FILE.bal [SPARSE_SCHUR|ITERATIVE_SCHUR]
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <ceres/ceres.h>
#include <ceres/rotation.h>

#include "bench/bal_file.h"
#include "bench/process_report.h"
#include "solvix/math/blas_runtime.h"

namespace {

using vistrel::bench::loaded_libraries;
using vistrel::bench::peak_rss_kb;

using vistrel::bench::bal_observation;
using vistrel::bench::bal_problem;
using vistrel::bench::load_bal;
using vistrel::bench::point_cameras;

// Residual of one observation: predicted minus observed pixel, in the BAL
// camera (x_c = R X + t, image point -x_c.xy / x_c.z, radial distortion).
struct bal_reprojection {
  double x, y;

  template <class T>
  bool operator()(const T* camera, const T* point, T* residual) const {
    T p[3];
    ceres::AngleAxisRotatePoint(camera, point, p);
    for (int i = 0; i < 3; ++i) p[i] += camera[3 + i];
    const T u = -p[0] / p[2];
    const T v = -p[1] / p[2];
    const T r2 = u * u + v * v;
    const T distortion = 1.0 + r2 * (camera[7] + camera[8] * r2);
    residual[0] = camera[6] * distortion * u - x;
    residual[1] = camera[6] * distortion * v - y;
    return true;
  }
};


}  // namespace

int main(int argc, char** argv) {
  constexpr const char* kUsage = "usage: ceres_bundle_adjust FILE.bal [SPARSE_SCHUR|ITERATIVE_SCHUR]\n";
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || argc > 3 || argv[1][0] == '-') {
    if (argc >= 2 && argv[1][0] == '-') std::fprintf(stderr, "ceres_bundle_adjust: unknown option %s\n", argv[1]);
    std::fputs(kUsage, stderr);
    return 2;
  }
  // Links the vision library's BLAS glue, so the peer starts with the same
  // BLAS thread default as bundle_adjust.
  std::printf("BLAS threads: %d\n", solvix::math::blas_thread_count());
  const std::string solver = argc == 3 ? argv[2] : "SPARSE_SCHUR";
  ceres::LinearSolverType linear_solver = ceres::SPARSE_SCHUR;
  if (solver == "ITERATIVE_SCHUR") {
    linear_solver = ceres::ITERATIVE_SCHUR;
  } else if (solver != "SPARSE_SCHUR") {
    std::fprintf(stderr, "unknown solver %s; use SPARSE_SCHUR or ITERATIVE_SCHUR\n",
                 solver.c_str());
    return 2;
  }
  // A held distortion would stay at the file's values, not at 0: the file is
  // refused as bundle_adjust refuses it, so both programs solve one problem.
  std::optional<bal_problem> loaded = load_bal(argv[1], point_cameras::any);
  if (!loaded) return 2;
  bal_problem& bal = *loaded;
  const long rss_start = peak_rss_kb();

  // Shared by many blocks, so the problem must not delete them.
  ceres::Problem::Options problem_options;
  problem_options.manifold_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
  ceres::Problem problem(problem_options);
  const auto free_camera = std::make_unique<ceres::SubsetManifold>(9, std::vector<int>{7, 8});
  const auto first_camera =
      std::make_unique<ceres::SubsetManifold>(9, std::vector<int>{0, 1, 2, 3, 4, 5, 7, 8});
  for (const bal_observation& o : bal.observations) {
    auto* cost = new ceres::AutoDiffCostFunction<bal_reprojection, 2, 9, 3>(
        new bal_reprojection{o.x, o.y});
    problem.AddResidualBlock(cost, nullptr, bal.cameras[static_cast<std::size_t>(o.camera)].data(),
                             bal.points[static_cast<std::size_t>(o.point)].data());
  }
  // Points first: they are eliminated into the reduced camera system.
  auto ordering = std::make_shared<ceres::ParameterBlockOrdering>();
  for (auto& point : bal.points)
    if (problem.HasParameterBlock(point.data())) ordering->AddElementToGroup(point.data(), 0);
  for (std::size_t c = 0; c < bal.cameras.size(); ++c) {
    double* camera = bal.cameras[c].data();
    if (!problem.HasParameterBlock(camera)) continue;
    problem.SetManifold(camera, c == 0 ? first_camera.get() : free_camera.get());
    ordering->AddElementToGroup(camera, 1);
  }

  ceres::Solver::Options options;
  options.linear_solver_type = linear_solver;
  options.linear_solver_ordering = ordering;
  options.num_threads = 1;
  options.max_num_iterations = 100;
  options.function_tolerance = 1e-10;
  options.logging_type = ceres::SILENT;
  ceres::Solver::Summary summary;
  const auto start = std::chrono::steady_clock::now();
  ceres::Solve(options, &problem, &summary);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const long rss_end = peak_rss_kb();

  const double observations = static_cast<double>(bal.observations.size());
  const double initial_rms = std::sqrt(2.0 * summary.initial_cost / (2.0 * observations));
  const double final_rms = std::sqrt(2.0 * summary.final_cost / (2.0 * observations));
  const int iterations = summary.num_successful_steps + summary.num_unsuccessful_steps;

  std::printf("%s\n", summary.BriefReport().c_str());
  std::printf("stop: %s\n", summary.message.c_str());
  std::printf("linear solver: %s, sparse library: %s, dense library: %s\n",
              ceres::LinearSolverTypeToString(summary.linear_solver_type_used),
              ceres::SparseLinearAlgebraLibraryTypeToString(
                  summary.sparse_linear_algebra_library_type),
              ceres::DenseLinearAlgebraLibraryTypeToString(
                  summary.dense_linear_algebra_library_type));
  for (const char* lib : {"blas", "lapack", "atlas", "openblas", "cholmod"})
    for (const std::string& path : loaded_libraries(lib))
      std::printf("library: %s\n", path.c_str());
  std::printf("peak RSS: %.1f MB at start, %.1f MB at end (growth %.1f MB)\n",
              rss_start / 1024.0, rss_end / 1024.0, (rss_end - rss_start) / 1024.0);
  std::printf(
      "adjustment: %.3f s (preprocessing %.3f, residuals %.3f, jacobians %.3f, "
      "linear solver %.3f)\n",
      seconds, summary.preprocessor_time_in_seconds, summary.residual_evaluation_time_in_seconds,
      summary.jacobian_evaluation_time_in_seconds, summary.linear_solver_time_in_seconds);
  std::printf(
      "{\"cameras\":%zu,\"points\":%zu,\"observations\":%zu,\"iterations\":%d,"
      "\"initial_rms_px\":%.6f,\"final_rms_px\":%.6f,\"seconds\":%.6f,\"solver\":\"%s\",%s}\n",
      bal.cameras.size(), bal.points.size(), bal.observations.size(), iterations, initial_rms,
      final_rms, seconds, solver.c_str(), vistrel::bench::blas_json_fields().c_str());
  return summary.IsSolutionUsable() ? 0 : 1;
}
