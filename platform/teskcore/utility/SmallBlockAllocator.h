#pragma once

#include <cstddef>
#include <new>

namespace teskcore::utility {

// Allocator for the many small nodes of variant trees and short strings.
// Plain: it hands every request to the global operator new, so memory tools
// see each block on its own.
template <class T>
struct SmallBlockAllocator {
  using value_type = T;

  SmallBlockAllocator() noexcept = default;
  template <class U>
  SmallBlockAllocator(const SmallBlockAllocator<U>&) noexcept {}

  T* allocate(std::size_t count) {
    if (count > static_cast<std::size_t>(-1) / sizeof(T)) throw std::bad_array_new_length();
    return static_cast<T*>(::operator new(count * sizeof(T)));
  }
  void deallocate(T* block, std::size_t) noexcept { ::operator delete(block); }

  template <class U>
  friend bool operator==(const SmallBlockAllocator&, const SmallBlockAllocator<U>&) noexcept {
    return true;
  }
};

}  // namespace teskcore::utility
