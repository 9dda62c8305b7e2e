#include "solvix/math/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace solvix {
namespace {

// stdio locks the stream for the whole fwrite, so concurrent messages never tear.
void write_to_stdout(const char* text, std::size_t size) {
  static_cast<void>(std::fwrite(text, 1, size, stdout));
}

std::atomic<log_writer> current_writer{&write_to_stdout};
std::atomic<bool> enabled{false};

}  // namespace

void log_printf(const char* format, ...) {
  // Nothing to format while the log is off.
  if (!enabled.load(std::memory_order_acquire)) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  const int formatted = std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  if (formatted <= 0) return;  // nothing, or an encoding error

  const std::string text(buffer);  // up to the first zero, as formatted
  if (text.empty()) return;
  current_writer.load(std::memory_order_acquire)(text.data(), text.size());
}

bool set_log_enabled(bool on) { return enabled.exchange(on, std::memory_order_acq_rel); }

bool log_enabled() { return enabled.load(std::memory_order_acquire); }

log_writer set_log_writer(log_writer writer) {
  return current_writer.exchange(writer != nullptr ? writer : &write_to_stdout,
                                 std::memory_order_acq_rel);
}

}  // namespace solvix
