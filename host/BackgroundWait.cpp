/*
 * Polls an effect until its analysis or solve reports an end, or until there is nothing left to
 * wait for. Each pass sends one idle call, hands the result to `record` and tests for an outcome;
 * if there is none, it shows progress and sleeps. `seen` is the caller's earlier count of stored
 * analyses or solve reports, and only a count above it is taken as a new result.
 */
#include "host/BackgroundWait.h"

#include <chrono>
#include <thread>

#include "lumora/host/HostText.h"
#include "qel/client/Manager.h"
#include "teskcore/threads/Executor.h"

namespace lumora::driver {
namespace {

using Clock = std::chrono::steady_clock;

// However long the polls take, a few in a row must see nothing pending.
constexpr int kIdlePolls = 3;

size_t TemporaryProjects(host::Host& host) {
  return host.GetLedger().Outstanding({host::LedgerKind::kTempProject}).size();
}

// Whether the host's analysis server was given up for not answering.
bool ServerStoppedAnswering(host::Host& host) {
  if (!host.connection_manager_factory) return false;
  // Passing false asks for the manager as it is, so this check does not start a server. A null
  // manager stays null through the cast and gives false.
  const auto* manager = dynamic_cast<qel::client::Manager*>(host.connection_manager_factory(false));
  return manager != nullptr && manager->ServerStoppedAnswering();
}

// What the host sees of work the effect has under way, beside the temporary
// project the caller has already looked for.
bool AnythingPending(host::Host& host, BackgroundWork work, bool project_held) {
  if (project_held || host.PendingIdentities() > 0) return true;
  // Unfinished processor work counts only for a solve; during an analysis it does not put off the
  // idle verdict.
  return work == BackgroundWork::kSolve && teskcore::threads::UnfinishedCPUBoundWork() > 0;
}

std::string NothingPending(host::Host& host, const Instance& instance, BackgroundWork work) {
  std::string why = work == BackgroundWork::kAnalysis
                        ? "nothing to wait for: the effect runs no analysis and starts none"
                        : "nothing to wait for: the effect runs no analysis or solve and starts none";
  if (const host::Layer* layer = host.Comp().FindLayer(instance.effect->layer_id)) {
    why += " (a " + std::to_string(layer->width) + "x" + std::to_string(layer->height) + " layer)";
  }
  return why;
}

}  // namespace

WaitOutcome WaitForBackgroundWork(Driver& driver, Instance& instance, BackgroundWork work, int seen,
                                  const WaitSettings& settings, const EffectEvents& events,
                                  const std::function<void(const CommandResult&)>& record, ProgressLine& progress) {
  const bool analysis = work == BackgroundWork::kAnalysis;
  const char* const what = analysis ? "analysis" : "solve";
  const auto start = Clock::now();
  const auto interval = std::chrono::duration<double>(settings.poll_interval_seconds);
  // Messages shown before the wait are not this analysis's failure, so only a higher count ends
  // it.
  const int messages_before = events.Messages();
  bool project_seen = TemporaryProjects(driver.GetHost()) > 0;
  int idle_polls = 0;
  auto last_pending = start;
  WaitOutcome outcome;
  // Every return goes through here, so the time is filled in and the progress line closed whatever
  // the outcome.
  const auto done = [&](bool finished, std::string why) {
    outcome.finished = finished;
    outcome.why = std::move(why);
    if (analysis && !finished && ServerStoppedAnswering(driver.GetHost()))
      outcome.why = "the analysis server is not answering: " + outcome.why;
    outcome.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    progress.End();
    return outcome;
  };
  for (;;) {
    const CommandResult r = driver.Idle(instance);
    ++outcome.polls;
    record(r);
    const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    // Success is tested before errors, messages and the timeout, so results that arrive in the
    // same poll as one of those still count.
    if (analysis && events.AnalysesStored() > seen) return done(true, "");
    if (!analysis && events.SolveReports() > seen) {
      return events.LastSolveFailed() ? done(false, "the solve failed") : done(true, "");
    }
    if (r.error != 0) {
      const std::string message = r.message.empty() ? "" : ": " + host::ShownText(r.message);
      return done(false, "error " + std::to_string(r.error) + message);
    }
    if (analysis && events.Messages() > messages_before) return done(false, host::ShownText(events.LastMessage()));
    const bool project_held = TemporaryProjects(driver.GetHost()) > 0;
    // A project that was there and is now gone, with no analysis stored by this poll, means the
    // work ended empty-handed. `project_seen` stays true once set, so a project first seen in a
    // later poll is covered too.
    if (analysis && project_seen && !project_held) return done(false, "the analysis ended without results");
    project_seen = project_seen || project_held;
    // Giving up needs both enough idle polls and enough idle time. With idle_seconds at 2 and
    // quick polls every 0.5 s, time decides and the fourth idle poll ends the wait; with polls
    // every 5 s, the count decides and the third does.
    if (AnythingPending(driver.GetHost(), work, project_held)) {
      idle_polls = 0;
      last_pending = Clock::now();
    } else if (++idle_polls >= kIdlePolls &&
               std::chrono::duration<double>(Clock::now() - last_pending).count() >= settings.idle_seconds) {
      return done(false, NothingPending(driver.GetHost(), instance, work));
    }
    // `elapsed` was read just after the idle call, and the test comes last, so at least one poll
    // is made even with a timeout of 0.
    if (elapsed > settings.timeout_seconds) {
      return done(false, "not done after " + std::to_string(static_cast<long long>(settings.timeout_seconds)) + " s");
    }
    if (analysis) {
      progress.Show(what, events.ProgressText(), LeadingPercent(events.ProgressText()), elapsed);
    } else {
      progress.Show(what, "solving camera", -1, elapsed);
    }
    std::this_thread::sleep_for(interval);
  }
}

}  // namespace lumora::driver
