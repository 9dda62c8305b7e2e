/*
 * Converts the framework's base types to the tracker's through one checked template, so that a
 * wrong or missing object raises an error at the cast instead of being used as the wrong type.
 */
#include "plugin/effect/Vistrel/overlay/CheckedCasts.h"

#include "plugin/effect/Vistrel/VistrelEffect.h"
#include "plugin/effect/Vistrel/overlay/TrackerUIContext.h"
#include "plugin/effect/Vistrel/overlay/VistrelUIData.h"
#include "teskcore/config/ConfigError.h"

namespace vistrel {
namespace {

constexpr const char* kInvalidTypeConversion =
    "$$$/teskcore/utility/Error/InvalidTypeConversion=Invalid type conversion.";

template <class To, class From>
To& Checked(From* from) {
  // The pointer form of dynamic_cast gives null for a wrong type and for null input alike, so one
  // test covers both; RaiseInvalidTypeConversion does not return.
  To* to = dynamic_cast<To*>(from);
  if (to == nullptr) RaiseInvalidTypeConversion();
  return *to;
}

}  // namespace

void RaiseInvalidTypeConversion() { teskcore::config::ThrowError(1, kInvalidTypeConversion, 105, 21, true); }

VistrelEffect& CastToVistrelEffect(qel::analysis::effect::AnalysisEffect& effect) {
  return Checked<VistrelEffect>(&effect);
}

TrackerUIContext& CastToTrackerUIContext(qel::analysis::effect::AnalysisUIContext* context) {
  return Checked<TrackerUIContext>(context);
}

std::shared_ptr<const VistrelUIData> CastToVistrelUIData(
    const std::shared_ptr<const qel::analysis::effect::AnalysisUIData>& snapshot) {
  // Called for its throw alone; the static cast below then works on a proven type and shares
  // ownership with the argument.
  Checked<const VistrelUIData>(snapshot.get());
  return std::static_pointer_cast<const VistrelUIData>(snapshot);
}

const VistrelUIData& CastToVistrelUIData(const qel::analysis::effect::AnalysisUIData& snapshot) {
  return Checked<const VistrelUIData>(&snapshot);
}

}  // namespace vistrel
