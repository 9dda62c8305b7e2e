/*
 * Carries points from a layer to the world, from the world into a camera layer's frame, and on to
 * a composition pixel. Stream values come through CompStreamValue, which acquires the stream
 * suite, reads one value and releases the suite again. ProjectThroughCompCamera builds on
 * WorldToCompCamera, which undoes the turn and move that LayerPointToWorld ends with. Nothing is
 * kept between calls, so a result reflects the host's state at that moment.
 */
#include "tests/support/comp_camera.h"

#include <stdexcept>
#include <string>

#include <Eigen/Geometry>

#include "lumora/LF_Constants.h"
#include "lumora/suites/CompositionSuites.h"

namespace vistrel::support {
namespace {

constexpr double kDegree = 3.14159265358979323846 / 180.0;

// Uses x, y and z and ignores the fourth component. The rightmost factor acts first; (0, 0, 90)
// turns +x into +y.
Eigen::Matrix3d Orientation(const Eigen::Vector4d& degrees) {
  return (Eigen::AngleAxisd(degrees.z() * kDegree, Eigen::Vector3d::UnitZ()) *
          Eigen::AngleAxisd(degrees.y() * kDegree, Eigen::Vector3d::UnitY()) *
          Eigen::AngleAxisd(degrees.x() * kDegree, Eigen::Vector3d::UnitX()))
      .toRotationMatrix();
}

// An unknown layer id throws here, before LayerPointToWorld reads a stream.
bool HasExtent(lumora::host::Host& host, std::int32_t layer_id) {
  const lumora::host::Layer* layer = host.Comp().FindLayer(layer_id);
  if (layer == nullptr) throw std::invalid_argument("no layer " + std::to_string(layer_id));
  return layer->object_type != QXGP_ObjectType_CAMERA && layer->object_type != QXGP_ObjectType_LIGHT;
}

}  // namespace

Eigen::Vector4d CompStreamValue(lumora::host::Host& host, std::int32_t layer_id, std::int32_t stream,
                                const LF_Time& comp_time) {
  const void* table = nullptr;
  if (host.BasicSuite()->AcquireSuite(QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, &table) != LF_Err_NONE) {
    throw std::runtime_error("no stream suite");
  }
  const auto* streams = static_cast<const QXGP_StreamSuite9*>(table);
  QXGP_StreamValue value{};
  std::int32_t type = 0;
  const LF_Err error = streams->get_layer_stream_value(reinterpret_cast<QXGP_LayerH>(static_cast<intptr_t>(layer_id)),
                                                       stream, 1, &comp_time, 0, &value, &type);
  // Released before the error check, so the throw below cannot leave the suite held.
  host.BasicSuite()->ReleaseSuite(QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION);
  if (error != LF_Err_NONE) throw std::runtime_error("stream " + std::to_string(stream) + " unreadable");
  return {value.val.v[0], value.val.v[1], value.val.v[2], value.val.v[3]};
}

Eigen::Vector3d LayerPointToWorld(lumora::host::Host& host, std::int32_t layer_id, const LF_Time& comp_time,
                                  const Eigen::Vector3d& local) {
  Eigen::Vector3d p = local;
  if (HasExtent(host, layer_id)) {
    const Eigen::Vector4d anchor = CompStreamValue(host, layer_id, lumora::host::kAnchorStream, comp_time);
    const Eigen::Vector4d scale = CompStreamValue(host, layer_id, lumora::host::kScaleStream, comp_time);
    // With anchor (100, 50, 0) and scale 50, local (120, 50, 0) becomes (10, 0, 0).
    p = (local - anchor.head<3>()).cwiseProduct(scale.head<3>() / 100.0);
  }
  const Eigen::Matrix3d r = Orientation(CompStreamValue(host, layer_id, lumora::host::kOrientationStream, comp_time));
  return r * p + CompStreamValue(host, layer_id, lumora::host::kPositionStream, comp_time).head<3>();
}

Eigen::Vector3d WorldToCompCamera(lumora::host::Host& host, std::int32_t camera_id, const LF_Time& comp_time,
                                  const Eigen::Vector3d& world) {
  const Eigen::Matrix3d r = Orientation(CompStreamValue(host, camera_id, lumora::host::kOrientationStream, comp_time));
  const Eigen::Vector3d position = CompStreamValue(host, camera_id, lumora::host::kPositionStream, comp_time).head<3>();
  // A rotation's transpose is its inverse, so this takes off the position first and then the turn.
  return r.transpose() * (world - position);
}

Eigen::Vector2d ProjectThroughCompCamera(lumora::host::Host& host, std::int32_t camera_id, const LF_Time& comp_time,
                                         const Eigen::Vector3d& world) {
  const Eigen::Vector3d c = WorldToCompCamera(host, camera_id, comp_time, world);
  const double zoom = CompStreamValue(host, camera_id, lumora::host::kZoomStream, comp_time).x();
  // With zoom 1000 in a 1920 x 1080 composition, c = (100, 50, 2000) lands at (1010, 565).
  // Dividing by 2.0 keeps the half pixel of an odd size.
  return {zoom * c.x() / c.z() + host.Comp().width / 2.0, zoom * c.y() / c.z() + host.Comp().height / 2.0};
}

}  // namespace vistrel::support
