// The surfels of one frame and what both smart-render steps do with them:
// the pre-render asks for the pieces of footage the sprites need, the
// render cuts, masks and composites the sprites far to near.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "lumora/LF_Records.h"
#include "plugin/effect/Vistrel/render/Surfel.h"
#include "plugin/effect/Vistrel/scene/DepthSortedPoints.h"
#include "plugin/effect/Vistrel/scene/SceneGeometry.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "rask/Rask.h"

namespace vistrel {

class VistrelEffect;

// P is the sprites' pixel type. One renderer serves one render step.
template <class P>
class SurfelRenderer {
 public:
  SurfelRenderer() = default;
  SurfelRenderer(const SurfelRenderer&) = delete;
  SurfelRenderer& operator=(const SurfelRenderer&) = delete;

  // The camera the surfels are seen through at `row` (a row of the track
  // table): with "Use Comp Camera For Surfels" the composition's camera at
  // the current time (its view taking the scene's origin into account),
  // otherwise, or when the composition has none, the solved camera of that
  // row. None without a state or a camera.
  boost::shared_ptr<CameraMatrices> GetCameraMatrices(VistrelEffect& effect, std::int32_t row);
  // Appends the current frame's visible surfels, farthest first: one per
  // solved point in front of the camera, its sprite from the middle row of
  // its track. Nothing without a state, an analysed current frame, a camera,
  // a solve or a reference depth.
  void BuildSurfels(VistrelEffect& effect);
  // The smart pre-render: builds the surfels and asks the host for the
  // footage their sprites need (RequestSourceFrames at the clamped current
  // frame); nothing without a state.
  void CheckoutSourceFrames(VistrelEffect& effect, LF_PreRenderExtra* extra);
  // The smart render's first half: builds the surfels and cuts their
  // sprites (CutSpritesFromFrames at the clamped current frame).
  void CutSprites(VistrelEffect& effect, LF_SmartRenderExtra* extra);
  // Each visible surfel's source pixel rectangle under its source frame,
  // frames already there growing to the bounding box of both.
  void ComputeSourceRects(qel::effect::GenericEffect& effect);
  // Draws each sprite over `output`, farthest first, at its destination
  // less the output's origin; nothing without an output. Each sprite is
  // taken to be its surfel's source pixel rectangle, as CutSurfelSprite
  // makes it.
  void Composite(qel::effect::GenericEffect& effect, LF_World* output);

  // In drawing order, farthest first.
  std::vector<SurfelP<P>>& Surfels() { return surfels_; }
  const std::vector<SurfelP<P>>& Surfels() const { return surfels_; }
  // Ascending by frame.
  const std::map<std::int32_t, PixelRect>& SourceFrameRects() const { return source_rects_; }

 private:
  std::unique_ptr<DepthSortedPoints> depth_map_;
  std::vector<SurfelP<P>> surfels_;
  std::map<std::int32_t, PixelRect> source_rects_;
};

// The record Rask_MaskWithWorld masks a sprite `sprite_width` pixels wide
// with: q = width / 4 as +q, +q, -q in 16.16 (rounded half away from zero),
// opacity 1, scale 1.
Rask_MaskParams SurfelMaskParams(float sprite_width);

// Registers the footage the sprites need: each frame of `rects` in
// ascending order over its rectangle (at frame · the analysis's sample
// duration), then, unless one of them is `current_frame`, the current time
// under that id over the whole downsampled layer.
void RequestSourceFrames(const LF_InData* in_data, LF_PreRenderExtra* extra,
                         const std::map<std::int32_t, PixelRect>& rects, std::int32_t current_frame,
                         qel::analysis::effect::RationalTime frame_duration);

// Gives the surfel its sprite: the footage of `source` (a frame whose origin
// is where it lies in the layer) under the surfel's source pixel rectangle,
// in a new world of that size, masked. A surfel that is not visible gets
// none. Host failures are thrown as integers; the shape never outlives the
// call.
template <class P>
void CutSurfelSprite(Surfel<P>& surfel, qel::effect::GenericEffect& effect, LF_World& source);

// Cuts the sprites of `surfels` frame by frame: each visible surfel's source
// frame is checked out once, in ascending order, the next before the last
// goes back, so at most two are out; a frame that comes without an image
// leaves its surfels without sprites. The current frame, when there is one
// and no visible surfel comes from it, is checked out and in last, as the
// pre-render asked for it. Everything is checked in when it returns, or
// throws.
template <class P>
void CutSpritesFromFrames(qel::effect::GenericEffect& effect, LF_SmartRenderExtra* extra,
                          const std::vector<SurfelP<P>>& surfels, qel::analysis::effect::CurrentFrame current);

extern template class SurfelRenderer<LF_Pixel8>;
extern template class SurfelRenderer<LF_Pixel16>;
extern template class SurfelRenderer<LF_PixelFloat>;

}  // namespace vistrel
