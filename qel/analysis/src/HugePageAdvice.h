#pragma once
// Large track tables are filled once, front to back, right after they are
// reserved. Backing them with huge pages saves a page fault per 4 KB, which
// on a 96 MB table costs more than filling it.

#include <cstddef>

namespace qel::analysis {

// Advises the kernel to back the 2 MB-aligned interior of [data, data + bytes)
// with transparent huge pages. Call it on freshly reserved storage before it
// is first touched. Only a hint: nothing happens off Linux, on a range too
// small to hold an aligned 2 MB page, or when the kernel declines.
void AdviseHugePages(void* data, std::size_t bytes);

}  // namespace qel::analysis
