/*
 * Sends analysis state errors to the core library's error facility and prints single lines to
 * standard output; a report lets nothing escape except, on request, StateDeserializationFailed.
 */
#include "qel/analysis/src/AnalysisStateError.h"

#include <cstdarg>
#include <cstdio>

namespace qel::analysis {
namespace {

constexpr std::int32_t kErrorLevel = 1;
constexpr std::int32_t kErrorNumber = 1273;
constexpr std::int32_t kErrorGroup = 1;

}  // namespace

void ReportAnalysisStateError(const LF_InData* /*in_data*/, LF_OutData* /*out_data*/, std::string_view key,
                              bool throw_afterwards, const teskcore::config::ReplacementValue& value1,
                              const teskcore::config::ReplacementValue& value2,
                              const teskcore::config::ReplacementValue& value3,
                              const teskcore::config::ReplacementValue& value4) {
  try {
    teskcore::config::ThrowError(kErrorLevel, key, kErrorNumber, kErrorGroup, true, value1, value2, value3,
                                 value4);
  } catch (...) {
    // The report is all that is wanted; the caller decides whether to abandon.
  }
  // Stands after the try block, because inside it the catch-all would swallow this exception as
  // well.
  if (throw_afterwards) throw StateDeserializationFailed();
}

void PrintLine(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  // The newline is written apart from the format, so callers leave it out of theirs.
  std::fputs("\n", stdout);
}

}  // namespace qel::analysis
