#pragma once
// Our own reader of JSON text (RFC 8259, nothing more), building the variant
// tree as it goes. The results of a finished job arrive as megabytes of text,
// almost all of it one string, so strings are scanned a word at a time.

#include "teskcore/serialization/Variant.h"

#include <string_view>

namespace teskcore::serialization {

// The tree of a UTF-8 JSON text, or null when the text is not well-formed
// JSON, holds invalid UTF-8 or an unpaired surrogate escape, or nests more
// than kMaxJSONDepth arrays and objects. Integers without a fraction or
// exponent become int64_t when negative and uint64_t otherwise, and a double
// when they do not fit; a number too large for a double is refused, one too
// small becomes a signed zero. Of a repeated key the last value is kept; a
// leading UTF-8 byte order mark is skipped.
// Throws only what allocation throws.
Variant ReadJSONText(std::string_view text);

}  // namespace teskcore::serialization
