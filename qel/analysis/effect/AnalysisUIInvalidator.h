// The overlay's redraw object: has the host redraw only the panel area that
// the given track points' markers cover. Handlers get it from the effect, so
// a derived effect's invalidator (which also redraws its target) serves
// every handler. Used and dropped within the host command that made it.
#pragma once

#include "lumora/LF_Records.h"
#include "qel/analysis/effect/ScreenPoint.h"

namespace qel::analysis::effect {

class AnalysisEffect;

class AnalysisUIInvalidator {
 public:
  explicit AnalysisUIInvalidator(AnalysisEffect* analysis_effect) : effect(analysis_effect) {}
  virtual ~AnalysisUIInvalidator() = default;
  AnalysisUIInvalidator(const AnalysisUIInvalidator&) = delete;
  AnalysisUIInvalidator& operator=(const AnalysisUIInvalidator&) = delete;

  // Brings the panel context's snapshot up to date first (which may reset
  // its hover and selection), then redraws the points' area. Nothing for an
  // empty vector. Host errors are thrown.
  virtual void Invalidate(const ScreenPointVector& points);

  AnalysisEffect* effect;  // not owned
};

// Unites the points' marker boxes at the event's panel scale, rounds the
// union outward and, when it is at least one pixel wide and high, has the
// host redraw it. Nothing for an empty vector.
void InvalidateScreenPointsArea(LF_InData* in_data, LF_OutData* out_data, const ScreenPointVector& points,
                                const LF_EventExtra& event);

}  // namespace qel::analysis::effect
