/*
 * Renders one line of text into a new 8-bit world sized to fit it. The text is measured on a
 * scratch surface first, because the world's width must be known before it is created. Without a
 * drawing supplier, or if no surface can be made over the world, the caller still gets a world,
 * without text.
 */
#include "qel/effect/TextImage.h"

#include <cmath>

#include "qel/effect/PennixDrawing.h"
#include "teskui/ui/UIState.h"

namespace qel::effect {

boost::shared_ptr<World8> RenderTextImage(LF_InData* in_data, LF_OutData* out_data,
                                          const teskcore::utility::UTF16String& message, float font_size,
                                          const teskui::pennix::Color& color) {
  teskui::pennix::SupplierP supplier;
  GetHostDrawingSupplier(in_data, out_data, supplier);
  // A placeholder 20 pixels wide and as high as the font size, with the fraction dropped.
  if (!supplier) return World8::Create(in_data, out_data, 20, static_cast<int32_t>(font_size), true);

  const teskui::pennix::FontP font(supplier->CreateFont(teskui::ui::GetFontName(0), 0, font_size));
  float text_width = 0.0f;
  {
    const teskui::pennix::SurfaceP scratch(supplier->CreateScratchSurface(4, 4));
    SetSurfacePolicies(scratch.Get());
    text_width = scratch->MeasureText(*font, message, -1);
  }
  const float ascent = font->GetAscent();
  const float descent = font->GetDescent();
  // Rounding up and adding 4 leaves a margin. A width of 37.2 gives 42 pixels, and ascent 11.5
  // with descent 3.2 gives 15 + 4 = 19 rows.
  const boost::shared_ptr<World8> world =
      World8::Create(in_data, out_data, static_cast<int32_t>(std::ceil(text_width)) + 4,
                     static_cast<int32_t>(std::ceil(ascent + descent)) + 4, true);
  {
    const PennixWorldSurface surface(in_data, supplier.Get(), world->World());
    teskui::pennix::SurfaceInterface* target = surface.GetSurface();
    if (target != nullptr) {
      const teskui::pennix::BrushP brush(supplier->CreateBrush(color));
      SetSurfacePolicies(target);
      // Half the width goes with the centred alignment, and the 2 is half of the extra 4 rows.
      const teskui::pennix::Point origin{static_cast<float>(world->Width()) * 0.5f, ascent + 2.0f};
      target->DrawText(message, *font, *brush, origin, teskui::pennix::kAlignCentre, 0, 0);
      // Done while the surface is alive, since its destructor then rewrites the pixels in the
      // host's order.
      target->Flush();
    }
  }
  return world;
}

}  // namespace qel::effect
