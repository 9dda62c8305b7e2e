#pragma once
// The host's 256-byte return message.

#include <cstddef>
#include <string_view>

#include "lumora/PF_Records.h"

namespace qel::analysis {

// Bytes of text the return message can hold before its terminating NUL.
inline constexpr std::size_t kReturnMessageText = sizeof(PF_OutData::return_msg) - 1;

// The longest prefix of `text` of at most `limit` bytes that does not end
// inside a UTF-8 sequence.
std::string_view CutUTF8(std::string_view text, std::size_t limit);

// Writes `text` unchanged (it is not a format) through the host's print
// callback, first cut to fit at a UTF-8 boundary.
void SetReturnMessage(const PF_InData* in_data, PF_OutData& out_data, std::string_view text);

}  // namespace qel::analysis
