// Waiting for an effect's background work as the host does it: idle polls
// (command 27) at the host's idle rate until the work has ended, with its
// progress shown meanwhile.
#pragma once

#include <functional>
#include <string>

#include "host/Driver.h"
#include "host/EffectEvents.h"
#include "host/ProgressLine.h"

namespace lumora::driver {

enum class BackgroundWork {
  kAnalysis,  // ends when the effect stores the job's results
  kSolve,     // ends when the effect reports a collected solve
};

struct WaitOutcome {
  bool finished = false;  // ended as it should; otherwise `why` says what happened
  std::string why;
  double seconds = 0.0;
  int polls = 0;
};

struct WaitSettings {
  double timeout_seconds = 600.0;
  double poll_interval_seconds = 0.01;
  // How long nothing of the effect's may be pending (below) before the wait
  // ends: longer than an effect takes from deciding on work to starting it
  // (the tracker starts a held analysis job 0.25 s after making it).
  double idle_seconds = 1.0;
};

// Polls until `events` counts more analyses stored (or solve reports) than
// `seen`. The analysis also ends, unfinished, on a command error, a message
// the effect displays, or when its temporary project goes without results
// (said to be the server's not answering when the host gave it up for that);
// the solve when its report says it failed or on a command error. Either
// ends, unfinished, once the effect has had nothing pending for
// `idle_seconds` (and three polls): for the analysis no temporary project
// held and no source identity unanswered; for the solve neither those nor a
// computation on the core library's CPU-bound pool. Every command's result
// goes to `record` first, which must pass it to `events`.
WaitOutcome WaitForBackgroundWork(Driver& driver, Instance& instance, BackgroundWork work, int seen,
                                  const WaitSettings& settings, const EffectEvents& events,
                                  const std::function<void(const CommandResult&)>& record, ProgressLine& progress);

}  // namespace lumora::driver
