/*
 * Collects log messages in one process-wide buffer while a LogCapture object lives. The
 * constructor claims the single capture slot, sets the debug switch entry if asked to, then
 * installs a writer that appends each message. The destructor undoes this in reverse order:
 * writer, switch entry, slot. Messages arrive on whichever thread logs them, so one mutex guards
 * both the buffer and the active flag.
 */
#include "solvix/math/log_capture.h"

#include <mutex>
#include <stdexcept>

#include "qel/effect/DebugFlags.h"
#include "teskcore/debug/DebugDatabase.h"

namespace solvix {
namespace {

constexpr const char* kSwitchKey = "ShowExperimentalEffectParameters";

std::mutex capture_mutex;
std::vector<std::string> captured;  // guarded by capture_mutex
bool capture_active = false;        // guarded by capture_mutex

void write_to_capture(const char* text, std::size_t size) {
  const std::lock_guard lock(capture_mutex);
  captured.emplace_back(text, size);
}

// An entry read with two different fallbacks is absent exactly when both come back.
std::optional<std::string> read_switch() {
  auto& db = teskcore::debug::DebugDatabase::Instance();
  const std::string first = db.GetEntry(kSwitchKey, "\x01");
  // A stored value that happens to be "\x01" comes back from the second read too, not "\x02", so
  // it still counts as present.
  if (first == "\x01" && db.GetEntry(kSwitchKey, "\x02") == "\x02") return std::nullopt;
  return first;
}

}  // namespace

LogCapture::LogCapture(Switch log_switch) : switched_on_(log_switch == Switch::TurnOn) {
  {
    const std::lock_guard lock(capture_mutex);
    // Thrown before the clear, so the running capture keeps its messages; the destructor of the
    // failed object never runs and cannot release the slot.
    if (capture_active) throw std::logic_error("LogCapture: another capture is active");
    capture_active = true;
    captured.clear();
  }
  if (switched_on_) {
    previous_switch_ = read_switch();
    teskcore::debug::DebugDatabase::Instance().SetEntry(kSwitchKey, "true");
    qel::effect::testing::ResetShowExperimentalEffectParametersCache();
  }
  previous_writer_ = set_log_writer(&write_to_capture);
}

LogCapture::~LogCapture() {
  set_log_writer(previous_writer_);
  if (switched_on_) {
    auto& db = teskcore::debug::DebugDatabase::Instance();
    if (previous_switch_) {
      db.SetEntry(kSwitchKey, *previous_switch_);
    } else {
      db.RemoveEntry(kSwitchKey);
    }
    qel::effect::testing::ResetShowExperimentalEffectParametersCache();
  }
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

}  // namespace solvix
