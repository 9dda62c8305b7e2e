// Stand-in for the tracker overlay's snapshot: it keeps only the frame the
// effect is at. The overlay brings the real one.
#pragma once

#include "qel/analysis/effect/AnalysisEffect.h"

namespace vistrel::testing {

class VistrelUIData {
 public:
  explicit VistrelUIData(qel::analysis::effect::AnalysisEffect& effect) { effect.GetCurrentFrame(frame_, false); }
  const qel::analysis::effect::CurrentFrame& Frame() const { return frame_; }

 private:
  qel::analysis::effect::CurrentFrame frame_;
};

}  // namespace vistrel::testing
