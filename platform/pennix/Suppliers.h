// The two drawing suppliers the host can hand out.
#pragma once

#include <memory>

#include "pennix/PennixInterfaces.h"
#include "pennix/RecordingSurface.h"

namespace teskui::pennix {

// Draws into pixels. `layout5` is its answer to the pixel-layout question.
boost::intrusive_ptr<SupplierInterface> CreateRasterSupplier(bool layout5 = true);

// Records into `log` (shared by all its surfaces); draws nothing.
boost::intrusive_ptr<SupplierInterface> CreateRecordingSupplier(std::shared_ptr<RecordingLog> log,
                                                                bool layout5 = true);

}  // namespace teskui::pennix
