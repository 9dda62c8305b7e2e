#pragma once
// Binary data carried in UTF-8 text (the results payload of an analysis job):
// standard base64 (RFC 4648, alphabet A-Z a-z 0-9 + /) with '=' padding.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace teskcore::utility {

std::string EncodeBinaryDataToUTF8String(const void* data, std::size_t size);
std::string EncodeBinaryDataToUTF8String(const std::vector<std::uint8_t>& bytes);

// Decodes into `bytes`, resized to fit; reusing one vector for equal-sized
// payloads avoids any allocation. Only the canonical form is accepted: a
// length that is a multiple of 4, no character outside the alphabet (no
// whitespace), at most two '=' and only at the end, and zero bits where the
// padding leaves some unused. Returns false (with `bytes` empty) otherwise.
// An empty text is valid and yields no bytes.
bool DecodeBinaryDataFromUTF8String(std::string_view text, std::vector<std::uint8_t>& bytes);

}  // namespace teskcore::utility
