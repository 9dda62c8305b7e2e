/*
 * Edits a Chai_Sequence as raw bytes, with each function checking its arguments before it turns
 * the index into a byte offset.
 */
#include "chai/Chai.h"

int Chai_Insert(Chai_Sequence* list, std::int32_t index, const void* element) {
  if (list == nullptr || element == nullptr) return kChai_BadArgument;
  if (index < 0 || index > list->Count()) return kChai_BadIndex;
  const auto* bytes = static_cast<const unsigned char*>(element);
  // Element 2 of 24-byte elements starts at byte 48. Moving whole elements keeps Count(), a
  // division by the element size, exact.
  const std::size_t at = static_cast<std::size_t>(index) * list->element_size_;
  list->bytes_.insert(list->bytes_.begin() + at, bytes, bytes + list->element_size_);
  return kChai_NoError;
}

int Chai_Remove(Chai_Sequence* list, std::int32_t index) {
  if (list == nullptr) return kChai_BadArgument;
  if (index < 0 || index >= list->Count()) return kChai_BadIndex;
  const std::size_t at = static_cast<std::size_t>(index) * list->element_size_;
  list->bytes_.erase(list->bytes_.begin() + at, list->bytes_.begin() + at + list->element_size_);
  return kChai_NoError;
}
