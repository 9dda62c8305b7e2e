// The steps of a camera solve before and after the reconstruction, as pure
// functions of the settings and the track table: the modes, the start
// intrinsics and tuning block, the track segments, the solve method that
// ran, and the cameras and scene points in the effect's form.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "plugin/effect/Vistrel/solve/SolveResults.h"
#include "solvix/math/nview_reconstruction.h"
#include "solvix/math/reconstruction_parameters.h"
#include "solvix/math/track_segment.h"
#include "solvix/math/tracking_feature.h"

namespace vistrel {

using TrackCell = solvix::tracking::tracking_feature<float>;

// Shot Type and Solve Method popup values.
enum ShotType : std::int32_t { kFixedAngleOfView = 1, kVariableZoom = 2, kSpecifyAngleOfView = 4 };
enum SolveMethod : std::int32_t { kAutoDetect = 1, kTypical = 3, kMostlyFlatScene = 4, kTripodPan = 5 };

// Everything a solve depends on besides the track table.
struct SolveSettings {
  std::int32_t width = 0;  // layer pixels; used at full 32-bit width
  std::int32_t height = 0;
  double pixelAspect = 1.0;
  double frameRate = 0.0;  // frames per second
  std::int32_t shotType = kFixedAngleOfView;
  double knownFocalLength = 0.0;  // pixels of the displayed width (W x aspect), from the angle of view
  std::int32_t solveMethod = kAutoDetect;
  std::uint32_t optMaxIterations = 0;
  std::uint32_t optKeyframeMaxIterations = 1;
  std::uint32_t optKeyframeSize = 100;
};

// The arguments of the reconstruction entry that the settings decide.
struct PreparedSolve {
  std::uint32_t intrinsic_mode = 0;  // 0 focal known, 1 one for the shot, 2 one per frame
  std::uint32_t algo_mode = 0;       // 0 automatic, 1 3D, 2 planar, 3 rotation only
  std::int64_t width = 0;
  std::int64_t height = 0;
  double focal = 0.0;
  double cx = 0.0;
  double cy = 0.0;
  solvix::reconstruction_parameters params;
  // Short segments dropped; `index` is the position before dropping.
  std::vector<solvix::track_segment> segments;
};

std::uint32_t IntrinsicModeOf(std::int32_t shot_type);
std::uint32_t AlgoModeOf(std::int32_t solve_method);

// The segments of a frame-major table of `frames` rows of `columns` cells,
// written to `out` (room for columns x frames) by first frame, then column;
// returns their number. A positive status starts a segment, the statuses 0
// right below it continue it; `index` is left as it is.
std::size_t build_track_segments(const TrackCell* table, std::uint64_t columns, std::uint64_t frames,
                                 solvix::track_segment* out);

// Modes, intrinsics, the tuning block with its derived fields and the three
// optimiser overrides, and the numbered, filtered segments.
PreparedSolve PrepareSolve(const SolveSettings& settings, const TrackCell* table, std::uint64_t columns,
                           std::uint64_t frames);

// The Solve Method the reconstruction's result names: 1 -> 3, 2 -> 4, 3 -> 5,
// anything else 1.
std::int32_t SolveMethodUsedOf(int reconstruction_result);

// One camera per reconstructed frame. A failing host matrix operation is
// thrown as its integer.
CameraTransformMap ConvertCameras(const solvix::nview_reconstruction& reconstruction, double pixel_aspect);

// One point per reconstructed 3D point, with its segment's frames and slot.
ScenePointVector ConvertScenePoints(const solvix::nview_reconstruction& reconstruction,
                                    const std::vector<solvix::track_segment>& segments, double pixel_aspect);

// The debug-database entry "VistrelSolveSucessPercentage" read as atol reads
// it (50 when absent).
std::int32_t SolveSuccessThreshold();

// Whether more than `threshold` per cent of the analysed frames have a camera.
bool EnoughFramesSolved(std::size_t solved_cameras, std::int32_t analyzed_frames, std::int32_t threshold);

}  // namespace vistrel
