#pragma once
// The simulated host as lumora-host sets it up: the interface libraries, the
// host's connection to the analysis server (started as its own process, from
// beside this test program), and the tracker's module loaded from its file,
// with a folder of its own for temporary projects and what it writes.

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "host/AnalysisServerLink.h"
#include "host/BackgroundWait.h"
#include "host/Driver.h"
#include "host/EffectEvents.h"
#include "host/Footage.h"
#include "host/InterfaceLibraries.h"
#include "host/Module.h"
#include "host/WalkSummary.h"
#include "lumora/host/Host.h"

namespace vistrel::e2e {

// The folder of a rendered shot of this run ("tripod", "planar", "general",
// "zoom"), and its frames as a footage pattern.
std::filesystem::path ShotDir(const std::string& shot);
std::string ShotFrames(const std::string& shot);

// The tracker's parameter indices the walks set.
inline constexpr int kAnalyzeButton = 1;
inline constexpr int kCancelButton = 2;
inline constexpr int kShotType = 3;
inline constexpr int kShowTrackPoints = 5;
inline constexpr int kRenderTrackPoints = 6;
inline constexpr int kCreateCameraButton = 9;
inline constexpr int kSolveMethod = 11;
inline constexpr int kVariableZoom = 2;  // Shot Type
inline constexpr int kShow2DSource = 1;  // Show Track Points
inline constexpr int kShow3DSolved = 2;
inline constexpr int kTripodPan = 5;     // Solve Method

class E2eHost {
 public:
  E2eHost();
  ~E2eHost();
  E2eHost(const E2eHost&) = delete;
  E2eHost& operator=(const E2eHost&) = delete;

  lumora::host::Host& Host() { return host_; }
  lumora::driver::Driver& Driver() { return *driver_; }
  const std::filesystem::path& Dir() const { return dir_; }

  // Runs a lumora-host script with --out in Dir(); returns its exit code.
  // A driver runs one script, from its global set-up to its setdown.
  int RunScript(const std::string& text, std::string& output);

  // For walks driven step by step instead: every command's result is kept
  // in Events(), and Wait idle-polls as lumora-host's wait does.
  void Keep(const lumora::driver::CommandResult& result);
  lumora::driver::WaitOutcome Wait(lumora::driver::Instance& instance, lumora::driver::BackgroundWork work,
                                   double timeout_seconds = 120.0);
  const lumora::driver::EffectEvents& Events() const { return events_; }
  // The results kept that carry an error or a displayed message.
  const std::vector<lumora::driver::CommandResult>& Problems() const { return problems_; }

  // Ends the analysis server processes this host started, at once.
  void KillServers();
  // Stops them (SIGSTOP), as a deadlock or a machine deep in swap leaves a
  // server: alive, connected, answering nothing.
  void StopServers();

 private:
  std::filesystem::path dir_;
  lumora::host::Host host_;
  lumora::driver::InterfaceLibraries libraries_{host_};
  lumora::driver::AnalysisServerLink server_{host_};
  std::unique_ptr<lumora::driver::Module> module_;
  std::unique_ptr<lumora::driver::Driver> driver_;
  lumora::driver::EffectEvents events_;
  std::vector<lumora::driver::CommandResult> problems_;
  int analyses_seen_ = 0;
  int solves_seen_ = 0;
};

// A walk driven command by command: the footage applied to, idle polls,
// the result labels and the command errors kept.
class StepByStep : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(host_.Driver().GlobalSetup().Ok()); }
  void TearDown() override {
    while (!host_.Driver().Instances().empty()) {
      host_.Driver().Remove(const_cast<lumora::driver::Instance&>(host_.Driver().Instances().front()));
    }
    host_.Driver().GlobalSetdown();
  }

  lumora::driver::Instance& ApplyTo(const std::string& frames) {
    std::string error;
    const int32_t layer = lumora::driver::AddFileFootageLayer(host_.Host(), frames, lumora::host::Rational(1, 25), error);
    EXPECT_NE(layer, 0) << error;
    std::vector<lumora::driver::CommandResult> results;
    lumora::driver::Instance& instance = host_.Driver().Apply(layer, &results);
    for (const auto& r : results) host_.Keep(r);
    return instance;
  }

  // Idle-polls for `seconds`, as a host left alone does.
  void IdleFor(lumora::driver::Instance& fx, double seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < end) {
      host_.Keep(host_.Driver().Idle(fx));
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  lumora::driver::WalkSummary Labels(const lumora::driver::Instance& fx) {
    lumora::driver::WalkSummary summary;
    lumora::driver::ReadResultLabels(*fx.effect, summary);
    return summary;
  }

  std::vector<lumora::driver::CommandResult> CommandErrors() const {
    std::vector<lumora::driver::CommandResult> errors;
    for (const auto& p : host_.Problems()) {
      if (p.error != 0) errors.push_back(p);
    }
    return errors;
  }

  E2eHost host_;
};

}  // namespace vistrel::e2e
