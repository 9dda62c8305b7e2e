#pragma once
// Errors about the analysis state, which can abandon the restore of saved
// data, and the line printer of the settings dump.

#include <stdexcept>
#include <string_view>

#include "lumora/LF_Records.h"
#include "teskcore/config/ConfigError.h"

namespace qel::analysis {

// Thrown, with an empty message, after a state error was reported; the
// restore of saved data catches it and drops what it was reading.
class StateDeserializationFailed : public std::runtime_error {
 public:
  StateDeserializationFailed() : std::runtime_error("") {}
};

// Saved tracks or state that cannot be read back.
inline constexpr std::string_view kBadSerializedDataKey =
    "$$$/Plugin/Vistrel/Error/BadSerializedData=Vistrel requires re-analysis because saved data has been damaged.";

// Reports the localised `key` with ^1 to ^4 through the core library's error
// facility (level 1), whose own exception never escapes. Then, when
// `throw_afterwards`, throws StateDeserializationFailed. The host records are
// not used and may be null.
void ReportAnalysisStateError(const LF_InData* in_data, LF_OutData* out_data, std::string_view key,
                              bool throw_afterwards, const teskcore::config::ReplacementValue& value1 = {},
                              const teskcore::config::ReplacementValue& value2 = {},
                              const teskcore::config::ReplacementValue& value3 = {},
                              const teskcore::config::ReplacementValue& value4 = {});

// printf to standard output, then "\n".
void PrintLine(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qel::analysis
