/*
 * Asks the kernel for the thread id once per thread and caches it.
 */
#include "teskcore/threads/ThreadID.h"

#include <sys/syscall.h>
#include <unistd.h>

namespace teskcore::threads {

std::uint32_t GetCurrentThreadID() {
  thread_local const auto id = static_cast<std::uint32_t>(::syscall(SYS_gettid));
  return id;
}

}  // namespace teskcore::threads
