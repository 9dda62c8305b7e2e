// The surfels of the current frame: the camera they are seen through, the
// solved points turned into surfels far to near, the two smart-render steps
// that build them anew, and the compositing of their sprites.
#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include <boost/make_shared.hpp>

#include "kibo/M_MatrixOps.h"
#include "lumora/suites/CompositionSuites.h"
#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "plugin/effect/Vistrel/scene/LayerStreams.h"
#include "plugin/effect/Vistrel/scene/SceneSpace.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/effect/OutputOverlay.h"
#include "qel/analysis/src/TrackTableView.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {
namespace {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

constexpr std::int32_t kTimeModeComp = 1;

M_Matrix4 OriginMatrixOf(const VistrelState& state) {
  Matrix4 origin{};
  state.GetOriginMatrix(origin);
  return MatrixFromRows(origin);
}

// The composition camera's matrices, or none when the composition has no
// camera at the current time.
boost::shared_ptr<CameraMatrices> CompCameraMatrices(VistrelEffect& effect, const VistrelState& state) {
  LF_InData* in = effect.GetInData();
  LF_OutData* out = effect.GetOutData();
  auto matrices = boost::make_shared<CameraMatrices>();
  const SuiteScoper<QXGP_LFInterfaceSuite1> interface_suite(in, QXGP_LFINTERFACESUITE1_NAME,
                                                             QXGP_LFINTERFACESUITE1_VERSION, out);
  QXGP_LayerH layer = nullptr;
  ThrowIfError(interface_suite->get_effect_layer(in->effect_ref, &layer));
  LF_Time comp_time{};
  ThrowIfError(
      interface_suite->convert_effect_to_comp_time(in->effect_ref, in->current_time, in->time_scale, &comp_time));
  QXGP_LayerH camera = nullptr;
  ThrowIfError(interface_suite->get_comp_camera(in->effect_ref, &comp_time, &camera));
  if (camera == nullptr) return nullptr;

  const SuiteScoper<QXGP_LayerSuite13> layers(in, QXGP_LAYERSUITE13_NAME, QXGP_LAYERSUITE13_VERSION, out);
  M_Matrix4 layer_to_world;
  ThrowIfError(M_IdentityMatrix4(layer_to_world));
  ThrowIfError(layers->get_layer_to_world_xform(camera, &comp_time, reinterpret_cast<LF_Matrix4*>(&layer_to_world)));
  M_Matrix4 world_to_camera;
  if (M_InverseMatrix4Quiet(layer_to_world, world_to_camera) != 0) return matrices;
  // Solved points are in the layer's space; the composition's world, where
  // the created layers and the tracker camera live, is that space moved by
  // the origin.
  ThrowIfError(M_ConcatMatrix4(OriginMatrixOf(state), world_to_camera, matrices->view));

  const SuiteScoper<QXGP_CameraSuite2> cameras(in, QXGP_CAMERASUITE2_NAME, QXGP_CAMERASUITE2_VERSION, out);
  std::int32_t type = 0;
  ThrowIfError(cameras->get_camera_type(camera, &type));
  if (type != 0) return matrices;

  const SuiteScoper<QXGP_StreamSuite9> streams(in, QXGP_STREAMSUITE9_NAME, QXGP_STREAMSUITE9_VERSION, out);
  QXGP_StreamValue zoom{};
  ThrowIfError(streams->get_layer_stream_value(camera, kZoomStream, kTimeModeComp, &comp_time, 0, &zoom, nullptr));
  const double z = zoom.val.v[0];
  if (z != 0.0) {
    matrices->projection[2][3] = 1.0 / z;
    matrices->projection[3][2] = -1.0;
    matrices->projection[3][3] = 0.0;
  }
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(in, &width, &height);
  ThrowIfError(M_TranslateMatrix4(width * 0.5, height * 0.5, 0.0, matrices->viewport));
  ThrowIfError(M_ScaleMatrix4(1.0, 1.0, 1.0, matrices->viewport));
  return matrices;
}

// The row of the track table a point's sprite comes from.
std::int64_t MiddleRow(const ZSortValue& value) { return (std::int64_t{value.firstFrame} + value.endFrame) / 2; }

bool FitsInt32(std::int64_t v) {
  return v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max();
}

}  // namespace

template <class P>
boost::shared_ptr<CameraMatrices> SurfelRenderer<P>::GetCameraMatrices(VistrelEffect& effect, std::int32_t row) {
  const VistrelState* state = effect.GetVistrelState();
  if (state == nullptr) return nullptr;
  if (effect.GetUseCompCameraForSurfels()) {
    if (boost::shared_ptr<CameraMatrices> comp = CompCameraMatrices(effect, *state)) return comp;
  }
  const std::int64_t frame = std::int64_t{row} + state->GetFirstAnalyzedFrame();
  if (!FitsInt32(frame)) return nullptr;
  return effect.GetCameraMatricesForFrame(static_cast<std::int32_t>(frame), 1.0f, 1.0f);
}

template <class P>
void SurfelRenderer<P>::BuildSurfels(VistrelEffect& effect) {
  const LF_InData* in = effect.GetInData();
  std::int32_t width = 0, height = 0;
  qel::effect::GetLayerSize(in, &width, &height);
  const auto [dsx, dsy] = qel::analysis::effect::GetDownsampleScale(in);
  VistrelState* state = effect.GetVistrelState();
  if (state == nullptr) return;
  qel::analysis::effect::CurrentFrame current;
  effect.GetCurrentFrame(current, false);
  if (!current.has_frame || !state->IsFrameAnalyzed(current.frame)) return;
  const std::int32_t first_frame = state->GetFirstAnalyzedFrame();
  const boost::shared_ptr<CameraMatrices> camera =
      GetCameraMatrices(effect, static_cast<std::int32_t>(std::int64_t{current.frame} - first_frame));
  if (!camera) return;
  const double pixel_aspect = qel::effect::GetPixelAspectScale(in);
  const boost::shared_ptr<ScenePointVector> points = state->GetScenePoints();
  const boost::shared_ptr<CameraTransformMap> cameras = state->GetCameras();
  if (!points || !cameras) return;
  const double depth_offset = state->GetMaxFocalLength();
  if (GetNearestPointDepth(pixel_aspect, width, height, depth_offset, cameras, points) == 0.0) return;

  depth_map_ = std::make_unique<DepthSortedPoints>();
  CollectDepthSortedPoints(points->data(), points->data() + points->size(), false, 0, camera->view, height, width,
                           height, depth_offset, *depth_map_);
  // A track whose middle row, column or table does not hold up gives no
  // surfel rather than a read outside the table.
  const qel::analysis::TrackTableView grid(state->GetFeatures());
  const auto size = static_cast<float>(effect.GetSurfelRadius() * 4.0);
  const auto middle_cell = [&](const ZSortValue& value) -> const qel::analysis::TrackTableView::Cell* {
    const std::int64_t row = MiddleRow(value);
    const auto column = static_cast<std::int32_t>(static_cast<std::uint32_t>((*points)[value.index].trackColumn));
    return grid.Has(row, column) ? &grid.At(row, column) : nullptr;
  };
  for (auto it = depth_map_->rbegin(); it != depth_map_->rend(); ++it) {
    // Far to near the cells are read all over a table of megabytes that the
    // host's pixel work leaves cold: the next one is fetched while this
    // point is projected.
    if (const auto next = std::next(it); next != depth_map_->rend()) {
      if (const auto* cell = middle_cell(next->second)) __builtin_prefetch(cell);
    }
    const ZSortValue& value = it->second;
    M_Point3 projected;
    ThrowIfError(camera->projection.TransformPointAndDivide({value.point[0], value.point[1], value.point[2]},
                                                             projected));
    const std::array<double, 3> pixel = RowTimes({projected.x, projected.y, projected.z}, camera->viewport);
    const std::int64_t row = MiddleRow(value);
    const auto* cell = middle_cell(value);
    if (cell == nullptr) continue;
    const auto& feature = *cell;
    if (feature.status < 0) continue;
    const std::int64_t source_frame = row + first_frame;
    if (!FitsInt32(source_frame)) continue;
    auto surfel = boost::make_shared<Surfel<P>>(feature.x * dsx, feature.y * dsy, static_cast<float>(pixel[0] * dsx),
                                                static_cast<float>(pixel[1] * dsy), dsx * size, size * dsy,
                                                static_cast<std::int32_t>(source_frame));
    if (surfel->IsVisible(effect)) surfels_.push_back(std::move(surfel));
  }
}

template <class P>
void SurfelRenderer<P>::ComputeSourceRects(qel::effect::GenericEffect& effect) {
  for (const SurfelP<P>& surfel : surfels_) {
    if (!surfel->IsVisible(effect)) continue;
    const PixelRect rect = surfel->GetSourcePixelRect();
    if (rect.width <= 0 || rect.height <= 0) continue;
    const auto [entry, inserted] = source_rects_.try_emplace(surfel->SourceFrame(), rect);
    if (inserted) continue;
    PixelRect& box = entry->second;
    const std::int64_t right = std::max<std::int64_t>(std::int64_t{box.left} + box.width, std::int64_t{rect.left} + rect.width);
    const std::int64_t bottom =
        std::max<std::int64_t>(std::int64_t{box.top} + box.height, std::int64_t{rect.top} + rect.height);
    box.left = std::min(box.left, rect.left);
    box.top = std::min(box.top, rect.top);
    box.width = static_cast<std::int32_t>(right - box.left);
    box.height = static_cast<std::int32_t>(bottom - box.top);
  }
}

template <class P>
void SurfelRenderer<P>::Composite(qel::effect::GenericEffect& effect, LF_World* output) {
  if (output == nullptr) return;
  const LF_InData* in = effect.GetInData();
  // Every placement is worked out before the first transfer, from the
  // surfels alone: each sprite is its surfel's source pixel rectangle
  // (CutSurfelSprite), so the sprites' records, spread over the heap among
  // their pixels, are left for the host to read. Read between two
  // transfers, each one came in cold after the host's pixel work.
  struct Placement {
    LF_World* sprite;
    LF_Rect rect;
    std::int32_t x, y;
  };
  std::vector<Placement> placements;
  placements.reserve(surfels_.size());
  for (const SurfelP<P>& surfel : surfels_) {
    typename Surfel<P>::Sprite* sprite = surfel->SpriteWorld();
    if (sprite == nullptr) continue;
    const PixelRect r = surfel->GetSourcePixelRect();
    // The surfel's own size places it, not the sprite's whole pixels.
    const float left = surfel->DestinationX() - surfel->Width() * 0.5f;
    const float top = surfel->DestinationY() - surfel->Height() * 0.5f;
    placements.push_back({&sprite->World(), LF_Rect{0, 0, r.width, r.height},
                          static_cast<std::int32_t>(left) - output->origin_x,
                          static_cast<std::int32_t>(top) - output->origin_y});
  }
  for (const Placement& p : placements) {
    ThrowIfError(in->utils->transfer_rect(in->effect_ref, 1, 1, 0, &p.rect, p.sprite, LF_Transfer_IN_FRONT, nullptr, p.x,
                                          p.y, output));
  }
}

template <class P>
void SurfelRenderer<P>::CheckoutSourceFrames(VistrelEffect& effect, LF_PreRenderExtra* extra) {
  BuildSurfels(effect);
  ComputeSourceRects(effect);
  const VistrelState* state = effect.GetVistrelState();
  if (state == nullptr) return;
  qel::analysis::effect::CurrentFrame current;
  effect.GetCurrentFrame(current, true);
  RequestSourceFrames(effect.GetInData(), extra, source_rects_, current.frame,
                      qel::analysis::effect::AnalysisEffect::GetFrameRate(state->GetJobInput()));
}

template <class P>
void SurfelRenderer<P>::CutSprites(VistrelEffect& effect, LF_SmartRenderExtra* extra) {
  BuildSurfels(effect);
  // The frame the pre-render asked for: clamped as it was there.
  qel::analysis::effect::CurrentFrame current;
  effect.GetCurrentFrame(current, true);
  CutSpritesFromFrames<P>(effect, extra, surfels_, current);
}

template class SurfelRenderer<LF_Pixel8>;
template class SurfelRenderer<LF_Pixel16>;
template class SurfelRenderer<LF_PixelFloat>;

}  // namespace vistrel
