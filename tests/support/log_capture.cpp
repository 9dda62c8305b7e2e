/*
 * Redirects log output into a shared list. The writer is a plain function with no object to reach,
 * so the messages and the active flag are file-wide, behind one mutex.
 */
#include "tests/support/log_capture.h"

#include <mutex>
#include <stdexcept>

namespace vistrel::support {
namespace {

std::mutex capture_mutex;
std::vector<std::string> captured;  // guarded by capture_mutex
bool capture_active = false;        // guarded by capture_mutex

void write_to_capture(const char* text, std::size_t size) {
  const std::lock_guard lock(capture_mutex);
  captured.emplace_back(text, size);
}

}  // namespace

LogCapture::LogCapture(Switch log_switch) : switched_on_(log_switch == Switch::TurnOn) {
  {
    const std::lock_guard lock(capture_mutex);
    // Thrown before the log is touched, so the running capture keeps its writer and switch.
    if (capture_active) throw std::logic_error("LogCapture: another capture is active");
    capture_active = true;
    captured.clear();
  }
  if (switched_on_) previous_switch_ = solvix::set_log_enabled(true);
  previous_writer_ = solvix::set_log_writer(&write_to_capture);
}

LogCapture::~LogCapture() {
  // The writer goes back before the flag is dropped; otherwise a new capture could save this one's
  // writer as its previous.
  solvix::set_log_writer(previous_writer_);
  if (switched_on_) solvix::set_log_enabled(previous_switch_);
  const std::lock_guard lock(capture_mutex);
  captured.clear();
  capture_active = false;
}

std::vector<std::string> LogCapture::messages() const {
  const std::lock_guard lock(capture_mutex);
  return captured;
}

std::string LogCapture::text() const {
  const std::lock_guard lock(capture_mutex);
  std::string all;
  for (const auto& message : captured) all += message;
  return all;
}

void LogCapture::clear() {
  const std::lock_guard lock(capture_mutex);
  captured.clear();
}

}  // namespace vistrel::support
