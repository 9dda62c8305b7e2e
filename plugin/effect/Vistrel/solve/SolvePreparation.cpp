/*
 * Turns solve settings and a track table into the arguments of a reconstruction, and turns the
 * reconstruction's output back into cameras and points. PrepareSolve runs the first half: it maps
 * the popup values to modes, sets the start intrinsics, derives the tuning block and builds the
 * filtered segment list. After the reconstruction, ConvertCameras and ConvertScenePoints undo the
 * pixel aspect, and EnoughFramesSolved judges the camera count. ConvertScenePoints has to receive
 * the very segment list the reconstruction was given, because points refer to segments by
 * position. No state is kept between calls.
 */
#include "plugin/effect/Vistrel/solve/SolvePreparation.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "kibo/M_MatrixOps.h"
#include "kibo/M_Orientation.h"
#include "solvix/math/camera_model.h"
#include "solvix/reconstruction/short_tracks.h"
#include "teskcore/debug/DebugDatabase.h"

namespace vistrel {
namespace {

// Zero is success; any other result leaves as a thrown std::int32_t, not as a std::exception, so a
// handler for std::exception does not catch it.
void ThrowIfKiboFailed(int result) {
  if (result != 0) throw static_cast<std::int32_t>(result);
}

}  // namespace

// kSpecifyAngleOfView has no case of its own: it and unknown values take the default, the one mode
// for which PrepareSolve reads knownFocalLength.
std::uint32_t IntrinsicModeOf(std::int32_t shot_type) {
  switch (shot_type) {
    case kFixedAngleOfView: return solvix::intrinsic_shared_focal;
    case kVariableZoom: return solvix::intrinsic_focal_per_frame;
    default: return solvix::intrinsic_focal_known;
  }
}

// Popup values 3, 4, 5 become 1, 2, 3; kAutoDetect and unknown values become 0. SolveMethodUsedOf
// is the way back and must change together with this.
std::uint32_t AlgoModeOf(std::int32_t solve_method) {
  switch (solve_method) {
    case kTypical: return 1;
    case kMostlyFlatScene: return 2;
    case kTripodPan: return 3;
    default: return 0;
  }
}

std::size_t build_track_segments(const TrackCell* table, std::uint64_t columns, std::uint64_t frames,
                                 solvix::track_segment* out) {
  if (frames == 0) return 0;
  std::size_t count = 0;
  for (std::uint64_t f = 0; f < frames; ++f) {
    const TrackCell* row = table + f * columns;
    for (std::uint64_t c = 0; c < columns; ++c) {
      // Only a positive status starts a segment. A column reading 5, 0, 0, -1, 2 gives the
      // half-open ranges [0, 3) and [4, 5); one reading 1, 1, 0 gives [0, 1) and [1, 3), since a
      // second positive status starts anew. A 0 with no positive status leading to it belongs to
      // no segment.
      if (row[c].status <= 0) continue;
      std::uint64_t end = f + 1;
      while (end < frames && table[end * columns + c].status == 0) ++end;
      out[count++] = {static_cast<std::int32_t>(c), 0, static_cast<std::int32_t>(f), static_cast<std::int32_t>(end)};
    }
  }
  return count;
}

// The focal length starts from the known value divided by the pixel aspect (2000 at aspect 2 gives
// 1000), or else from the mean of width and height (1920 x 1080 gives 1500). ConvertCameras
// multiplies by the aspect again.
PreparedSolve PrepareSolve(const SolveSettings& settings, const TrackCell* table, std::uint64_t columns,
                           std::uint64_t frames) {
  PreparedSolve solve;
  solve.intrinsic_mode = IntrinsicModeOf(settings.shotType);
  solve.algo_mode = AlgoModeOf(settings.solveMethod);
  // Full 32-bit sizes: a layer wider than 32767 pixels is solved as it is.
  solve.width = settings.width;
  solve.height = settings.height;
  solve.cx = static_cast<double>(solve.width) * 0.5;
  solve.cy = static_cast<double>(solve.height) * 0.5;
  // The known focal length is in square pixels (as the solved cameras give
  // theirs); the reconstruction's focal is in the layer's own pixels, its
  // vertical focal that times the pixel aspect.
  solve.focal = solve.intrinsic_mode == solvix::intrinsic_focal_known ? settings.knownFocalLength / settings.pixelAspect
                                          : static_cast<double>(solve.width + solve.height) * 0.5;

  solvix::derive_reconstruction_parameters(solve.params, solve.width, solve.height, settings.frameRate,
                                           solve.algo_mode);
  // Written after the derivation, so that these three settings hold whatever the derivation put
  // there.
  solve.params.final_sba_max_iterations = settings.optMaxIterations;
  solve.params.opt_keyframe_sba_max_iterations = settings.optKeyframeMaxIterations;
  solve.params.opt_keyframe_size = settings.optKeyframeSize;

  // Each cell starts at most one segment, so columns x frames is enough room; the second resize
  // cuts the list to the number found.
  solve.segments.resize(static_cast<std::size_t>(columns * frames));
  solve.segments.resize(build_track_segments(table, columns, frames, solve.segments.data()));
  // Numbering has to come before the filter: if the middle one of three segments is dropped, the
  // others keep 0 and 2. The filter in turn needs the minimum duration from the derived
  // parameters.
  for (std::size_t i = 0; i < solve.segments.size(); ++i) solve.segments[i].index = static_cast<std::int32_t>(i);
  solvix::remove_short_tracks(solve.segments, static_cast<std::int32_t>(solve.params.trajectory_min_duration));
  return solve;
}

std::int32_t SolveMethodUsedOf(int reconstruction_result) {
  switch (reconstruction_result) {
    case 1: return kTypical;
    case 2: return kMostlyFlatScene;
    case 3: return kTripodPan;
    default: return kAutoDetect;
  }
}

// The rotation is nine values in row order and the translation maps world to camera, hence the
// transposed product. With an identity rotation, t = (2, 0, 5) and aspect 2, the position is (-1,
// 0, -5); a focal length of 1500 becomes 3000.
CameraTransformMap ConvertCameras(const solvix::nview_reconstruction& reconstruction, double pixel_aspect) {
  CameraTransformMap cameras;
  for (const auto& [frame, camera] : reconstruction.cameras) {
    const auto& r = camera.rotation;
    const auto& t = camera.translation;
    CameraTransform transform;
    // The centre -R^T t.
    transform.positionX = -(r[0] * t[0] + r[3] * t[1] + r[6] * t[2]) / pixel_aspect;
    transform.positionY = -(r[1] * t[0] + r[4] * t[1] + r[7] * t[2]);
    transform.positionZ = -(r[2] * t[0] + r[5] * t[1] + r[8] * t[2]);
    M_Matrix4 rotation;
    // The loop below fills only the upper 3 x 3 part; the identity supplies the fourth row and
    // column.
    ThrowIfKiboFailed(M_IdentityMatrix4(rotation));
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) rotation[i][j] = r[3 * i + j];
    double parts[12] = {};
    ThrowIfKiboFailed(M_DecomposeMatrix4(rotation, parts, 0));
    transform.rotationX = parts[9];
    transform.rotationY = parts[10];
    transform.rotationZ = parts[11];
    transform.focalLength = camera.focal * pixel_aspect;
    cameras.emplace(frame, transform);
  }
  return cameras;
}

ScenePointVector ConvertScenePoints(const solvix::nview_reconstruction& reconstruction,
                                    const std::vector<solvix::track_segment>& segments, double pixel_aspect) {
  ScenePointVector points;
  points.reserve(reconstruction.points3d.size());
  for (std::size_t i = 0; i < reconstruction.points3d.size(); ++i) {
    const auto& p = reconstruction.points3d[i];
    // The track number is a position in the filtered list, not a segment's `index` or column: with
    // indices 0 and 2 left, track 1 is the segment with index 2. A number out of range throws
    // std::out_of_range.
    const solvix::track_segment& segment = segments.at(reconstruction.points3d_tracks.at(i));
    // Passing through uint32 undoes the narrowing of build_track_segments without sign extension,
    // so a column above 2147483647 comes back as it was.
    points.push_back({p[0] / pixel_aspect, p[1], p[2], segment.first_frame, segment.end_frame,
                      static_cast<std::uint64_t>(static_cast<std::uint32_t>(segment.column))});
  }
  return points;
}

std::int32_t SolveSuccessThreshold() {
  char fallback[16];
  std::snprintf(fallback, sizeof fallback, "%i", 50);
  const std::string entry =
      teskcore::debug::DebugDatabase::Instance().GetEntry("VistrelSolveSucessPercentage", fallback);
  // Text without a leading number reads as 0, and then a single solved camera passes
  // EnoughFramesSolved.
  return static_cast<std::int32_t>(std::atol(entry.c_str()));
}

// The comparison is strict: at threshold 50, 50 cameras for 100 frames are too few and 51 are
// enough.
bool EnoughFramesSolved(std::size_t solved_cameras, std::int32_t analyzed_frames, std::int32_t threshold) {
  const double percentage = static_cast<double>(solved_cameras) / static_cast<double>(analyzed_frames) * 100.0;
  return !(threshold >= percentage);
}

}  // namespace vistrel
