// Shared by the sparse_lm benchmark files.
#pragma once

#include <cstdint>

namespace vistrel::bench {

// Calls of the global operator new so far in this process.
std::uint64_t allocation_count();

}  // namespace vistrel::bench
