// Scale and size helpers of the effect's layer and of the panel.
#pragma once

#include <cstdint>
#include <utility>

#include "lumora/LF_Records.h"

namespace qel::effect {

// Panel pixels per layer pixel (x, y): the event's frame-to-source callback
// maps (0, 0) and (1, 1) in 16.16 and each factor is 1 over the difference
// of the mapped coordinates. A non-zero callback result is thrown; points
// that map to the same coordinate give 1.0 for that factor.
std::pair<float, float> GetFrameToSourceScale(const LF_EventExtra& event);

// The input layer's width and height as the input record gives them.
void GetLayerSize(const LF_InData* in_data, int32_t* width, int32_t* height);

// Each edge clamped into [0, width] or [0, height], then right >= left and
// bottom >= top: a request off the layer becomes an empty rectangle at its
// edge, never an inverted one.
LF_Rect ClampRectToLayer(const LF_Rect& rect, int32_t width, int32_t height);

// max(1, round(width · pixel aspect)) / width, rounding half away from zero;
// 1.0 for a layer 0 pixels wide or a zero ratio denominator.
float GetPixelAspectScale(const LF_InData* in_data);

}  // namespace qel::effect
