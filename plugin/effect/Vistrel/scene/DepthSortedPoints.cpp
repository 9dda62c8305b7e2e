/*
 * Takes solved points into a camera's space and hands those that pass the frame and depth tests to
 * a visitor. VisitScenePoints does the walk; CollectDepthSortedPoints binds it to a visitor that
 * fills the caller's map, and GetNearestPointDepth to one that keeps a running minimum. Both
 * results are bound with boost::ref, because bind would otherwise store a copy and the caller
 * would see no change. Points are cut by their z but ordered and compared by straight-line
 * distance.
 */
#include "plugin/effect/Vistrel/scene/DepthSortedPoints.h"

#include <boost/bind/bind.hpp>
#include <boost/function/function_base.hpp>

#include <algorithm>
#include <cmath>

#include "plugin/effect/Vistrel/scene/SceneGeometry.h"

namespace vistrel {
namespace {

double Length(const std::array<double, 3>& p) { return std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]); }

// A stored frame widened with its sign, then read as unsigned.
std::uint64_t Widened(std::int32_t frame) { return static_cast<std::uint64_t>(static_cast<std::int64_t>(frame)); }

}  // namespace

void VisitScenePoints(ScenePointVisitor visitor, const ScenePoint* first, const ScenePoint* end, bool frame_filter,
                      std::uint64_t frame, const M_Matrix4& view, double scale, std::int32_t width,
                      std::int32_t height, double depth_offset) {
  // Checked up front, so an empty visitor throws even when there are no points to visit.
  if (visitor.empty()) throw boost::bad_function_call();
  std::uint64_t i = 0;
  // The index advances for skipped points too, so it remains the point's position in storage.
  for (const ScenePoint* p = first; p != end; ++p, ++i) {
    // The end frame is exclusive: a track from 5 to 8 shows on 5, 6 and 7. A stored first frame of
    // -1 widens to the largest unsigned value, so such a point passes for no frame.
    if (frame_filter && !(Widened(p->firstFrame) <= frame && frame < Widened(p->endFrame))) continue;
    const std::array<double, 3> l = ScenePointToLayerSpace({p->x, p->y, p->z}, width, height, scale, depth_offset);
    const std::array<double, 3> q = {l[0] * view[0][0] + l[1] * view[1][0] + l[2] * view[2][0] + view[3][0],
                                     l[0] * view[0][1] + l[1] * view[1][1] + l[2] * view[2][1] + view[3][1],
                                     l[0] * view[0][2] + l[1] * view[1][2] + l[2] * view[2][2] + view[3][2]};
    if (q[2] < kNearestShownDepth) continue;
    visitor(q, i, {p->firstFrame, p->endFrame});
  }
}

void InsertZSortValue(const std::array<double, 3>& point, std::uint64_t index,
                      std::pair<std::int32_t, std::int32_t> frames, DepthSortedPoints& sorted) {
  sorted.insert({Length(point), ZSortValue{index, point, frames.first, frames.second}});
}

void KeepNearestDistance(const std::array<double, 3>& point, std::uint64_t, double& nearest) {
  const double d = Length(point);
  // Zero can mean "none yet" because a visited point has a depth of at least 0.1 and so a distance
  // above zero. Distances 5, 3, 4 leave 5, 3, 3.
  nearest = nearest == 0.0 ? d : std::min(nearest, d);
}

void CollectDepthSortedPoints(const ScenePoint* first, const ScenePoint* end, bool frame_filter, std::uint64_t frame,
                              const M_Matrix4& view, double scale, std::int32_t width, std::int32_t height,
                              double depth_offset, DepthSortedPoints& sorted) {
  using namespace boost::placeholders;
  // Adds to the map without clearing it first.
  VisitScenePoints(boost::bind(&InsertZSortValue, _1, _2, _3, boost::ref(sorted)), first, end, frame_filter, frame,
                   view, scale, width, height, depth_offset);
}

double GetNearestPointDepth(double pixel_aspect, std::int32_t width, std::int32_t height, double zoom,
                            const boost::shared_ptr<CameraTransformMap>& cameras,
                            const boost::shared_ptr<ScenePointVector>& points) {
  if (!cameras || cameras->empty()) return 0.0;
  const auto& [key, camera] = *cameras->begin();
  CameraMatrices matrices;
  if (!BuildCameraMatrices(pixel_aspect, 1.0f, 1.0f, width, height, zoom, camera, matrices)) return 0.0;
  if (!points || points->empty()) return 0.0;
  double nearest = 0.0;
  using namespace boost::placeholders;
  // The visitor's third argument, the frame pair, is dropped by bind. The height serves as the
  // scale: with 1920 by 1080, an x of 0.1 lands at 108 + 960 = 1068.
  VisitScenePoints(boost::bind(&KeepNearestDistance, _1, _2, boost::ref(nearest)), points->data(),
                   points->data() + points->size(), true, key, matrices.view, height, width, height, zoom);
  return nearest != 0.0 ? nearest : camera.focalLength;
}

}  // namespace vistrel
