#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

#include "teskcore/threads/ThreadID.h"

namespace teskcore::debug {

// The trace facility: lines go to one replaceable sink, and each category has
// a level switch. Callers cache TraceEnabled answers and ask again only when
// TraceChangeCount moves.

// Whether lines of `category` at `level` are wanted: the category has a level
// set and `level` is at most that level. `flag` is taken for the callers'
// sake (they pass true) and changes nothing.
bool TraceEnabled(std::string_view category, std::int32_t level, bool flag);

// Sends one line, unchanged (callers end it with "\r\n"), to the sink.
void Trace(std::string_view line);

// Changes whenever a level is set or cleared. Never -1, which callers use
// for "not seen yet".
std::int32_t TraceChangeCount();

void SetTraceLevel(std::string_view category, std::int32_t level);
void ClearTraceLevel(std::string_view category);
void ClearTraceLevels();

// Calls to the sink are serialised; a sink must not trace itself. Setting an
// empty sink restores the default, which writes each line to stderr. Returns
// the previous sink (empty for the default).
using TraceSink = std::function<void(std::string_view line)>;
TraceSink SetTraceSink(TraceSink sink);

using threads::GetCurrentThreadID;

}  // namespace teskcore::debug
