// One whole session of the tracker effect in the simulated host, against the
// stand-in analysis server: global set-up, apply, the analysis and the solve
// driven by idle polls, a parameter change, renders, flatten and restore,
// removal and global setdown. Each step's commands are kept so a test can
// tell what failed and where.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "host/Driver.h"
#include "lumora/host/Host.h"
#include "qel/client/Manager.h"

namespace vistrel::testing {

// The stand-in server for every session of a test, serving a small tripod
// shot of the session's layer size.
class SweepServer {
 public:
  static constexpr std::int32_t kWidth = 320;
  static constexpr std::int32_t kHeight = 180;
  static constexpr std::int32_t kFrames = 30;

  explicit SweepServer(const std::filesystem::path& dir);
  ~SweepServer();
  qel::client::Manager* manager() const { return manager_.get(); }
  bool ok() const { return manager_ != nullptr; }

 private:
  boost::intrusive_ptr<qel::client::Manager> manager_;
};

struct StepResult {
  std::string step;
  std::vector<lumora::driver::CommandResult> commands;
  std::size_t calls_before = 0;  // host calls recorded when the step began
};

struct SessionResult {
  std::vector<StepResult> steps;
  std::int32_t solve_status = 0;  // 2 solved, 4 failed, 0 never ran
  std::vector<std::uint8_t> flattened;  // the handle after the flatten step
  std::size_t flattened_after = 0;      // host calls recorded when it was taken
  std::size_t calls = 0;
  bool global_set_up = false;
};

// Runs the whole session on a fresh layer of `host` through `driver`;
// `global` tells whether global set-up and setdown belong to it.
SessionResult RunSession(lumora::host::Host& host, lumora::driver::Driver& driver, bool global);

// The bytes of a handle.
std::vector<std::uint8_t> HandleBytes(lumora::host::Host& host, LF_Handle handle);

}  // namespace vistrel::testing
