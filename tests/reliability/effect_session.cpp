/*
 * Drives the effect through the host simulation from set-up to removal and records what each
 * command returned. SweepServer first writes a synthetic shot to a file, hands it to the server as
 * an argument and keeps a connection open. RunSession then runs named steps in sequence, each
 * storing its commands and the host's call count at its start. Polling reads the effect's live
 * state through the sequence handle to learn when the solve has ended. Set-up failures end the
 * session early after undoing what was done; later failures are just recorded.
 */
#include "tests/reliability/effect_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "host/Footage.h"
#include "pivora/PivoraTesting.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "tests/support/scene.h"
#include "tests/support/trk_file.h"

namespace vistrel::testing {
namespace {

using lumora::driver::CommandResult;
using lumora::driver::Instance;

// Frame count and size come from the same constants that RunSession gives the layer, so tracks and
// footage agree. The fixed seed keeps the shot the same in every run.
support::SceneRecipe SweepShot() {
  support::SceneRecipe scene;
  scene.kind = support::SceneKind::tripod;
  scene.frames = SweepServer::kFrames;
  scene.width = SweepServer::kWidth;
  scene.height = SweepServer::kHeight;
  scene.focal = 250.0;
  scene.points = 800;
  scene.slots = 90;
  scene.live_tracks = 80;
  scene.min_track_length = 15;
  scene.max_track_length = 30;
  scene.noise_sigma = 0.2;
  scene.pan_degrees = 15.0;
  scene.seed = 23;
  return scene;
}

// Returns a borrowed pointer to the effect's own state, or null if there is no handle, it cannot
// be locked, or the data is flattened and so holds no live pointer. The header is copied out, so
// the handle is unlocked again before the state is used.
VistrelState* StateOf(lumora::host::Host& host, const Instance& instance) {
  if (instance.sequence_data == nullptr) return nullptr;
  const LF_UtilityCallbacks* utils = host.Utils();
  EffectSequenceData header{};
  const void* bytes = utils->lock_handle(instance.sequence_data);
  if (bytes == nullptr) return nullptr;
  std::memcpy(&header, bytes, sizeof header);
  utils->unlock_handle(instance.sequence_data);
  return header.isFlat ? nullptr : reinterpret_cast<VistrelState*>(header.state);
}

}  // namespace

SweepServer::SweepServer(const std::filesystem::path& dir) {
  const auto trk = dir / "sweep.trk";
  if (!support::write_trk(trk, support::make_shot(SweepShot()).track_table())) return;
  // Earlier settings are cleared before the new argument is added, and both happen before Connect
  // so that they apply to the server it reaches.
  pivora::testing::Reset();
  pivora::testing::SetExtraServerArguments({"--trk", trk.string()});
  boost::intrusive_ptr<qel::client::Manager> manager(new qel::client::Manager());
  // manager_ stays null when writing the file or connecting fails, which is how ok() reports it.
  if (manager->Connect()) manager_ = manager;
}

SweepServer::~SweepServer() {
  // Connections are given back until none is counted, then the manager is released, and only then
  // are the testing settings reset.
  if (manager_) {
    while (manager_->GetConnectionCount() > 0) manager_->Disconnect();
  }
  manager_.reset();
  pivora::testing::Reset();
}

// Returns a copy, so the bytes outlast any later change to the handle. A handle that cannot be
// locked gives an empty vector, just as one of size zero does.
std::vector<std::uint8_t> HandleBytes(lumora::host::Host& host, LF_Handle handle) {
  const LF_UtilityCallbacks* utils = host.Utils();
  const std::size_t size = utils->get_handle_size(handle);
  const auto* bytes = static_cast<const std::uint8_t*>(utils->lock_handle(handle));
  if (bytes == nullptr) return {};
  std::vector<std::uint8_t> copy(bytes, bytes + size);
  utils->unlock_handle(handle);
  return copy;
}

SessionResult RunSession(lumora::host::Host& host, lumora::driver::Driver& driver, bool global) {
  SessionResult session;
  // The result joins session.steps only after run returns, so the last entry is always a finished
  // step. Failed commands are stored like the others and do not stop the step.
  const auto step = [&](const char* name, const std::function<void(std::vector<CommandResult>&)>& run) {
    StepResult result;
    result.step = name;
    result.calls_before = host.Log().Total();
    const auto t0 = std::chrono::steady_clock::now();
    run(result.commands);
    if (std::getenv("VISTREL_SESSION_TIMES"))
      std::fprintf(stderr, "step %s: %.1f ms, %zu commands\n", name,
                   std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count(),
                   result.commands.size());
    session.steps.push_back(std::move(result));
  };
  // Looks only at the latest step, so it must be called straight after the step in question and
  // never before the first one.
  const auto failed = [&] {
    for (const CommandResult& r : session.steps.back().commands)
      if (!r.Ok()) return true;
    return false;
  };
  if (global) {
    step("global set-up", [&](auto& out) { out.push_back(driver.GlobalSetup()); });
    // As the host does: an effect that could not set itself up is not used.
    if (failed()) {
      session.calls = host.Log().Total();
      return session;
    }
    session.global_set_up = true;
  }
  // Set inside the apply step and used by all later ones, so none of them may run before it.
  Instance* instance = nullptr;
  step("apply", [&](auto& out) {
    const std::int32_t layer =
        lumora::driver::AddFootageLayer(host, SweepServer::kWidth, SweepServer::kHeight, SweepServer::kFrames, 25);
    instance = &driver.Apply(layer, &out);
  });
  // An effect whose set-up on the layer failed is taken off it again.
  if (failed()) {
    step("remove", [&](auto& out) { out.push_back(driver.Remove(*instance)); });
    if (global) step("global setdown", [&](auto& out) { out.push_back(driver.GlobalSetdown()); });
    session.calls = host.Log().Total();
    return session;
  }
  step("solve method", [&](auto& out) { out.push_back(driver.SetParam(*instance, kSolveMethodParam, 5)); });
  // Idle polls until the state's solve has ended; its status, or 0.
  const auto poll_until_solved = [&](std::vector<CommandResult>& out) {
    // Gives up when nothing is under way for a while (a failure the effect
    // has reported stopped it), or after 2 s (a clean session solves in a
    // fraction of that).
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Counts consecutive polls with nothing under way and returns to 0 at any sign of work. With 3
    // ms of sleep per poll, 60 of them take at least 180 ms.
    int idle_polls = 0;
    while (std::chrono::steady_clock::now() < give_up && idle_polls < 60) {
      out.push_back(driver.Idle(*instance));
      // Looked up after every Idle instead of being kept, so a state replaced during the command
      // is not read through an old pointer.
      const VistrelState* state = StateOf(host, *instance);
      const auto status = state ? state->GetSolveStatus() : std::nullopt;
      // Only 2 (solved) and 4 (failed) end the wait; any other status counts as work under way.
      if (status && (*status == 2 || *status == 4)) return *status;
      const bool under_way = state != nullptr && (state->GetJob() || state->IsSolvePending() ||
                                                  state->IsRestartRequested() || status.has_value());
      idle_polls = under_way ? 0 : idle_polls + 1;
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
    }
    return 0;
  };
  // A solve that failed or never ran does not end the session: the status is noted and the
  // remaining steps still run.
  step("analyse and solve", [&](auto& out) { session.solve_status = poll_until_solved(out); });
  step("parameter", [&](auto& out) { out.push_back(driver.SetParam(*instance, kTrackPointSizeParam, 3.0)); });
  step("render", [&](auto& out) {
    out.push_back(driver.Render(*instance, 8));
    out.push_back(driver.SmartRender(*instance, 32));
  });
  step("flatten", [&](auto& out) {
    out.push_back(driver.Flatten(*instance));
    if (instance->sequence_data != nullptr) {
      // The bytes are taken before the restore step can change the handle. The call count is read
      // after the copy, so it also covers logged calls made by HandleBytes.
      session.flattened = HandleBytes(host, instance->sequence_data);
      session.flattened_after = host.Log().Total();
    }
  });
  step("restore", [&](auto& out) {
    out.push_back(driver.Restore(*instance));
    // One poll starts whatever the restored state has still to solve; the
    // effect is then removed without waiting for it, as a user may.
    out.push_back(driver.Idle(*instance));
  });
  step("remove", [&](auto& out) { out.push_back(driver.Remove(*instance)); });
  if (global) step("global setdown", [&](auto& out) { out.push_back(driver.GlobalSetdown()); });
  // Read last, so the total includes removal and, where it belongs to the session, global setdown.
  session.calls = host.Log().Total();
  return session;
}

}  // namespace vistrel::testing
