// One tracker state that touches every saved item: 3 frames x 4 slots with
// deleted tracks (-10/-11), 2 cameras, 3 points, a started job, a camera
// layer and a non-identity origin; the same as saved-state items; and a
// field-by-field comparison of two states.
#pragma once

#include <memory>

#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "tests/support/saved_state_builder.h"

namespace vistrel::support {

inline constexpr std::int32_t kFixtureWidth = 640;
inline constexpr std::int32_t kFixtureHeight = 360;

std::unique_ptr<VistrelState> MakeFixtureState();
// The fixture's items; with `solved` false the state has no collected solve
// (status 0), with `job` false no job.
SavedStateItems FixtureItems(bool solved = true, bool job = true);
std::unique_ptr<VistrelState> MakeFixtureState(bool solved, bool job);

// gtest expectations on every field the saved state keeps; track positions
// within `position_tolerance` pixels.
void ExpectSameSavedState(const VistrelState& expected, const VistrelState& actual, float position_tolerance = 0.0f);

}  // namespace vistrel::support
