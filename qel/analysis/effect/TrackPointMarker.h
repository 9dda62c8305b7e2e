// The marker of one track point: an X with an open centre on a darker halo,
// or, for a selected point, a circle with a wide X; and the box it covers.
#pragma once

#include <utility>

#include "qel/analysis/effect/OverlayRect.h"
#include "qel/analysis/effect/ScreenPoint.h"
#include "teskui/pennix/Pennix.h"

namespace qel::analysis::effect {

// Inner and outer end of the X's strokes, in marker units.
inline constexpr std::pair<float, float> kMarkerRadii{1.25f, 3.0f};
// The thin coloured stroke; the outline and the selected marker.
inline constexpr std::pair<float, float> kMarkerStrokeWidths{1.1f, 3.0f};

// Half the side of the box a marker covers, in marker units: 6.0 with the
// constants above.
float MarkerHalfSize(std::pair<float, float> radii, std::pair<float, float> stroke_widths);

// The box about `centre` (drawer pixels) that a marker of size pair `size`
// covers: half-size h times the size on each axis.
FloatRect TrackPointMarkerBox(PointF centre, std::pair<float, float> radii, std::pair<float, float> size,
                              std::pair<float, float> stroke_widths);

// The marker box of a screen point at a panel scale: centre and size pair
// both times the scale (the size pair worked out in double).
FloatRect ScreenPointMarkerBox(const ScreenPoint& point, ScalePair scale);

// Draws one marker at `centre` (drawer pixels). `size` scales it per axis;
// the horizontal factor is divided by the pixel aspect so the marker looks
// round on non-square pixels. Nothing is drawn outside the surface's clip
// bounds or at a size of 0. The surface's state is pushed and popped again,
// also when drawing throws.
void DrawTrackPointMarker(bool selected, PointF centre, double pixel_aspect, std::pair<float, float> radii,
                          std::pair<float, float> size, std::pair<float, float> stroke_widths,
                          const teskui::pennix::Color& fill, const teskui::pennix::Color& outline,
                          teskui::pennix::Pennix* drawer);

}  // namespace qel::analysis::effect
