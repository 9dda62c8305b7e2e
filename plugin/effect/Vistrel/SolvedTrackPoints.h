// The solved 3D points of the current frame drawn into a rendered frame, as
// the tracker's overlay shows them.
#pragma once

#include "lumora/PF_Records.h"

namespace vistrel {

class VistrelEffect;

// At the downsample scale, none selected or hovered, placed by the output's
// origin. P is PF_Pixel8, PF_Pixel16 or PF_PixelFloat. Host failures are
// thrown as integers.
template <class P>
void RenderSolvedTrackPoints(VistrelEffect& effect, PF_EffectWorld& output);

}  // namespace vistrel
