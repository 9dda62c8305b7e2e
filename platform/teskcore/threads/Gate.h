#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace teskcore::threads {

// A gate that threads pass through while it is open and wait at while it is
// closed. It starts closed. Deadlines follow HighPrecisionTime, so a
// testing::FakeClock drives them.
class Gate {
 public:
  Gate() = default;
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;

  // Opens the gate and lets every waiter through.
  void Open();
  void Close();
  bool IsOpen() const;

  // True at once when open. Otherwise 0 only tests, -1 (any negative time)
  // waits without limit, and a positive time waits up to that many
  // milliseconds; the result says whether the caller got through.
  bool PassThrough(std::int32_t timeout_ms);

 private:
  mutable std::mutex mutex_;
  std::condition_variable opened_;
  bool open_ = false;
};

}  // namespace teskcore::threads
