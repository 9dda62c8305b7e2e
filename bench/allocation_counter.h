// Counts calls of the global operator new in a benchmark binary. Link
// bench/allocation_counter.cpp into the binary to install the counter.
#pragma once

#include <cstdint>

namespace vistrel::bench {

// Calls of the global operator new so far in this process.
std::uint64_t allocation_count();

}  // namespace vistrel::bench
