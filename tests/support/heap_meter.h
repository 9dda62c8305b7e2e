// Bytes the process holds through operator new, and their peak. Linking
// heap_meter.cpp into a program replaces the global operator new and delete.
#pragma once

#include <cstdint>

namespace vistrel::support {

std::int64_t HeapBytesInUse();
// Starts a new peak at the bytes in use now, and returns them.
std::int64_t ResetHeapPeak();
std::int64_t HeapPeak();
// The largest single request since the last reset.
std::int64_t LargestHeapRequest();

}  // namespace vistrel::support
