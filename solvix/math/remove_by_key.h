// Stable in-place compaction of a range by a parallel vector of marks.
#pragma once

#include <cstddef>

namespace solvix {

// Drops every element of [first, last) whose mark equals key; the rest keep
// their order. Returns the new end; the marks are only read.
template <class T, class Mark>
T* remove_by_key(T* first, T* last, const Mark* marks, Mark key) {
  std::size_t i = 0;
  const std::size_t n = static_cast<std::size_t>(last - first);
  while (i < n && marks[i] != key) ++i;
  T* out = first + i;
  for (; i < n; ++i)
    if (marks[i] != key) *out++ = first[i];
  return out;
}

}  // namespace solvix
