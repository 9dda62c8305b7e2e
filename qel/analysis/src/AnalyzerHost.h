#pragma once
// The host calls of an AnalyzerServer: the connection manager, the
// temporary project and reading the job input from the layer.

#include "qel/analysis/src/AnalysisClient.h"
#include "qel/analysis/records/JobRecords.h"
#include "lumora/LF_Records.h"

namespace qel::analysis::host {

// "Analysis Server Host Suite" function 0; the reference is the caller's.
ManagerObject* AcquireConnectionManager(const LF_InData* in_data, LF_OutData* out_data, bool create);
// "Analysis Host Suite" function 0; empty when the host gives no project.
teskcore::utility::UTF16String MakeTempProject(const LF_InData* in_data, LF_OutData* out_data,
                                               const teskcore::utility::Guid& source);
// "Analysis Host Suite" function 1.
void DeleteTempProject(const LF_InData* in_data, LF_OutData* out_data, const teskcore::utility::UTF16String& path);

}  // namespace qel::analysis::host
