// A line of text drawn once into an 8-bit world, for banners over rendered
// frames.
#pragma once

#include <boost/shared_ptr.hpp>

#include "lumora/LF_Records.h"
#include "qel/effect/WorldX.h"
#include "teskui/pennix/Pennix.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::effect {

// The message in the interface's default font at `font_size`, centred in a
// world of ceil(text width) + 4 by ceil(ascent + descent) + 4 pixels with
// its baseline at ascent + 2. Without a drawing supplier: a cleared world 20
// pixels wide and trunc(font size) high.
boost::shared_ptr<World8> RenderTextImage(LF_InData* in_data, LF_OutData* out_data,
                                          const teskcore::utility::UTF16String& message, float font_size,
                                          const teskui::pennix::Color& color);

}  // namespace qel::effect
