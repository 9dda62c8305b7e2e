// The image operations as first written, pixel by pixel through the host's
// Read and Write: the oracle of the row-by-row operations behind the
// utility callbacks.
#pragma once

#include "lumora/host/Images.h"

namespace lumora::testing::per_pixel {

PF_Err Copy(const PF_EffectWorld* src, PF_EffectWorld* dst, const PF_LRect* src_rect, const PF_LRect* dst_rect);
PF_Err Fill(PF_EffectWorld* world, const PF_Pixel8* color, const PF_LRect* rect);
PF_Err Transfer(const PF_LRect* src_rect, const PF_EffectWorld* src, int32_t mode, int32_t dest_x, int32_t dest_y,
                PF_EffectWorld* dst);
PF_Err Premultiply(PF_EffectWorld* world, bool forward);

}  // namespace lumora::testing::per_pixel
