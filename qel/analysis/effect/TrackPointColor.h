// The colour of a track point, chosen by its id alone so a track keeps its
// colour from frame to frame, on the panel and in rendered frames.
#pragma once

#include <cstdint>

#include "lumora/LF_Records.h"
#include "teskui/pennix/Pennix.h"

namespace qel::analysis::effect {

struct TrackPointColors {
  teskui::pennix::Color fill;
  teskui::pennix::Color outline;
};

// The pseudo-random value 0..32767 behind an id's hue: one step of a linear
// congruential generator seeded with id · 9301 (mod 2³²). Stateless, so
// drawing on several render threads at once gives every thread the same
// colours and leaves the run-time's own generator alone.
std::uint32_t TrackPointRandom(std::uint32_t id);

// The hue in degrees: 60 (yellow) when highlighted; otherwise one of twelve
// hues, none above 30 and up to 90 degrees.
double TrackPointHue(std::uint32_t id, bool highlighted);

// Fill: the hue at lightness 0.6 and saturation 1.0 through the host's
// HLS-to-RGB callback, opaque. Outline: halfway to white when highlighted,
// else 0.6 of the fill; alpha 0.65. The callback's result is not checked.
TrackPointColors TrackPointColor(const LF_InData* in_data, std::uint32_t id, bool highlighted);

}  // namespace qel::analysis::effect
