// What the analysis overlay draws into rendered frames: the current frame's
// 2D track points and the status banner, at each output pixel depth.
#pragma once

#include <cstdint>
#include <set>

#include <boost/shared_ptr.hpp>

#include "lumora/LF_Records.h"
#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/ScreenPoint.h"
#include "qel/effect/WorldX.h"
#include "teskui/pennix/Pennix.h"

namespace qel::analysis::effect {

// Output pixels per layer pixel: the input record's downsample factors.
ScalePair GetDownsampleScale(const LF_InData* in_data);

// A fresh snapshot of the effect's current frame, drawn with the base
// snapshot's own drawing.
void RenderTrackPointsCallback(AnalysisEffect& effect, ScalePair scale, const std::set<std::uint32_t>& selected,
                               const std::set<std::uint32_t>& hovered, bool only_highlighted,
                               teskui::pennix::Pennix* drawer);

// The current frame's 2D track points over the output at the downsample
// scale, none selected or hovered, placed by the output's origin. P is
// LF_Pixel8, LF_Pixel16 or LF_PixelFloat.
template <class P>
void RenderTrackPoints(AnalysisEffect& effect, LF_World& output);

// The status banner over the output unless it is hidden (error banners never
// are): the cached text image of the status message on the status's stripes.
template <class P>
void DrawWarningBanner(AnalysisEffect& effect, const StatusRecord& message, std::int32_t origin_x,
                       std::int32_t origin_y, LF_World& output);

// Lays the stripes and the text into the output: a band as wide as the
// (downsampled) layer and twice the text's height, slightly above the
// vertical centre, the text centred in it; both shrunk when the text does
// not fit, made at 8 bits and converted for a deeper output.
template <class P>
void ComposeWarningBanner(LF_InData* in_data, LF_OutData* out_data, const boost::shared_ptr<qel::effect::World8>& text,
                          std::int32_t origin_x, std::int32_t origin_y, const RGBAColor& first,
                          const RGBAColor& second, LF_World& output);

}  // namespace qel::analysis::effect
