// The surfels' footage: the pieces the pre-render asks for and the sprites
// cut from the frames the render checks out.
#include <algorithm>
#include <cmath>
#include <memory>

#include "fenn/Fenn_Shape.h"
#include "plugin/effect/Vistrel/render/SurfelRenderer.h"
#include "qel/analysis/effect/LayerCheckout.h"
#include "qel/effect/InputCheckoutHelper.h"
#include "qel/effect/SuiteScoper.h"

namespace vistrel {
namespace {

using qel::effect::ThrowIfError;

// Both checkout calls in RequestSourceFrames ask for this same layer index.
constexpr std::int32_t kInputLayer = 0;

LF_Fixed ToFixed(float q) { return static_cast<LF_Fixed>(std::lround(static_cast<double>(q) * 65536.0)); }

}  // namespace

// All three lengths are a quarter of the sprite's width, so the mask keeps its proportions at any
// size. A sprite 40 wide gives a corner radius and a feather of 10 (655360 in fixed point) and an
// expansion of -10, which draws the mask inwards.
Rask_MaskParams SurfelMaskParams(float sprite_width) {
  const float q = sprite_width * 0.25f;
  Rask_MaskParams params{};
  params.corner_radius = ToFixed(q);
  params.feather = ToFixed(q);
  params.expansion = ToFixed(-q);
  params.opacity = 1.0;
  // The same number ToFixed gives for 1.0.
  params.scale = 0x10000;
  return params;
}

// The frame number doubles as the checkout id. CutSpritesFromFrames later checks frames out by
// that same number, so the two must stay in step. The current frame is requested even when no
// surfel is cut from it.
void RequestSourceFrames(const LF_InData* in, LF_PreRenderExtra* extra, const std::map<std::int32_t, PixelRect>& rects,
                         std::int32_t current_frame, qel::analysis::effect::RationalTime frame_duration) {
  bool current_requested = false;
  for (const auto& [frame, r] : rects) {
    // Turns origin and size into edges: left 10 with width 40 gives right 50.
    const LF_Rect request{r.left, r.top, r.left + r.width, r.top + r.height};
    qel::analysis::effect::CheckoutLayerAtFrame(in, extra, frame_duration.numerator(),
                                                static_cast<std::uint32_t>(frame_duration.denominator()), request,
                                                frame, frame, kInputLayer);
    current_requested = current_requested || frame == current_frame;
  }
  // The current frame's id is already taken by the loop's request, so a second request under the
  // same id is avoided.
  if (current_requested) return;
  qel::analysis::effect::CheckoutLayerAtTime(in, extra, current_frame, in->current_time, in->time_step,
                                             in->time_scale, kInputLayer, false);
}

// Copies the surfel's rectangle out of the frame into a sprite of its own, then masks the sprite
// in place. An invisible surfel keeps whatever sprite it had. The mask has to come last, as it
// works on the copied pixels.
template <class P>
void CutSurfelSprite(Surfel<P>& surfel, qel::effect::GenericEffect& effect, LF_World& source) {
  if (!surfel.IsVisible(effect)) return;
  LF_InData* in = effect.GetInData();
  const PixelRect r = surfel.GetSourcePixelRect();
  boost::shared_ptr<qel::effect::WorldX<P>> sprite =
      qel::effect::WorldX<P>::Create(in, effect.GetOutData(), r.width, r.height, true);
  sprite->World().origin_x = 0;
  sprite->World().origin_y = 0;
  surfel.SetSprite(sprite);
  LF_World& pixels = sprite->World();
  ThrowIfError(in->utils->fill(in->effect_ref, nullptr, nullptr, &pixels));
  // The surfel's rectangle is moved into the frame's own pixel grid by taking off the frame's
  // origin: left 120 in a frame whose origin is 100 reads from column 20. The target rectangle
  // starts at 0 because the sprite's origin was set to 0.
  const LF_Rect from{r.left - source.origin_x, r.top - source.origin_y, r.left + r.width - source.origin_x,
                      r.top + r.height - source.origin_y};
  const LF_Rect to{0, 0, r.width, r.height};
  ThrowIfError(in->utils->copy(in->effect_ref, &source, &pixels, &from, &to));
  // Held by a unique_ptr so that the shape is freed when one of the calls below throws.
  const std::unique_ptr<Fenn_Shape> shape(
      new Fenn_Shape(M_FloatShortRect{0.0f, 0.0f, static_cast<float>(r.width), static_cast<float>(r.height)}));
  ThrowIfError(Fenn_SetShapeType(shape.get(), kFenn_KindBezier));
  const Rask_MaskParams params = SurfelMaskParams(static_cast<float>(r.width));
  ThrowIfError(Rask_MaskWithWorld(shape.get(), &params, &pixels, nullptr));
}

// Sorting a copy by source frame puts surfels of one frame side by side, so one checkout serves
// them all while the caller's order stays as it was. Source frames 7, 3, 7 become 3, 7, 7 and need
// two checkouts instead of three.
template <class P>
void CutSpritesFromFrames(qel::effect::GenericEffect& effect, LF_SmartRenderExtra* extra,
                          const std::vector<SurfelP<P>>& surfels, qel::analysis::effect::CurrentFrame current) {
  const LF_EffectRef ref = effect.GetInData()->effect_ref;
  std::vector<SurfelP<P>> by_frame = surfels;
  std::sort(by_frame.begin(), by_frame.end(), &SurfelLessBySourceFrame<P>);
  std::unique_ptr<qel::effect::InputCheckoutHelper> held;
  LF_World* image = nullptr;
  bool current_checked_out = false;
  for (std::size_t i = 0; i < by_frame.size(); ++i) {
    const SurfelP<P>& surfel = by_frame[i];
    // In frame order the surfels lie all over the heap, and the host's
    // pixel work on a sprite leaves none of them cached: the next one is
    // fetched while this one's sprite is cut.
    if (i + 1 < by_frame.size()) {
      const Surfel<P>* next = by_frame[i + 1].get();
      __builtin_prefetch(next);
      // Address of the surfel's last byte, for an object that runs past its first cache line.
      __builtin_prefetch(reinterpret_cast<const char*>(next + 1) - 1);
    }
    // Tested before the checkout, so a frame used by invisible surfels alone is not checked out
    // for them.
    if (!surfel->IsVisible(effect)) continue;
    if (!held || held->CheckoutId() != surfel->SourceFrame()) {
      LF_World* next_image = nullptr;
      auto next = std::make_unique<qel::effect::InputCheckoutHelper>(extra, ref, surfel->SourceFrame(), &next_image);
      held = std::move(next);  // the new frame is out before the old one goes back
      image = next_image;
      if (current.has_frame && current.frame == surfel->SourceFrame()) current_checked_out = true;
    }
    // A checkout may leave the image null; its surfels are then passed over without a new sprite.
    if (image != nullptr) CutSurfelSprite(*surfel, effect, *image);
  }
  // Matches the request RequestSourceFrames makes for the current frame whether or not a surfel
  // needs it. The image is not read.
  if (current.has_frame && !current_checked_out) {
    LF_World* unused = nullptr;
    held = std::make_unique<qel::effect::InputCheckoutHelper>(extra, ref, current.frame, &unused);
  }
  // The last frame can go back here because each sprite holds its own copy of the pixels.
  held.reset();
}

// The template bodies live in this source file, so other sources can link only to the pixel types
// listed here. A new type needs an entry for both templates.
template void CutSurfelSprite<LF_Pixel8>(Surfel<LF_Pixel8>&, qel::effect::GenericEffect&, LF_World&);
template void CutSurfelSprite<LF_Pixel16>(Surfel<LF_Pixel16>&, qel::effect::GenericEffect&, LF_World&);
template void CutSurfelSprite<LF_PixelFloat>(Surfel<LF_PixelFloat>&, qel::effect::GenericEffect&,
                                             LF_World&);
template void CutSpritesFromFrames<LF_Pixel8>(qel::effect::GenericEffect&, LF_SmartRenderExtra*,
                                              const std::vector<SurfelP<LF_Pixel8>>&,
                                              qel::analysis::effect::CurrentFrame);
template void CutSpritesFromFrames<LF_Pixel16>(qel::effect::GenericEffect&, LF_SmartRenderExtra*,
                                               const std::vector<SurfelP<LF_Pixel16>>&,
                                               qel::analysis::effect::CurrentFrame);
template void CutSpritesFromFrames<LF_PixelFloat>(qel::effect::GenericEffect&, LF_SmartRenderExtra*,
                                                  const std::vector<SurfelP<LF_PixelFloat>>&,
                                                  qel::analysis::effect::CurrentFrame);

}  // namespace vistrel
