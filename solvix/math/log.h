// The vision library's one diagnostic output.
//
// Messages reach the process's standard output only while the log's own
// switch is on (set_log_enabled; off until someone turns it on: the plug-in
// does at its parameter set-up when the debug switch
// "ShowExperimentalEffectParameters" is on); they never reach the host or the
// user. The text goes out exactly as formatted (no prefix, no added line end),
// each message in one write, so callers may build one line from several calls.
#pragma once

#include <cstddef>

namespace solvix {

// printf-style; at most 1023 characters of the formatted text are kept, the
// rest is dropped silently. Never fails except by std::bad_alloc.
void log_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Receives each message whole, on the thread that logged it; must be safe to
// call from several threads at once. `text` is not zero-terminated.
using log_writer = void (*)(const char* text, std::size_t size);

// Replaces the writer and returns the previous one; null restores the default,
// one fwrite to stdout per message.
log_writer set_log_writer(log_writer writer);

// Turns the log on or off for the whole process and returns the previous
// state. Safe from any thread; a message already being written still goes
// out.
bool set_log_enabled(bool enabled);
bool log_enabled();

}  // namespace solvix
