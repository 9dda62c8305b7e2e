#pragma once
// JSON text of the variant tree.
//
// Parsing yields negative integers as int64_t and every other integer as
// uint64_t; numbers with a fraction or exponent become doubles. Writing
// prints doubles in their shortest round-trip form and always with a
// fraction or exponent, so a double read back is the same double.

#include "teskcore/serialization/Variant.h"
#include "teskcore/utility/UTF16String.h"

#include <string>
#include <string_view>

namespace teskcore::serialization {

// Deeper text is refused: it is damaged or hostile, never ours.
inline constexpr int kMaxJSONDepth = 256;

// The tree of a UTF-8 JSON text, or null when the text is not well-formed
// JSON, holds invalid UTF-8, or nests more than kMaxJSONDepth arrays and
// objects. Never throws.
Variant JSONParse(std::string_view text);

// The JSON text of a tree; `wrapped` puts the value under the single member
// "SerializerWrappedObject" of an object. An empty value prints as null.
// Holds other than bool, int, int64_t, uint64_t, float, double, std::string,
// VariantObject, VariantArray or Variant raise BadCast; invalid UTF-8 is
// printed as U+FFFD.
std::string GetJSONUTF8String(const boost::any& value, bool wrapped);
std::string GetJSONUTF8String(const Variant& value, bool wrapped);

// The same for UTF-16 text, the form the saved state keeps; text with an
// unpaired surrogate is not well-formed.
Variant JSONParse(const utility::UTF16String& text);
utility::UTF16String GetJSONString(const boost::any& value, bool wrapped);
utility::UTF16String GetJSONString(const Variant& value, bool wrapped);

}  // namespace teskcore::serialization
