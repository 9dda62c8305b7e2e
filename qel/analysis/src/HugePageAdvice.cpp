/*
 * Trims a memory range to whole aligned 2 MB pages and passes only those to the kernel.
 */
#include "qel/analysis/src/HugePageAdvice.h"

#include <cstdint>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace qel::analysis {

void AdviseHugePages(void* data, std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr std::uintptr_t kHugePage = std::uintptr_t{2} << 20;
  if (data == nullptr) return;
  const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(data);
  // The second test keeps begin + bytes from wrapping below.
  if (bytes < kHugePage || begin > UINTPTR_MAX - bytes) return;
  // Start rounds up and end rounds down: a 6 MB range starting at 3 MB is advised from 4 MB to 8
  // MB.
  const std::uintptr_t first = (begin + kHugePage - 1) & ~(kHugePage - 1);
  const std::uintptr_t last = (begin + bytes) & ~(kHugePage - 1);
  if (last <= first) return;
  // The advice is a hint; a refusal leaves ordinary pages.
  (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace qel::analysis
