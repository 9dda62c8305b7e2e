/*
 * Counts heap objects of derived classes in one atomic, raised by operator new and lowered by
 * operator delete.
 */
#include "kibo/Kibo_MemTrackedObject.h"

#include <atomic>
#include <new>

namespace {
std::atomic<std::size_t> live_objects{0};
}  // namespace

void* Kibo_MemTrackedObject::operator new(std::size_t size) {
  void* memory = ::operator new(size);
  // Counting after the allocation keeps the count right when it throws.
  live_objects.fetch_add(1, std::memory_order_relaxed);
  return memory;
}

void Kibo_MemTrackedObject::operator delete(void* memory) noexcept {
  if (memory == nullptr) return;
  live_objects.fetch_sub(1, std::memory_order_relaxed);
  ::operator delete(memory);
}

std::size_t Kibo_MemTrackedObject::LiveObjectCount() {
  return live_objects.load(std::memory_order_relaxed);
}
