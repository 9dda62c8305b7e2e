/*
 * Meters heap use by placing a small header in front of each block. The operator new forms defined
 * here go through Allocate, which records the size and raises the counters, and the delete forms
 * go through Free, which reads the header back. The three counters are atomics shared by all
 * threads, and the functions at the end read or reset them.
 */
#include "tests/support/heap_meter.h"

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

namespace {

// Constant initialisation makes the counters ready before any static constructor allocates.
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::int64_t> largest{0};

// Every block carries its size in a header as wide as the strictest
// alignment, so aligned and plain requests share one path.
constexpr std::size_t kHeader = alignof(std::max_align_t) > 16 ? alignof(std::max_align_t) : 16;

// A failed exchange reloads seen, so the loop ends once the candidate is stored or another thread
// has stored at least as much. With candidate 80, a rival's 90 ends it.
void Raise(std::atomic<std::int64_t>& value, std::int64_t candidate) {
  std::int64_t seen = value.load(std::memory_order_relaxed);
  while (candidate > seen && !value.compare_exchange_weak(seen, candidate, std::memory_order_relaxed)) {
  }
}

void* Allocate(std::size_t size, std::size_t alignment) {
  // The header is as wide as the alignment, so the block behind it stays aligned. A request of 100
  // bytes aligned to 64 takes 164 and hands out raw + 64.
  const std::size_t header = alignment > kHeader ? alignment : kHeader;
  void* raw = nullptr;
  if (posix_memalign(&raw, header, size + header) != 0) throw std::bad_alloc();
  char* block = static_cast<char*>(raw) + header;
  reinterpret_cast<std::size_t*>(block)[-1] = size;
  // The width varies with the alignment, and Free needs it to find the start again.
  reinterpret_cast<std::size_t*>(block)[-2] = header;
  const auto bytes = static_cast<std::int64_t>(size);
  // fetch_add returns the old total, so bytes is added once more. Headers are not counted.
  Raise(peak, live.fetch_add(bytes, std::memory_order_relaxed) + bytes);
  Raise(largest, bytes);
  return block;
}

void Free(void* pointer) noexcept {
  // Deleting null is legal and has no header to read.
  if (pointer == nullptr) return;
  char* block = static_cast<char*>(pointer);
  const std::size_t size = reinterpret_cast<std::size_t*>(block)[-1];
  const std::size_t header = reinterpret_cast<std::size_t*>(block)[-2];
  live.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
  std::free(block - header);
}

}  // namespace

void* operator new(std::size_t size) { return Allocate(size, kHeader); }
void* operator new[](std::size_t size) { return Allocate(size, kHeader); }
void* operator new(std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return Allocate(size, static_cast<std::size_t>(a)); }
// The nothrow forms too: a sanitizer's own would not pair with this delete.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  // An exception leaving a noexcept function would end the program, so failure becomes null.
  try {
    return Allocate(size, kHeader);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size, kHeader);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* p) noexcept { Free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { Free(p); }
void operator delete[](void* p) noexcept { Free(p); }
// The size passed in is ignored; the header holds it.
void operator delete(void* p, std::size_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t) noexcept { Free(p); }
void operator delete(void* p, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Free(p); }

namespace vistrel::support {

std::int64_t HeapBytesInUse() { return live.load(); }

std::int64_t ResetHeapPeak() {
  const std::int64_t now = live.load();
  // The peak restarts at the current use, not zero, so HeapPeak minus the returned value is the
  // extra memory of what follows.
  peak.store(now);
  largest.store(0);
  return now;
}

std::int64_t HeapPeak() { return peak.load(); }

std::int64_t LargestHeapRequest() { return largest.load(); }

}  // namespace vistrel::support
