/*
 * Hands out the installed replacement executor if there is one, otherwise a thread pool built on
 * first request.
 */
#include "teskcore/threads/Executor.h"

#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include <algorithm>
#include <atomic>
#include <thread>
#include <utility>

namespace teskcore::threads {
namespace {

std::atomic<std::size_t> g_unfinished{0};

class ThreadPoolExecutor final : public Executor {
 public:
  // hardware_concurrency may return 0 when the core count is unknown; the pool still gets one
  // thread.
  ThreadPoolExecutor() : pool_(std::max(1u, std::thread::hardware_concurrency())) {}

  void post(std::function<void()> work) override {
    // Counted before posting: otherwise a pool thread could finish the work and decrement first,
    // wrapping the unsigned count below zero.
    ++g_unfinished;
    boost::asio::post(pool_, [work = std::move(work)] {
      try {
        work();
      } catch (...) {
      }
      --g_unfinished;
    });
  }

 private:
  boost::asio::thread_pool pool_;
};

std::atomic<Executor*> g_replacement{nullptr};

}  // namespace

Executor* GetCPUBoundExecutor() {
  if (Executor* replacement = g_replacement.load()) return replacement;
  static ThreadPoolExecutor pool;
  return &pool;
}

std::size_t UnfinishedCPUBoundWork() { return g_unfinished.load(); }

Executor* ReplaceCPUBoundExecutor(Executor* replacement) { return g_replacement.exchange(replacement); }

}  // namespace teskcore::threads
