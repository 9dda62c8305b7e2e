// The drawing reference and the redraw of a panel context.
#pragma once

#include <cstdint>

#include "lumora/LF_Records.h"
#include "teskui/pennix/Pennix.h"

namespace qel::effect {

// The panel context's Pennix handle, or null. Never throws: a refused suite
// leaves its message and flag in the output record; a non-zero answer gives
// null.
teskui::pennix::Pennix* GetContextDrawingReference(LF_InData* in_data, LF_OutData* out_data,
                                                   LF_ContextH context) noexcept;

// Asks the host to redraw the panel rectangle x, y, width, height: edges
// left x, top y, right x + width, bottom y + height, each clamped to
// [-20000, 20000]. A non-zero result is thrown.
void InvalidateContextRect(LF_InData* in_data, LF_OutData* out_data, LF_ContextH context, int32_t x, int32_t y,
                           int32_t width, int32_t height);

}  // namespace qel::effect
