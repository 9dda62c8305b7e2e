// Suite acquisition with return codes instead of exceptions, for callers
// that carry on after a failure. Messages are written whether or not the
// caller looks at the result.
#pragma once

#include <cstdint>

#include "lumora/LF_Records.h"

namespace qel::effect {

inline constexpr const char* kNullPennixSuites = "NULL suite pointer passed to QXFX_AcquirePennixSuites";

// 0 when `suite` then holds the suite; otherwise flag 0x100, `message` (or
// "Not able to acquire QXFX Suite.") and 516.
LF_Err AcquireSuite(const LF_InData* in_data, LF_OutData* out_data, const char* name, int32_t version,
                    const char* message, const void** suite);
// 0 after the release; without a basic suite, flag 0x100, `message` (or
// "Not able to release QXFX Suite.") and 516.
LF_Err ReleaseSuite(const LF_InData* in_data, LF_OutData* out_data, const char* name, int32_t version,
                    const char* message);

struct PennixSuites {
  const void* draw = nullptr;      // "PENNIX Draw Suite" 1
  const void* supplier = nullptr;  // "PENNIX Supplier Suite" 1
  const void* surface = nullptr;   // "PENNIX Surface Suite" 2
  const void* path = nullptr;      // "PENNIX Path Suite" 1
};

// Acquires the four in order and stops at the first that stays empty (516,
// with the acquire message); a null record gives 514 with its own message.
LF_Err AcquirePennixSuites(const LF_InData* in_data, LF_OutData* out_data, PennixSuites* suites);
// Releases the four; always 0.
LF_Err ReleasePennixSuites(const LF_InData* in_data, LF_OutData* out_data);

}  // namespace qel::effect
