// The error convention's messages: texts written into the host's 256-byte
// return message, which the host shows when output flag 0x100 is set.
#pragma once

#include <cstddef>
#include <string_view>

#include "lumora/LF_Constants.h"
#include "lumora/LF_Records.h"
#include "teskcore/utility/UTF16String.h"

namespace qel::effect {

// Bytes of text the return message holds before its terminating NUL.
inline constexpr std::size_t kReturnMessageText = sizeof(LF_OutData::return_msg) - 1;
inline constexpr const char* kCannotAcquireSuite = "Not able to acquire QXFX Suite.";
inline constexpr const char* kCannotReleaseSuite = "Not able to release QXFX Suite.";

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view CutUTF8(std::string_view text, std::size_t limit);

// Writes `text` as it is (never as a format) through the host's print
// callback, cut to at most 255 bytes on a UTF-8 character boundary, and the
// NUL. Without a print callback the text is copied directly. Nothing happens
// without an output record.
void WriteReturnMessage(const LF_InData* in_data, LF_OutData* out_data, std::string_view text);

// Sets flag 0x100 and writes the text: the first rule of the convention.
void ShowReturnMessage(const LF_InData* in_data, LF_OutData* out_data, std::string_view text);

// Converts UTF-16 text into the host's 8-bit text straight into the return
// message ("LF QX Private Effect Suite" 3, function 2, limit 256) and sets
// 0x100. A suite that cannot be acquired writes "Not able to acquire QXFX
// Suite.", sets 0x100 and throws 13; a failing conversion is thrown.
void PostHostMessage(LF_InData* in_data, LF_OutData* out_data, const teskcore::utility::UTF16String& text);

}  // namespace qel::effect
