// The tracker's numbered texts, registered with the host at global set-up and
// read back by index, and the global data that keeps the table's handle.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "lumora/LF_Records.h"
#include "qel/analysis/effect/BannerImageCache.h"

namespace vistrel {

inline constexpr std::int32_t kStringTableNumber = 4700;

enum StringIndex : std::int32_t {
  kAboutText = 0,
  kNoTrackingMemoryText = 1,
  kTrackingFinishedText = 2,
  kCancelledText = 4,
  kAdvancedGroupText = 7,
  kHideWarningBannerText = 8,
  kAverageErrorFormat = 10,
  kAverageErrorNone = 11,
  kMethodUsedNone = 12,
  kMethodUsedFormat = 13,
};

// The descriptor handed to the host: tag "FX", 15 entries, the last the end
// record. The host may write into the entries' words.
LF_StringTableDescriptor* StringTableDescriptor();
// The key of an entry ("$$$/...=default"); empty past the table.
std::string_view StringTableKey(std::int32_t index);

// One host memory handle per loaded module, from global set-up to global
// setdown, shared by every instance.
struct EffectGlobalData {
  LF_StringTableH string_table = nullptr;
  boost::shared_ptr<qel::analysis::effect::BannerImageCache> banner_cache;  // made on first use
  boost::shared_ptr<boost::mutex> banner_cache_mutex;                       // made on first use
};
static_assert(sizeof(EffectGlobalData) == 40);

// The entry's 8-bit text through the host's string table of the global
// data; the key's default text when there is no table.
std::string GetStringTableText(const LF_InData* in_data, std::int32_t index);

}  // namespace vistrel
