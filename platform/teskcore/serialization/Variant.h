#pragma once
// The variant tree: every value is a boost::any; objects and arrays hold
// their members through shared pointers so subtrees are shared, not copied,
// when a tree is handed on. Integers travel as int64_t or uint64_t, text as
// UTF-8 std::string.

#include <boost/any.hpp>
#include <boost/throw_exception.hpp>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace teskcore::serialization {

using Variant = std::shared_ptr<boost::any>;
using VariantObject = std::map<std::string, std::shared_ptr<boost::any>>;
using VariantArray = std::vector<std::shared_ptr<boost::any>>;

// Every failed cast in the tree raises this, so callers may catch either it
// or boost::bad_any_cast.
class BadCast : public boost::bad_any_cast {
 public:
  const char* what() const noexcept override { return "bad cast"; }
};

// Throws BadCast through Boost's exception wrapper.
[[noreturn]] void ThrowBadCast();

// The value held by `variant` when it holds exactly a T (no conversion between
// integer kinds); BadCast when it holds another type, nothing, or is null.
template <class T>
const T& VariantCast(const boost::any* variant) {
  const T* value = variant ? boost::any_cast<T>(variant) : nullptr;
  if (value == nullptr) ThrowBadCast();
  return *value;
}
template <class T>
const T& VariantCast(const Variant& variant) {
  return VariantCast<T>(variant.get());
}

Variant MakeVariant(boost::any value);
// Text literals become UTF-8 strings, never a stored pointer.
Variant MakeVariant(const char* text);

// Adds or replaces member `key`.
void AddToObject(VariantObject& object, const std::string& key, Variant value);
void AddToObject(VariantObject& object, const std::string& key, boost::any value);
void AddToObject(VariantObject& object, const std::string& key, const char* text);

void AppendToArray(VariantArray& array, Variant value);
void AppendToArray(VariantArray& array, boost::any value);
void AppendToArray(VariantArray& array, const char* text);

// Member `key`, or a null pointer when the object has none.
Variant GetVariantInObject(const VariantObject& object, const std::string& key);
// The same on a variant that should hold an object: null when `variant` is
// null; BadCast when it holds something other than an object.
Variant GetVariantInObject(const Variant& variant, const std::string& key);

bool ObjectHasProperty(const VariantObject& object, const std::string& key);

// A request of the wire protocol: {"method": name, "params": array}.
Variant BuildCall(const std::string& method, const VariantArray& params);

}  // namespace teskcore::serialization
