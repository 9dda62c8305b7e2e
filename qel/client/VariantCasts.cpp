/*
 * Reads typed values out of boost::any. The pointer casts share one template that leaves by
 * exception on a mismatch, so their callers dereference without a null check. The readers below
 * them return plain values and differ in how they treat a wrong type: one gives an empty string,
 * the others let boost::bad_any_cast through.
 */
#include "qel/client/VariantCasts.h"

#include "teskcore/serialization/Variant.h"

namespace qel::client {
namespace {

template <class T>
const T* Cast(const boost::any* value) {
  return &teskcore::serialization::VariantCast<T>(value);
}

}  // namespace

const int* VariantCastInt(const boost::any* value) { return Cast<int>(value); }
const bool* VariantCastBool(const boost::any* value) { return Cast<bool>(value); }
const std::uint64_t* VariantCastUInt64(const boost::any* value) { return Cast<std::uint64_t>(value); }
const std::int64_t* VariantCastInt64(const boost::any* value) { return Cast<std::int64_t>(value); }
const std::string* VariantCastUTF8String(const boost::any* value) { return Cast<std::string>(value); }
const VariantObject* VariantCastObject(const boost::any* value) { return Cast<VariantObject>(value); }

bool VariantToBool(const boost::any* value) {
  // The pointer form of any_cast answers null on a mismatch instead of throwing, which lets the
  // kinds be tried in turn.
  if (value != nullptr) {
    if (const auto* b = boost::any_cast<bool>(value)) return *b;
    if (const auto* i = boost::any_cast<int>(value)) return *i != 0;
    if (const auto* s = boost::any_cast<std::int64_t>(value)) return *s != 0;
    if (const auto* u = boost::any_cast<std::uint64_t>(value)) return *u != 0;
  }
  // Null and kinds not probed above, such as a double, end here: this cast raises for them.
  const std::string& text = *VariantCastUTF8String(value);
  if (text == "true") return true;
  if (text == "false") return false;
  // Text is matched exactly, so "True" and "1" reach this line.
  teskcore::serialization::ThrowBadCast();
}

std::string ReadUTF8StringValue(const boost::any* value) {
  try {
    return *VariantCastUTF8String(value);
  } catch (const boost::bad_any_cast&) {
    // Only a failed cast becomes empty text; another exception, such as std::bad_alloc from
    // copying the string, still reaches the caller.
    return std::string();
  }
}

std::int32_t ReadInt32OfEitherSign(const VariantObject& object, const std::string& key) {
  return Int32OfEitherSign(teskcore::serialization::GetVariantInObject(object, key));
}

std::int32_t Int32OfEitherSign(const Variant& member) {
  if (!member) return 0;
  std::uint64_t bits = 0;
  if (const auto* u = boost::any_cast<std::uint64_t>(member.get())) {
    bits = *u;
  } else {
    bits = static_cast<std::uint64_t>(*VariantCastInt64(member.get()));
  }
  // Keeping 32 bits makes both storage kinds agree: int64_t -1 and uint64_t 4294967295 both give
  // -1. Larger values wrap, so 5000000000 gives 705032704.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(bits & 0xFFFFFFFFu));
}

}  // namespace qel::client
