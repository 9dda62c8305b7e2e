// Walks over the solved points as one frame's camera sees them: each point
// in the camera's space, with its index and track frames, for the points the
// frame shows in front of the camera; the points ordered by distance from
// the camera; and the distance that sizes the overlay's points.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <utility>

#include <boost/function.hpp>
#include <boost/shared_ptr.hpp>

#include "kibo/M_Matrix.h"
#include "plugin/effect/Vistrel/solve/SolveResults.h"

namespace vistrel {

// Closer than this to the camera's plane a point is not shown.
inline constexpr double kNearestShownDepth = 0.1;

// A point as the depth-sorted map holds it.
struct ZSortValue {
  std::uint64_t index = 0;         // in the ScenePointVector
  std::array<double, 3> point{};   // camera space
  std::int32_t firstFrame = 0;
  std::int32_t endFrame = 0;       // exclusive
};

// By distance from the camera, ascending; an equal distance goes after the
// ones already there.
using DepthSortedPoints = std::multimap<double, ZSortValue>;

// (camera-space point, index, (first frame, end frame)).
using ScenePointVisitor =
    boost::function<void(const std::array<double, 3>&, std::uint64_t, std::pair<std::int32_t, std::int32_t>)>;

// Calls the visitor for each point, counting positions from `first`: with
// the frame filter, only points whose track spans `frame` (compared as
// unsigned 64-bit numbers, so a negative frame matches none); each taken to
// layer space (x scale + width/2, y scale + height/2, z scale - depth
// offset), through `view` as a row vector without division, and skipped when
// its depth is below kNearestShownDepth. An empty visitor throws
// boost::bad_function_call.
void VisitScenePoints(ScenePointVisitor visitor, const ScenePoint* first, const ScenePoint* end, bool frame_filter,
                      std::uint64_t frame, const M_Matrix4& view, double scale, std::int32_t width,
                      std::int32_t height, double depth_offset);

void InsertZSortValue(const std::array<double, 3>& point, std::uint64_t index,
                      std::pair<std::int32_t, std::int32_t> frames, DepthSortedPoints& sorted);
// The distance of the nearest point seen so far; 0 before the first.
void KeepNearestDistance(const std::array<double, 3>& point, std::uint64_t index, double& nearest);

void CollectDepthSortedPoints(const ScenePoint* first, const ScenePoint* end, bool frame_filter, std::uint64_t frame,
                              const M_Matrix4& view, double scale, std::int32_t width, std::int32_t height,
                              double depth_offset, DepthSortedPoints& sorted);

// The distance at which a point is drawn at three times the track-point
// size: the nearest point the first camera (lowest frame) sees at its own
// frame, by the view of BuildCameraMatrices (scale (1, 1), depth offset
// `zoom`), or that camera's focal length when it sees none. 0 without
// cameras, without points or when that camera's matrix cannot be inverted;
// a failing matrix operation is thrown as its integer. It depends on the
// solve alone, so every frame of one solve sizes its points alike.
double GetNearestPointDepth(double pixel_aspect, std::int32_t width, std::int32_t height, double zoom,
                            const boost::shared_ptr<CameraTransformMap>& cameras,
                            const boost::shared_ptr<ScenePointVector>& points);

}  // namespace vistrel
