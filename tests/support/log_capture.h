// Test hook: collects what log_printf writes.
#pragma once

#include <string>
#include <vector>

#include "solvix/math/log.h"

namespace vistrel::support {

// While it lives, every message goes into this object instead of stdout, and
// (unless asked not to) the log is switched on. Only one may live at a time;
// a second throws std::logic_error. The previous writer and switch come back
// on destruction.
class LogCapture {
 public:
  enum class Switch { TurnOn, Leave };

  explicit LogCapture(Switch log_switch = Switch::TurnOn);
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  // The messages so far, one entry per write, in arrival order.
  std::vector<std::string> messages() const;
  // All messages joined.
  std::string text() const;
  void clear();

 private:
  solvix::log_writer previous_writer_;
  bool switched_on_;
  bool previous_switch_ = false;
};

}  // namespace vistrel::support
