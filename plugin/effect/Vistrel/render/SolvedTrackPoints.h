// The solved 3D points of the current frame drawn into a rendered frame, as
// the tracker's overlay shows them.
#pragma once

#include "lumora/LF_Records.h"

namespace vistrel {

class VistrelEffect;

// At the downsample scale, none selected or hovered, placed by the output's
// origin. P is LF_Pixel8, LF_Pixel16 or LF_PixelFloat. Host failures are
// thrown as integers.
template <class P>
void RenderSolvedTrackPoints(VistrelEffect& effect, LF_World& output);

}  // namespace vistrel
