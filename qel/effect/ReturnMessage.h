// The error convention's messages: texts written into the host's 256-byte
// return message, which the host shows when output flag 0x100 is set.
#pragma once

#include <string_view>

#include "lumora/PF_Records.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::effect {

inline constexpr int32_t kShowReturnMessage = 0x100;
inline constexpr const char* kCannotAcquireSuite = "Not able to acquire QXFX Suite.";
inline constexpr const char* kCannotReleaseSuite = "Not able to release QXFX Suite.";

// Writes `text` as it is (never as a format) through the host's print
// callback, cut to 255 bytes and the NUL. Without a print callback the text
// is copied directly. Nothing happens without an output record.
void WriteReturnMessage(const PF_InData* in_data, PF_OutData* out_data, std::string_view text);

// Sets flag 0x100 and writes the text: the first rule of the convention.
void ShowReturnMessage(const PF_InData* in_data, PF_OutData* out_data, std::string_view text);

// Converts UTF-16 text into the host's 8-bit text straight into the return
// message ("PF QX Private Effect Suite" 3, function 2, limit 256) and sets
// 0x100. A suite that cannot be acquired writes "Not able to acquire QXFX
// Suite.", sets 0x100 and throws 13; a failing conversion is thrown.
void PostHostMessage(PF_InData* in_data, PF_OutData* out_data, const teskcore::utility::UTF16String& text);

}  // namespace qel::effect
