/*
 * Holds the plug-in's fixed texts as keys with built-in defaults and reads one back by index. The
 * host gets a table whose entries point at those same keys, so a lookup through the host and the
 * fallback to the key's default share one numbering.
 */
#include "plugin/effect/Vistrel/state/StringTable.h"

#include <array>

#include "qel/analysis/effect/ParamCheckout.h"
#include "qel/analysis/src/MessageFormat.h"

namespace vistrel {
namespace {

// A key's position is its index, which the StringIndex values depend on: kAverageErrorFormat is 10
// and picks the "%.2f pixels" text. A key inserted in the middle would shift those after it.
constexpr std::array<const char*, 14> kKeys = {
    "$$$/QX/Vistrel/LStr/0000=Vistrel, v%d.%d#{cr}#{cr}Zentari. All rights reserved.#{cr}#{cr}"
    "Extracts 3D scene data from video.",
    "$$$/QX/Vistrel/LStr/0001=Not enough memory to allocate tracking data.",
    "$$$/QX/Vistrel/LStr/0002=Camera Tracking finished:",
    "$$$/QX/Vistrel/LStr/0003=%d%% (frame %d%s of %d)",
    "$$$/QX/Vistrel/LStr/0004=Vistrel analysis canceled.",
    "$$$/QX/Vistrel/LStr/0005=Time remaining: %d minutes",
    "$$$/QX/Vistrel/LStr/0006=Time remaining: %d seconds",
    "$$$/QX/Vistrel/LStr/0007=Advanced",
    "$$$/QX/Vistrel/LStr/0008=Hide Warning Banner",
    "$$$/QX/Vistrel/LStr/0009=Time remaining: %d minute",
    "$$$/QX/Vistrel/LStr/00010=Average Error: %.2f pixels",
    "$$$/QX/Vistrel/LStr/00011=Average Error: -",
    "$$$/QX/Vistrel/LStr/00012=Method Used: -",
    "$$$/QX/Vistrel/LStr/00013=Method Used: %s",
};

// A new key needs its own row before the end record, and the 15 here and in the descriptor must
// grow with it.
LF_StringTableEntry entries[15] = {
    {kKeys[0], {0, 0, 0}},  {kKeys[1], {0, 0, 0}},  {kKeys[2], {0, 0, 0}},  {kKeys[3], {0, 0, 0}},
    {kKeys[4], {0, 0, 0}},  {kKeys[5], {0, 0, 0}},  {kKeys[6], {0, 0, 0}},  {kKeys[7], {0, 0, 0}},
    {kKeys[8], {0, 0, 0}},  {kKeys[9], {0, 0, 0}},  {kKeys[10], {0, 0, 0}}, {kKeys[11], {0, 0, 0}},
    {kKeys[12], {0, 0, 0}}, {kKeys[13], {0, 0, 0}}, {nullptr, {-1, -1, 0}},
};

LF_StringTableDescriptor descriptor = {{'F', 'X'}, 15, entries};

}  // namespace

LF_StringTableDescriptor* StringTableDescriptor() { return &descriptor; }

std::string_view StringTableKey(std::int32_t index) {
  // The end record has no key, so index 14 gives an empty view, as -1 does.
  if (index < 0 || index >= static_cast<std::int32_t>(kKeys.size())) return {};
  return kKeys[static_cast<std::size_t>(index)];
}

std::string GetStringTableText(const LF_InData* in_data, std::int32_t index) {
  LF_StringTableH table = nullptr;
  if (in_data->global_data != nullptr) {
    const qel::analysis::effect::ScopedHandleLock lock(in_data, in_data->global_data);
    if (lock.Data() != nullptr) table = static_cast<const EffectGlobalData*>(lock.Data())->string_table;
  }
  if (table != nullptr && in_data->host.get_string != nullptr) {
    // A null answer falls through to the default text, just as a missing table does.
    if (const char* text = in_data->host.get_string(table, index)) return text;
  }
  return std::string(qel::analysis::DefaultTextOf(StringTableKey(index)));
}

}  // namespace vistrel
