// Automatic deletion across time as its steps are written, key by key and
// frame by frame, with a tree built and searched for every followed key: the
// peer the product's walk is checked and timed against.
#pragma once

#include <cstdint>

#include "qel/analysis/effect/AutoDelete.h"

namespace vistrel::testing {

// Adds the found keys to `found`'s auto set. Cells outside the table, or a
// table whose vector is not frames x slots, read as nothing (the key leaves).
void LiteralAutoDelete(const qel::analysis::AnalysisState& state,
                       const qel::analysis::effect::AutoDeleteSettings& settings, std::int32_t frame,
                       const qel::analysis::effect::DeletedTrackPoints& newly_deleted,
                       qel::analysis::effect::DeletedTrackPoints& found);

}  // namespace vistrel::testing
