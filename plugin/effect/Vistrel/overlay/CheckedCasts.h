// The verified conversions of the framework's objects to the tracker's: a
// failure raises the core library's configuration error "Invalid type
// conversion." (level 1, numbers 105 and 21, shown to the user).
#pragma once

#include <memory>

#include "qel/analysis/effect/AnalysisEffect.h"
#include "qel/analysis/effect/AnalysisUIContext.h"
#include "qel/analysis/effect/AnalysisUIData.h"

namespace vistrel {

class TrackerUIContext;
class VistrelEffect;
class VistrelUIData;

[[noreturn]] void RaiseInvalidTypeConversion();

VistrelEffect& CastToVistrelEffect(qel::analysis::effect::AnalysisEffect& effect);
// The panel's context; none is an error too.
TrackerUIContext& CastToTrackerUIContext(qel::analysis::effect::AnalysisUIContext* context);
// The snapshot, shared; none is an error too.
std::shared_ptr<const VistrelUIData> CastToVistrelUIData(
    const std::shared_ptr<const qel::analysis::effect::AnalysisUIData>& snapshot);
const VistrelUIData& CastToVistrelUIData(const qel::analysis::effect::AnalysisUIData& snapshot);

}  // namespace vistrel
