// The status banner across the layer's area of the composition panel.
#include <cmath>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/effect/BannerLayout.h"
#include "qel/effect/PennixDrawing.h"
#include "qel/effect/Stripes.h"
#include "qel/effect/SuiteScoper.h"
#include "teskui/ui/UIState.h"

namespace qel::analysis::effect {

// Works in frame coordinates: the layer's bottom right corner is mapped to the frame, and the
// rectangle from the origin to that point serves as clip, as width limit for the text and as the
// area the band is centred in. A failing callback throws before anything is drawn.
void AnalysisEffect::DrawStatusBanner(teskui::pennix::Pennix* pennix, const teskcore::utility::UTF16String& message) {
  namespace px = teskui::pennix;
  const LF_InData* in = GetInData();
  auto* event = static_cast<LF_EventExtra*>(GetExtra());
  // 16.16 fixed point, so a width of 100 is stored as 6553600; the callback overwrites the corner
  // in place.
  LF_FixedPoint corner{in->width * 65536, in->height * 65536};
  qel::effect::ThrowIfError(event->callbacks.source_to_frame(event->callbacks.refcon, event->context, &corner));
  const float w = static_cast<float>(static_cast<double>(corner.x) / 65536.0);
  const float h = static_cast<float>(static_cast<double>(corner.y) / 65536.0);
  // A collapsed or damaged mapping leaves no area to draw in.
  if (!(w > 0.0f) || !(h > 0.0f) || !std::isfinite(w) || !std::isfinite(h)) return;

  px::SurfaceInterface* surface = pennix->GetSurface();
  px::SupplierInterface* supplier = pennix->GetSupplier();
  surface->SaveState();
  const qel::effect::ReleaseDrawingObject restore(surface);

  const px::PathP clip(supplier->CreatePath());
  clip->MoveTo({0.0f, 0.0f});
  clip->LineTo({w, 0.0f});
  clip->LineTo({w, h});
  clip->LineTo({0.0f, h});
  clip->Close();
  surface->ClipToPath(*clip, 1);

  RGBAColor first{0, 0, 0, 1};
  RGBAColor second{0, 0, 0, 1};
  // Code 10 yields the same red for both stripe colours, whichever status the message belongs to.
  GetStatusColors(10, &first, &second);
  // Replaces the 0.8 alpha of the status colour, so the band is opaque here.
  first.alpha = second.alpha = 1.0f;

  const float base_size = qel::effect::GetBannerFontSize();
  // The text is measured at the unscaled size first, because the layout needs that width to work
  // out the scale of the font created further down.
  const px::FontP measure_font(supplier->CreateFont(teskui::ui::GetFontName(0), 0, base_size));
  const float text_width = surface->MeasureText(*measure_font, message, -1);
  const qel::effect::BannerLayout layout =
      qel::effect::ComputeBannerLayout(1.0f, static_cast<int32_t>(text_width), static_cast<int32_t>(w));
  const float band = layout.banner_height * 2.0f;

  qel::effect::SetSurfacePolicies(surface);
  // Centred on half the height, then shifted by the layout's offset: height 400, band 60 and
  // offset 0 give a top of 170.
  const px::Rect rect{0.0f, h * 0.5f - band * 0.5f + layout.text_offset, w, band};
  qel::effect::FillStripes(rect, {first.red, first.green, first.blue, first.alpha},
                           {second.red, second.green, second.blue, second.alpha}, pennix);

  const px::FontP font(supplier->CreateFont(teskui::ui::GetFontName(0), 0, base_size * layout.scale));
  const px::BrushP brush(supplier->CreateBrush({1.0f, 1.0f, 1.0f, 0.95f}));
  surface->DrawText(message, *font, *brush, {w * 0.5f, h * 0.5f}, 1, 0, 0);
}

}  // namespace qel::analysis::effect
