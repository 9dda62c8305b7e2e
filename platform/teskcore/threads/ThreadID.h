#pragma once

#include <cstdint>

namespace teskcore::threads {

// The operating system's id of the calling thread, as trace lines show it.
std::uint32_t GetCurrentThreadID();

}  // namespace teskcore::threads
