/*
 * Draws the status banner into a rendered frame: a striped band across the layer with the message
 * image centred on it. DrawWarningBanner decides whether a banner is due and fetches image and
 * colours; ComposeWarningBanner does the geometry and the blending. All parts are built with 8
 * bits per channel and converted only at the end for deeper output. The pixel type P must
 * therefore match the depth of the output world.
 */
#include <cmath>
#include <type_traits>

#include "lumora/LF_Utility.h"
#include "qel/analysis/effect/OutputOverlay.h"
#include "qel/effect/BannerLayout.h"
#include "qel/effect/Stripes.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::effect {
namespace {

teskui::pennix::Color ToColor(const RGBAColor& c) { return {c.red, c.green, c.blue, c.alpha}; }

// The source laid over the destination.
void TransferOver(const LF_InData* in, const LF_World& source, std::int32_t width, std::int32_t height,
                  std::int32_t x, std::int32_t y, LF_World& destination) {
  // The rectangle is in source coordinates; x and y give its place in the destination and can be
  // negative.
  const LF_Rect rect{0, 0, width, height};
  qel::effect::ThrowIfError(
      in->utils->transfer_rect(in->effect_ref, 1, 1, 0, &rect, &source, LF_Transfer_IN_FRONT, nullptr, x, y, &destination));
}

template <class P>
boost::shared_ptr<qel::effect::WorldX<P>> Converted(LF_InData* in, LF_OutData* out, qel::effect::World8& source) {
  // Source and target have the same size, so the copy changes only the pixel depth.
  auto deep = qel::effect::WorldX<P>::Create(in, out, source.Width(), source.Height(), false);
  qel::effect::ThrowIfError(in->utils->copy(in->effect_ref, &source.World(), &deep->World(), nullptr, nullptr));
  return deep;
}

}  // namespace

template <class P>
void DrawWarningBanner(AnalysisEffect& effect, const StatusRecord& message, std::int32_t origin_x,
                       std::int32_t origin_y, LF_World& output) {
  // Hiding the banner silences ordinary messages only; error codes 9 to 11 are drawn regardless.
  if (!effect.IsErrorStatus(message.code) && effect.IsWarningBannerHidden()) return;
  const boost::shared_ptr<qel::effect::World8> text =
      effect.GetBannerImage(message.code, effect.GetStatusMessage(message));
  RGBAColor first{0.0f, 0.0f, 0.0f, 1.0f};
  RGBAColor second{0.0f, 0.0f, 0.0f, 1.0f};
  // The status alpha is kept here, so code 7 gives a band at 0.2 that lets the picture show
  // through.
  effect.GetStatusColors(message.code, &first, &second);
  ComposeWarningBanner<P>(effect.GetInData(), effect.GetOutData(), text, origin_x, origin_y, first, second, output);
}

// The text image must not be null. Sizes come from the full layer times the downsample factor,
// while the origin says where the output world starts within that downsampled area.
template <class P>
void ComposeWarningBanner(LF_InData* in, LF_OutData* out, const boost::shared_ptr<qel::effect::World8>& text_image,
                          std::int32_t origin_x, std::int32_t origin_y, const RGBAColor& first,
                          const RGBAColor& second, LF_World& output) {
  using qel::effect::World8;
  // A zero denominator counts as full resolution; 1 over 2 gives 0.5.
  const float dx = in->downsample_x.den == 0 ? 1.0f
                                             : static_cast<float>(in->downsample_x.num) /
                                                   static_cast<float>(in->downsample_x.den);
  const std::int32_t layer_width = in->width;
  const std::int32_t layer_height = in->height;
  boost::shared_ptr<World8> text = text_image;
  const qel::effect::BannerLayout layout = qel::effect::ComputeBannerLayout(dx, text->Width(), layer_width);
  const float s = layout.scale;
  // Text is only ever shrunk. At scale 0.5 an image of 301 by 41 becomes 151 by 21, rounded up so
  // that a small positive scale still leaves a pixel. The result goes into a new world because the
  // image passed in is shared with the caller.
  if (s < 1.0f) {
    auto scaled = World8::Create(in, out, static_cast<std::int32_t>(std::ceil(text->Width() * s)),
                                 static_cast<std::int32_t>(std::ceil(text->Height() * s)), true);
    qel::effect::ThrowIfError(in->utils->copy(in->effect_ref, &text->World(), &scaled->World(), nullptr, nullptr));
    text = std::move(scaled);
  }
  const std::int32_t tw = text->Width();
  const std::int32_t th = text->Height();
  // Rounded up so the band reaches the last partial column: 1921 at 0.5 gives 961.
  const auto bw = static_cast<std::int32_t>(std::ceil(static_cast<float>(layer_width) * dx));
  // The horizontal factor serves both directions.
  const auto h = static_cast<std::int32_t>(std::ceil(static_cast<float>(layer_height) * dx));
  const std::int32_t bh = 2 * th;
  // With h 540 and text height 20 the band is 40 high and starts at 250 plus the offset; the sum
  // is cut to a whole pixel.
  const auto y = static_cast<std::int32_t>(static_cast<float>((h - 2 * th) / 2) + layout.text_offset);

  const boost::shared_ptr<World8> band = World8::Create(in, out, bw, bh, true);
  qel::effect::FillStripesInWorld(in, out, ToColor(first), ToColor(second), band);
  // Moves from layer to output coordinates: an output that starts at column 100 gets the band at
  // -100.
  const std::int32_t band_x = -origin_x;
  const std::int32_t band_y = y - origin_y;
  const std::int32_t text_x = (bw - tw) / 2 - origin_x;
  // The band is twice the text's height, so half a text height above leaves about the same below:
  // 10 and 10 for a text of 20.
  const std::int32_t text_y = (y - origin_y) + th / 2;
  if constexpr (std::is_same_v<P, LF_Pixel8>) {
    // The order matters: the text is laid over the band.
    TransferOver(in, band->World(), bw, bh, band_x, band_y, output);
    TransferOver(in, text->World(), tw, th, text_x, text_y, output);
  } else {
    // Both images are brought to the output's pixel type before they are blended into it.
    const auto deep_band = Converted<P>(in, out, *band);
    const auto deep_text = Converted<P>(in, out, *text);
    TransferOver(in, deep_band->World(), bw, bh, band_x, band_y, output);
    TransferOver(in, deep_text->World(), tw, th, text_x, text_y, output);
  }
}

// The template bodies live in this source file, so other files can link only against the pixel
// types instantiated here; a new depth needs a line in both groups.
template void DrawWarningBanner<LF_Pixel8>(AnalysisEffect&, const StatusRecord&, std::int32_t, std::int32_t,
                                           LF_World&);
template void DrawWarningBanner<LF_Pixel16>(AnalysisEffect&, const StatusRecord&, std::int32_t, std::int32_t,
                                            LF_World&);
template void DrawWarningBanner<LF_PixelFloat>(AnalysisEffect&, const StatusRecord&, std::int32_t, std::int32_t,
                                               LF_World&);
// Instantiated separately so that callers can compose a banner from their own image and colours.
template void ComposeWarningBanner<LF_Pixel8>(LF_InData*, LF_OutData*, const boost::shared_ptr<qel::effect::World8>&,
                                              std::int32_t, std::int32_t, const RGBAColor&, const RGBAColor&,
                                              LF_World&);
template void ComposeWarningBanner<LF_Pixel16>(LF_InData*, LF_OutData*, const boost::shared_ptr<qel::effect::World8>&,
                                               std::int32_t, std::int32_t, const RGBAColor&, const RGBAColor&,
                                               LF_World&);
template void ComposeWarningBanner<LF_PixelFloat>(LF_InData*, LF_OutData*,
                                                  const boost::shared_ptr<qel::effect::World8>&, std::int32_t,
                                                  std::int32_t, const RGBAColor&, const RGBAColor&, LF_World&);

}  // namespace qel::analysis::effect
