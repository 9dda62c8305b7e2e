#pragma once
// Exact casts and small readers of the variant tree used by the reply
// readers and the saved-state readers.

#include <cstdint>
#include <string>

#include <boost/any.hpp>

#include "teskcore/serialization/Variant.h"

namespace qel::client {

using teskcore::serialization::Variant;
using teskcore::serialization::VariantObject;

// Each returns the held value when `value` holds exactly that type; another
// type, nothing or null raise boost::bad_any_cast. No conversion between
// integer kinds.
const int* VariantCastInt(const boost::any* value);
const bool* VariantCastBool(const boost::any* value);
const std::uint64_t* VariantCastUInt64(const boost::any* value);
const std::int64_t* VariantCastInt64(const boost::any* value);
const std::string* VariantCastUTF8String(const boost::any* value);
const VariantObject* VariantCastObject(const boost::any* value);

// A bool as itself; an integer (int, int64_t or uint64_t) true when not 0;
// exactly "true" or "false". Anything else, a double included, raises
// boost::bad_any_cast.
bool VariantToBool(const boost::any* value);

// The UTF-8 text held, or empty when the value holds anything else.
std::string ReadUTF8StringValue(const boost::any* value);

// Member `key` as an integer of either sign, its low 32 bits taken signed;
// 0 when absent. Other kinds raise boost::bad_any_cast.
std::int32_t ReadInt32OfEitherSign(const VariantObject& object, const std::string& key);
// The same of a member already looked up (null reads as 0).
std::int32_t Int32OfEitherSign(const Variant& member);

}  // namespace qel::client
