// The image operations as first written, pixel by pixel through the host's
// Read and Write: the oracle of the row-by-row operations behind the
// utility callbacks.
#pragma once

#include "lumora/host/Images.h"

namespace lumora::testing::per_pixel {

LF_Err Copy(const LF_World* src, LF_World* dst, const LF_Rect* src_rect, const LF_Rect* dst_rect);
LF_Err Fill(LF_World* world, const LF_Pixel8* color, const LF_Rect* rect);
LF_Err Transfer(const LF_Rect* src_rect, const LF_World* src, int32_t mode, int32_t dest_x, int32_t dest_y,
                LF_World* dst);
LF_Err Premultiply(LF_World* world, bool forward);

}  // namespace lumora::testing::per_pixel
