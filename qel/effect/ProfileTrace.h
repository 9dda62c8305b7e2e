// Milestone lines of the analysis framework in the core library's trace,
// under the category "<effect name> Profile Data" at level 5.
#pragma once

#include <cstdint>
#include <string_view>

#include "lumora/LF_Records.h"

namespace qel::effect {

inline constexpr std::int32_t kProfileTraceLevel = 5;

// Sends "<thread id> <category> <5> text (layer name)\r\n" when the category
// is enabled. Whether it is enabled is asked again only after the trace
// settings changed. Names are read through the host's suites (a refused
// suite: 0x100, the message and 13).
void WriteProfileData(LF_InData* in_data, LF_OutData* out_data, std::string_view text);

namespace testing {

// The core library's trace operations WriteProfileData calls.
struct ProfileTraceBackend {
  std::int32_t (*change_count)();
  bool (*enabled)(std::string_view category, std::int32_t level, bool flag);
  void (*trace)(std::string_view line);
  std::uint32_t (*thread_id)();
};

// Replaces the backend (null restores the core library's) and forgets the
// cached answer.
void SetProfileTraceBackend(const ProfileTraceBackend* backend);

}  // namespace testing
}  // namespace qel::effect
