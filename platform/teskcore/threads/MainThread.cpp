#include "teskcore/threads/MainThread.h"

#include <atomic>
#include <thread>

namespace teskcore::threads {
namespace {

// Initialised while the library loads, on the loading thread.
std::atomic<std::thread::id> g_main_thread{std::this_thread::get_id()};

}  // namespace

bool CurrentThreadIsMainThread() { return g_main_thread.load() == std::this_thread::get_id(); }

void SetMainThread() { g_main_thread.store(std::this_thread::get_id()); }

}  // namespace teskcore::threads
