// The host's list library: a growable sequence of fixed-size elements,
// addressed by index. Every operation returns 0 or an error code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <type_traits>
#include <vector>

inline constexpr int kChai_NoError = 0;
inline constexpr int kChai_BadIndex = 7101;        // outside 0..count (insert) or 0..count-1
inline constexpr int kChai_BadArgument = 7102;     // null list or element
inline constexpr int kChai_WrongElementSize = 7103;

class Chai_Sequence {
 public:
  explicit Chai_Sequence(std::size_t element_size) : element_size_(std::max<std::size_t>(element_size, 1)) {}

  std::size_t ElementSize() const { return element_size_; }
  std::int32_t Count() const { return static_cast<std::int32_t>(bytes_.size() / element_size_); }
  // Room for `count` elements, so that inserting up to that many allocates
  // once.
  void Reserve(std::int32_t count) { bytes_.reserve(static_cast<std::size_t>(std::max(count, 0)) * element_size_); }
  const void* At(std::int32_t index) const { return bytes_.data() + static_cast<std::size_t>(index) * element_size_; }
  void* At(std::int32_t index) { return bytes_.data() + static_cast<std::size_t>(index) * element_size_; }

  // The element at `index` as T (whose size must be the element size).
  template <class T>
  const T& Get(std::int32_t index) const {
    return *static_cast<const T*>(At(index));
  }

 private:
  friend int Chai_Insert(Chai_Sequence* list, std::int32_t index, const void* element);
  friend int Chai_Remove(Chai_Sequence* list, std::int32_t index);

  std::size_t element_size_;
  std::vector<unsigned char> bytes_;
};

// Inserts a copy of the element before `index`; index = count appends.
int Chai_Insert(Chai_Sequence* list, std::int32_t index, const void* element);
// Removes the element at `index`.
int Chai_Remove(Chai_Sequence* list, std::int32_t index);

// Typed insert: refuses an element of another size than the list's. A
// pointer goes to the untyped form above, as the element's address.
template <class T>
  requires(!std::is_pointer_v<T>)
int Chai_Insert(Chai_Sequence* list, std::int32_t index, const T& element) {
  if (list == nullptr) return kChai_BadArgument;
  if (sizeof(T) != list->ElementSize()) return kChai_WrongElementSize;
  return Chai_Insert(list, index, static_cast<const void*>(&element));
}
