// The tracker's interaction state of one composition panel: the analysis
// overlay's, and where the user dragged the target within its plane.
#pragma once

#include "qel/analysis/effect/AnalysisUIContext.h"

namespace vistrel {

class TrackerUIContext : public qel::analysis::effect::AnalysisUIContext {
 public:
  // A new frame, mode, solve or selection puts the target back at the
  // centre of its fitted plane.
  void OnStateReset() override { targetOffset = {0.0f, 0.0f}; }

  // Layer pixels within the target's plane.
  qel::analysis::effect::PointF targetOffset{0.0f, 0.0f};
};

}  // namespace vistrel
