// Every host call of a whole session of the tracker effect, failing in
// turn: once to count the session's calls, then once per call k with the
// k-th failing (as an out-of-memory host would answer it). Each run must end
// without a crash, with every command answering success or an error code of
// the system, with the ledger balanced (no handle, world, lock or temporary
// project left), with a state it flattened restoring whole, and with the
// next session in the same host working.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>

#include "host/Footage.h"
#include "lumora/LF_Constants.h"
#include "lumora/host/CallLog.h"
#include "lumora/host/FailureInjector.h"
#include "tests/support/vistrel_module.h"
#include "tests/reliability/effect_session.h"
#include "tests/teskcore/watchdog.h"

namespace vistrel::testing {
namespace {

using lumora::driver::CommandResult;

constexpr LF_Err kInjected = LF_Err_OUT_OF_MEMORY;
// The codes a command of this system may answer: any other exception (1),
// an arbitrary-data handle without data (3), out of memory (4, also the
// host's own failure passed on), a suite not acquired (13), a rejected layer
// (514), no server or no solve (515), no memory for the tracking data (-108).
const std::set<LF_Err> kSystemCodes = {LF_Err_NONE, 1, 3, LF_Err_OUT_OF_MEMORY, LF_Err_CANNOT_ACQUIRE_SUITE,
                                       LF_Err_LAYER_REJECTED, LF_Err_SERVER_UNAVAILABLE, -108};

// Calls that give something back. When the host refuses one, what it would
// have given back stays out, which is the host's doing, not the effect's.
bool GivesBack(const std::string& call) {
  static const char* const kReleases[] = {"release ", "callback dispose_handle", "callback dispose_world",
                                          "callback unlock_handle", "checkin", "release_string_table",
                                          "QXGP Memory Suite 1 fn1 ", "QXGP Memory Suite 1 fn3 ",
                                          "Analysis Host Suite 2 fn1 ", "QXGP Stream Suite 9 fn7 ", "QXGP Stream Suite 9 fn14 "};
  for (const char* prefix : kReleases)
    if (call.rfind(prefix, 0) == 0) return true;
  return false;
}

// A host never fails to lock a handle it handed out: the effect could not
// even free what the handle holds then. Those calls are left alone.
constexpr const char* kNeverFails = "callback lock_handle";

class HostCallSweep : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("vistrel-sweep-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    server_ = std::make_unique<SweepServer>(dir_);
    ASSERT_TRUE(server_->ok());
  }
  void TearDown() override {
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  struct Run {
    SessionResult session;
    std::vector<std::string> log;        // the host's calls, in order
    std::vector<std::string> leftovers;  // what the ledger still held at the end
    std::string failed_call;             // the call that was made to fail
    std::size_t failed_at = 0;           // its place among the session's calls, from 1
    SessionResult retry;
    std::vector<std::string> retry_leftovers;
    bool restored_whole = true;
  };

  // One session with the `occurrence`-th call logged as `call` failing (none
  // for an empty call), then a second session in the same host with nothing
  // failing. A call site rather than a count of calls names the point, as
  // the timed polls make a session's count of calls vary with the load.
  // `saved`: a state flattened in an earlier, clean session.
  Run RunWithFailure(const std::string& call, int occurrence, const std::vector<std::uint8_t>& saved = {}) {
    lumora::host::Host host;
    host.temp_directory = dir_.string();
    qel::client::Manager* manager = server_->manager();
    host.connection_manager_factory = [manager](bool) -> teskcore::utility::RefCountedInterface* { return manager; };
    const auto module = support::InProcessVistrelModule();
    lumora::driver::Driver driver(host, *module);
    if (!call.empty()) host.Injector().Fail(call, occurrence, kInjected, {kNeverFails});
    Run run;
    run.session = RunSession(host, driver, true);
    run.log = host.Log().Entries();
    for (std::size_t i = 0; i < run.log.size(); ++i) {
      if (run.log[i].find(" -> injected ") == std::string::npos) continue;
      run.failed_call = run.log[i];
      run.failed_at = i + 1;
    }
    host.Injector().Clear();
    run.leftovers = host.EndRun();
    for (const auto& flag : host.GetLedger().Flags()) run.leftovers.push_back(flag);
    // A state flattened before the failure (in this session, or else in the
    // clean one) restores whole in the host that saw it.
    const bool flattened_before = !run.session.flattened.empty() && run.session.flattened_after < run.failed_at;
    const std::vector<std::uint8_t>& before = call.empty() || flattened_before ? run.session.flattened : saved;
    if (!before.empty()) run.restored_whole = RestoresWhole(host, driver, before);
    run.retry = RunSession(host, driver, true);
    run.retry_leftovers = host.EndRun();
    return run;
  }

  // Restores a flattened handle into a new instance and flattens it again.
  static bool RestoresWhole(lumora::host::Host& host, lumora::driver::Driver& driver,
                            const std::vector<std::uint8_t>& flat) {
    if (!driver.GlobalSetup().Ok()) return false;
    const std::int32_t layer =
        lumora::driver::AddFootageLayer(host, SweepServer::kWidth, SweepServer::kHeight, SweepServer::kFrames, 25);
    lumora::driver::Instance& instance = driver.Apply(layer);
    bool whole = driver.Flatten(instance).Ok();
    const LF_UtilityCallbacks* utils = host.Utils();
    utils->dispose_handle(instance.sequence_data);
    instance.sequence_data = utils->new_handle(flat.size());
    std::memcpy(utils->lock_handle(instance.sequence_data), flat.data(), flat.size());
    utils->unlock_handle(instance.sequence_data);
    whole = whole && driver.Restore(instance).Ok() && driver.Flatten(instance).Ok();
    whole = whole && HandleBytes(host, instance.sequence_data) == flat;
    driver.Restore(instance);
    driver.Remove(instance);
    driver.GlobalSetdown();
    return whole;
  }

  static bool AllOk(const SessionResult& session) {
    for (const StepResult& step : session.steps)
      for (const CommandResult& r : step.commands)
        if (!r.Ok()) return false;
    return true;
  }

  std::filesystem::path dir_;
  std::unique_ptr<SweepServer> server_;
};

TEST_F(HostCallSweep, EveryHostCallOfASessionMayFail) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(1500), "host call sweep");
  const Run clean = RunWithFailure("", 0);
  ASSERT_TRUE(AllOk(clean.session));
  for (const StepResult& step : clean.session.steps)
    for (const CommandResult& r : step.commands)
      if (!r.message.empty()) std::printf("%s: command %d: %s\n", step.step.c_str(), r.command, r.message.c_str());
  ASSERT_EQ(clean.session.solve_status, 2) << "the session's shot is not solved";
  // What a clean session leaves flagged is the effect's own matter; a
  // failure must add nothing to it.
  const std::set<std::string> known(clean.leftovers.begin(), clean.leftovers.end());
  for (const std::string& line : known) std::printf("a clean session leaves flagged: %s\n", line.c_str());
  ASSERT_FALSE(clean.session.flattened.empty());
  ASSERT_TRUE(clean.restored_whole);
  const std::size_t calls = clean.session.calls;
  std::printf("a whole session makes %zu host calls\n", calls);

  // Each call site (a distinct line of the host's log) fails at its first
  // occurrence; VISTREL_SWEEP_OCCURRENCES=N fails each at its first N, and
  // VISTREL_SWEEP_OCCURRENCES=all every call of the session.
  const char* occurrences_text = std::getenv("VISTREL_SWEEP_OCCURRENCES");
  const std::string occurrences_setting = occurrences_text ? occurrences_text : "1";
  const int occurrences = occurrences_setting == "all" ? INT32_MAX : std::max(1, std::atoi(occurrences_setting.c_str()));
  const std::vector<std::string> lines = clean.log;
  std::vector<std::pair<std::string, int>> points;
  std::map<std::string, int> seen;
  // VISTREL_SWEEP_CALL=LINE keeps to the calls logged as LINE.
  const char* only = std::getenv("VISTREL_SWEEP_CALL");
  for (const std::string& line : lines) {
    if (lumora::host::CallMatches(kNeverFails, line)) continue;
    if (only != nullptr && line != only) continue;
    if (++seen[line] <= occurrences) points.emplace_back(line, seen[line]);
  }
  std::printf("%zu distinct call sites, %zu injection points\n", seen.size(), points.size());

  std::size_t covered = 0;
  std::map<std::string, int> failed_steps;
  for (const auto& [line, occurrence] : points) {
    const auto started = std::chrono::steady_clock::now();
    const Run run = RunWithFailure(line, occurrence, clean.session.flattened);
    const std::size_t k = run.failed_at;
    if (std::getenv("VISTREL_SESSION_TIMES"))
      std::fprintf(stderr, "call %zu (%s): %.0f ms\n", k, run.failed_call.c_str(),
                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (run.failed_call.empty()) continue;  // this run took another way and never made the call
    ++covered;
    std::string step_of_call = "?";
    for (const StepResult& step : run.session.steps)
      if (step.calls_before < k) step_of_call = step.step;
    const std::string where = " (call " + std::to_string(k) + " in " + step_of_call + ": " + run.failed_call + ")";
    for (const StepResult& step : run.session.steps) {
      for (const CommandResult& r : step.commands) {
        EXPECT_TRUE(kSystemCodes.count(r.error)) << step.step << " command " << r.command << " -> " << r.error << where;
        if (!r.Ok()) ++failed_steps[step.step];
      }
    }
    const bool refused_release = GivesBack(run.failed_call);
    for (const std::string& leftover : run.leftovers)
      EXPECT_TRUE(known.count(leftover) || refused_release) << leftover << where;
    EXPECT_TRUE(run.restored_whole) << "a flattened state did not restore whole" << where;
    EXPECT_TRUE(AllOk(run.retry)) << "the next session failed" << where;
    EXPECT_EQ(run.retry.solve_status, 2) << "the next session did not solve" << where;
    for (const std::string& leftover : run.retry_leftovers)
      EXPECT_TRUE(known.count(leftover) || refused_release) << leftover << where;
    if (HasFailure()) {
      // What the effect asked of the host around the failed call.
      const auto failed = std::find(run.log.begin(), run.log.end(), run.failed_call);
      const auto from = failed - std::min<std::ptrdiff_t>(failed - run.log.begin(), 25);
      const auto to = failed + std::min<std::ptrdiff_t>(run.log.end() - failed, 40);
      for (auto it = from; it != to; ++it) std::printf("  %s %s\n", it == failed ? ">>" : "  ", it->c_str());
      break;  // one call's report is enough to read
    }
  }
  std::printf("injection points covered: %zu of %zu calls\n", covered, calls);
  for (const auto& [step, n] : failed_steps) std::printf("  commands that answered an error in %s: %d\n", step.c_str(), n);
  // A failure early in a session may take it another way: most points, not
  // all, are met.
  EXPECT_GT(covered, points.size() * 8 / 10);
}

}  // namespace
}  // namespace vistrel::testing
