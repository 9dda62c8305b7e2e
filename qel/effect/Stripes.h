// Slanted two-colour stripes: the background of status banners, on a panel
// surface or over a whole 8-bit world.
#pragma once

#include <array>
#include <boost/shared_ptr.hpp>
#include <vector>

#include "lumora/LF_Records.h"
#include "qel/effect/WorldX.h"
#include "teskui/pennix/Pennix.h"

namespace qel::effect {

// One stripe: (x0, y + h), (x0 + sw, y + h), (x0 + sw + s, y), (x0 + s, y).
using StripePolygon = std::array<teskui::pennix::Point, 4>;

struct StripePlan {
  // Nothing is drawn: a size is zero, negative or not finite.
  bool empty = false;
  // The stripes would not advance (heights below 1): paint colour A.
  bool plain = false;
  std::vector<StripePolygon> stripes;  // odd ones (1, 3, ...) are colour A
};

// Stripes of width round(h / 2) · 1.414 leaning 1.414 per unit of height,
// from x0 = -h · 1.414, each overlapping the next by one unit, until they
// pass x + w.
StripePlan PlanStripes(const teskui::pennix::Rect& rect);

// Fills a rectangle of a panel surface with stripes of colours A and B, or
// paints it with colour A when the colours are equal.
void FillStripes(const teskui::pennix::Rect& rect, const teskui::pennix::Color& a, const teskui::pennix::Color& b,
                 teskui::pennix::Pennix* pennix);

// The same over the whole world, drawn opaque; afterwards, when the colours
// differ, every pixel's alpha becomes colour A's alpha · 255 (truncated)
// unless that is 255. Without a drawing supplier only the alpha is set.
void FillStripesInWorld(LF_InData* in_data, LF_OutData* out_data, teskui::pennix::Color a,
                        teskui::pennix::Color b, const boost::shared_ptr<World8>& world);

}  // namespace qel::effect
