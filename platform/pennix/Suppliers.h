// The two drawing suppliers the host can hand out. Across the host's C
// boundary a supplier travels as its SupplierInterface* in a void*; the host
// keeps its own reference for as long as it hands the pointer out, and every
// receiver that keeps it takes its own (a SupplierP does).
#pragma once

#include <memory>

#include "pennix/PennixInterfaces.h"
#include "pennix/RecordingSurface.h"

namespace teskui::pennix {

// Both read the interface fonts first and throw FontFileError without them.

// Draws into pixels. `layout5` is its answer to the pixel-layout question.
boost::intrusive_ptr<SupplierInterface> CreateRasterSupplier(bool layout5 = true);

// Records into `log` (shared by all its surfaces); draws nothing.
boost::intrusive_ptr<SupplierInterface> CreateRecordingSupplier(std::shared_ptr<RecordingLog> log,
                                                                bool layout5 = true);

}  // namespace teskui::pennix
