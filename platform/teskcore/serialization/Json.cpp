#include "teskcore/serialization/Json.h"

#include "teskcore/utility/TextConversion.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <utility>
#include <vector>

namespace teskcore::serialization {
namespace {

using nlohmann::json;

// Builds the variant tree straight from the parser's events, so no second
// tree is made and the depth limit stops the parse at once.
class VariantBuilder {
 public:
  using number_integer_t = json::number_integer_t;
  using number_unsigned_t = json::number_unsigned_t;
  using number_float_t = json::number_float_t;
  using string_t = json::string_t;
  using binary_t = json::binary_t;

  bool null() { return Put(boost::any()); }
  bool boolean(bool value) { return Put(value); }
  bool number_integer(number_integer_t value) {
    // The parser hands non-negative values to number_unsigned already.
    return Put(static_cast<std::int64_t>(value));
  }
  bool number_unsigned(number_unsigned_t value) { return Put(static_cast<std::uint64_t>(value)); }
  bool number_float(number_float_t value, const string_t&) { return Put(static_cast<double>(value)); }
  bool string(string_t& value) { return Put(std::move(value)); }
  bool binary(binary_t&) { return false; }

  bool start_object(std::size_t) {
    if (frames_.size() >= static_cast<std::size_t>(kMaxJSONDepth)) return false;
    frames_.push_back(Frame{true, {}, {}, {}});
    return true;
  }
  bool key(string_t& key) {
    frames_.back().key = std::move(key);
    return true;
  }
  bool end_object() { return Close(); }

  bool start_array(std::size_t) {
    if (frames_.size() >= static_cast<std::size_t>(kMaxJSONDepth)) return false;
    frames_.push_back(Frame{false, {}, {}, {}});
    return true;
  }
  bool end_array() { return Close(); }

  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
    failed_ = true;
    return false;
  }

  Variant Take() { return failed_ || !frames_.empty() ? nullptr : std::move(root_); }

 private:
  struct Frame {
    bool is_object;
    std::string key;
    VariantObject object;
    VariantArray array;
  };

  bool Put(boost::any value) {
    Variant variant = MakeVariant(std::move(value));
    if (frames_.empty()) {
      root_ = std::move(variant);
      return true;
    }
    Frame& top = frames_.back();
    if (top.is_object) {
      top.object.insert_or_assign(std::move(top.key), std::move(variant));
      top.key.clear();
    } else {
      top.array.push_back(std::move(variant));
    }
    return true;
  }

  bool Close() {
    Frame frame = std::move(frames_.back());
    frames_.pop_back();
    if (frame.is_object) return Put(std::move(frame.object));
    return Put(std::move(frame.array));
  }

  std::vector<Frame> frames_;
  Variant root_;
  bool failed_ = false;
};

json ToJson(const boost::any& value);

json ToJson(const Variant& value) { return value ? ToJson(*value) : json(nullptr); }

json ToJson(const boost::any& value) {
  if (value.empty()) return nullptr;
  const std::type_info& type = value.type();
  if (type == typeid(bool)) return boost::any_cast<bool>(value);
  if (type == typeid(int)) return static_cast<std::int64_t>(boost::any_cast<int>(value));
  if (type == typeid(std::int64_t)) return boost::any_cast<std::int64_t>(value);
  if (type == typeid(std::uint64_t)) return boost::any_cast<std::uint64_t>(value);
  if (type == typeid(double)) return boost::any_cast<double>(value);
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
  // The parser stops at a NUL as at the end of the text, which would let
  // anything after one through unchecked.
  if (text.find('\0') != std::string_view::npos) return nullptr;
  try {
    VariantBuilder builder;
    if (!json::sax_parse(text.begin(), text.end(), &builder)) return nullptr;
    return builder.Take();
  } catch (...) {
    return nullptr;
  }
}

std::string GetJSONUTF8String(const boost::any& value, bool wrapped) {
  json tree = ToJson(value);
  if (wrapped) tree = json{{"SerializerWrappedObject", std::move(tree)}};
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
    if (unit > 0xDBFF || i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF) {
      return nullptr;
    }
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
