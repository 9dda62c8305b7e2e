/*
 * Builds a host in a temporary folder, loads the tracker's module and joins the two through a
 * driver. A test then either hands over a whole script or issues commands itself and passes each
 * result to Keep. Keep feeds the event counts that Wait compares with what earlier waits saw, and
 * collects errors and messages as problems. Killing and stopping servers works by signalling this
 * process's children.
 */
#include "tests/e2e/e2e_host.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <fstream>
#include <random>
#include <sstream>

#include "host/ScriptRunner.h"
#include "pivora/PivoraTesting.h"
#include "tests/support/footage_files.h"

namespace vistrel::e2e {
namespace {

namespace fs = std::filesystem;

// The processes this one started, as the kernel lists them.
std::vector<pid_t> ChildProcesses() {
  // The kernel lists children under the thread that started them, so the lists of all threads are
  // gathered.
  std::vector<pid_t> children;
  for (const auto& task : fs::directory_iterator("/proc/self/task")) {
    std::ifstream list(task.path() / "children");
    pid_t pid = 0;
    while (list >> pid) children.push_back(pid);
  }
  return children;
}

}  // namespace

fs::path ShotDir(const std::string& shot) { return fs::path(E2E_SHOTS_DIR) / shot; }

std::string ShotFrames(const std::string& shot) {
  return (ShotDir(shot) / vistrel::support::kFootageFramePattern).string();
}

E2eHost::E2eHost() {
  std::random_device random;
  dir_ = fs::temp_directory_path() / ("vistrel-e2e-" + std::to_string(random()));
  fs::create_directories(dir_);
  host_.temp_directory = dir_.string();
  host_.GetSettings().supplier = lumora::host::SupplierMode::kRaster;  // as lumora-host renders
  std::string error;
  module_ = lumora::driver::Module::Load(VISTREL_MODULE_PATH, &error);
  if (!module_) throw std::runtime_error("cannot load the tracker: " + error);
  // The driver is built from the loaded module, so loading comes first.
  driver_ = std::make_unique<lumora::driver::Driver>(host_, *module_);
  libraries_.Attach(*driver_);
}

E2eHost::~E2eHost() {
  // The driver goes first, while the servers and the folder still exist. Removal errors are
  // ignored so that the destructor cannot throw.
  driver_.reset();
  pivora::testing::StopServers();
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

int E2eHost::RunScript(const std::string& text, std::string& output) {
  lumora::driver::ScriptOptions options;
  options.out_dir = dir_.string();
  options.ui_answers = &lumora::driver::InterfaceLibraries::QueueAnswer;
  std::istringstream script(text);
  std::ostringstream out;
  const int code = lumora::driver::RunScript(*driver_, script, out, options);
  output = out.str();
  return code;
}

void E2eHost::Keep(const lumora::driver::CommandResult& result) {
  events_.Observe(result);
  if (result.error != 0 || !result.message.empty()) problems_.push_back(result);
}

lumora::driver::WaitOutcome E2eHost::Wait(lumora::driver::Instance& instance, lumora::driver::BackgroundWork work,
                                          double timeout_seconds) {
  // Each kind of work has its own count of results already seen. Saving the new total after the
  // wait keeps the next one from taking an old result for its own.
  const bool analysis = work == lumora::driver::BackgroundWork::kAnalysis;
  lumora::driver::WaitSettings settings;
  settings.timeout_seconds = timeout_seconds;
  lumora::driver::ProgressLine quiet(nullptr, false);
  const lumora::driver::WaitOutcome outcome = lumora::driver::WaitForBackgroundWork(
      *driver_, instance, work, analysis ? analyses_seen_ : solves_seen_, settings, events_,
      [this](const lumora::driver::CommandResult& r) { Keep(r); }, quiet);
  (analysis ? analyses_seen_ : solves_seen_) = analysis ? events_.AnalysesStored() : events_.SolveReports();
  return outcome;
}

void E2eHost::KillServers() {
  for (const pid_t pid : ChildProcesses()) kill(pid, SIGKILL);
}

void E2eHost::StopServers() {
  // Takes in every child process, not only servers.
  for (const pid_t pid : ChildProcesses()) kill(pid, SIGSTOP);
}

}  // namespace vistrel::e2e
