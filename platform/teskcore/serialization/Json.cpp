/*
 * Writing copies a variant tree into a temporary nlohmann tree and prints that, while parsing goes
 * straight through ReadJSONText. The UTF-16 functions convert their text and hand it to the UTF-8
 * ones, so the format is decided in one place. Parsing answers every failure with null, whereas
 * writing lets exceptions reach the caller.
 */
#include "teskcore/serialization/Json.h"

#include "teskcore/serialization/JsonReader.h"
#include "teskcore/utility/TextConversion.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>

namespace teskcore::serialization {
namespace {

using nlohmann::json;

json ToJson(const boost::any& value);

json ToJson(const Variant& value) { return value ? ToJson(*value) : json(nullptr); }

// The held type has to match one of these exactly, as any_cast converts nothing: an unsigned int,
// say, ends in ThrowBadCast.
json ToJson(const boost::any& value) {
  if (value.empty()) return nullptr;
  const std::type_info& type = value.type();
  if (type == typeid(bool)) return boost::any_cast<bool>(value);
  if (type == typeid(int)) return static_cast<std::int64_t>(boost::any_cast<int>(value));
  if (type == typeid(std::int64_t)) return boost::any_cast<std::int64_t>(value);
  if (type == typeid(std::uint64_t)) return boost::any_cast<std::uint64_t>(value);
  if (type == typeid(double)) return boost::any_cast<double>(value);
  // Widening is exact but shows the float's real value: 0.1f prints as 0.10000000149011612.
  if (type == typeid(float)) return static_cast<double>(boost::any_cast<float>(value));
  if (type == typeid(std::string)) return boost::any_cast<const std::string&>(value);
  if (type == typeid(Variant)) return ToJson(boost::any_cast<const Variant&>(value));
  if (type == typeid(VariantObject)) {
    json object = json::object();
    for (const auto& [key, member] : boost::any_cast<const VariantObject&>(value)) {
      object[key] = ToJson(member);
    }
    return object;
  }
  if (type == typeid(VariantArray)) {
    json array = json::array();
    for (const auto& element : boost::any_cast<const VariantArray&>(value)) {
      array.push_back(ToJson(element));
    }
    return array;
  }
  ThrowBadCast();
}

}  // namespace

Variant JSONParse(std::string_view text) {
  // Our own reader, not nlohmann's: its lexer reads a job's results, megabytes
  // of one string, too slowly for a fetch.
  try {
    return ReadJSONText(text);
  } catch (...) {
    // Running out of memory also ends here, so a caller cannot tell it from malformed text.
    return nullptr;
  }
}

std::string GetJSONUTF8String(const boost::any& value, bool wrapped) {
  json tree = ToJson(value);
  // The double braces make nlohmann build an object from a key and value pair; 5 becomes
  // {"SerializerWrappedObject":5}.
  if (wrapped) tree = json{{"SerializerWrappedObject", std::move(tree)}};
  // An indent of -1 prints everything on one line; the replace handler keeps dump from throwing on
  // invalid UTF-8.
  return tree.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string GetJSONUTF8String(const Variant& value, bool wrapped) {
  return value ? GetJSONUTF8String(*value, wrapped) : GetJSONUTF8String(boost::any(), wrapped);
}

Variant JSONParse(const utility::UTF16String& text) {
  // An unpaired surrogate is damage, as invalid UTF-8 is; converting it
  // would hide it behind U+FFFD.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    if (unit < 0xD800 || unit > 0xDFFF) continue;
    // Refused are a low half that comes first, a high half at the end of the text and a high half
    // without a low one after it.
    if (unit > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
      return nullptr;
    }
    // Steps over the low half, which the next round would otherwise take for an unpaired one.
    ++i;
  }
  try {
    return JSONParse(std::string_view(utility::UTF16to8(text)));
  } catch (...) {
    return nullptr;
  }
}

utility::UTF16String GetJSONString(const boost::any& value, bool wrapped) {
  return utility::UTF8to16(GetJSONUTF8String(value, wrapped));
}

utility::UTF16String GetJSONString(const Variant& value, bool wrapped) {
  return utility::UTF8to16(GetJSONUTF8String(value, wrapped));
}

}  // namespace teskcore::serialization
