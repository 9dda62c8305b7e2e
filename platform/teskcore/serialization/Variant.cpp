/*
 * Builds and reads the variant tree. The overloads that take a plain value or a text literal wrap
 * it with MakeVariant and pass the result to the overload taking a Variant, which does the
 * insertion. Lookups return the member's shared pointer, so the caller and the tree refer to the
 * same value.
 */
#include "teskcore/serialization/Variant.h"

#include <utility>

namespace teskcore::serialization {

void ThrowBadCast() { boost::throw_exception(BadCast()); }

Variant MakeVariant(boost::any value) {
  return std::make_shared<boost::any>(std::move(value));
}

Variant MakeVariant(const char* text) {
  return std::make_shared<boost::any>(std::string(text));
}

void AddToObject(VariantObject& object, const std::string& key, Variant value) {
  // The pointer is stored as given, so a null Variant becomes a member too. GetVariantInObject
  // returns null for it just as for a missing key; ObjectHasProperty tells the two apart.
  object.insert_or_assign(key, std::move(value));
}

void AddToObject(VariantObject& object, const std::string& key, boost::any value) {
  AddToObject(object, key, MakeVariant(std::move(value)));
}

void AddToObject(VariantObject& object, const std::string& key, const char* text) {
  AddToObject(object, key, MakeVariant(text));
}

void AppendToArray(VariantArray& array, Variant value) { array.push_back(std::move(value)); }

void AppendToArray(VariantArray& array, boost::any value) {
  AppendToArray(array, MakeVariant(std::move(value)));
}

void AppendToArray(VariantArray& array, const char* text) { AppendToArray(array, MakeVariant(text)); }

Variant GetVariantInObject(const VariantObject& object, const std::string& key) {
  const auto found = object.find(key);
  return found == object.end() ? nullptr : found->second;
}

Variant GetVariantInObject(const Variant& variant, const std::string& key) {
  if (!variant) return nullptr;
  return GetVariantInObject(VariantCast<VariantObject>(variant), key);
}

bool ObjectHasProperty(const VariantObject& object, const std::string& key) {
  return object.find(key) != object.end();
}

Variant BuildCall(const std::string& method, const VariantArray& params) {
  VariantObject call;
  AddToObject(call, "method", method);
  // The array is copied, but its elements are shared pointers, so the call shares them with the
  // caller's array.
  AddToObject(call, "params", params);
  return MakeVariant(std::move(call));
}

}  // namespace teskcore::serialization
