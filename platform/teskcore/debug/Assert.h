#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace teskcore::debug {

struct AssertionRecord {
  std::string condition;
  std::string message;
  std::string file;
  std::int32_t line = 0;
  std::string function;
};

// Reports a failed assertion. There is no dialog here: the assertion is
// recorded and the answer is always "do not break". `ignore_from_now_on`
// (the caller's per-site silencing flag, may be null) is left as it is.
bool BreakAfterAssertDialog(const char* condition, const char* message, const char* file, std::int32_t line,
                            const char* function, bool* ignore_from_now_on = nullptr);

// True while a debugger (any tracer) is attached to the process.
bool IsDebuggerAttached();

// Every assertion reported since the last clear, oldest first.
std::vector<AssertionRecord> GetRecordedAssertions();
void ClearRecordedAssertions();

}  // namespace teskcore::debug
