// Removing the tracker effect while its camera solve runs, as a user may at
// any time: the removal stops the solve and waits for it before the state
// (and the track table the solve reads) goes, and leaves nothing held. The
// solve stands in as one that reads the table until it is cancelled, so a
// sanitizer build sees any read of freed memory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "host/Footage.h"
#include "plugin/effect/Vistrel/commands/TrackerParams.h"
#include "tests/reliability/effect_session.h"
#include "tests/support/fake_reconstruction.h"
#include "tests/support/vistrel_module.h"

namespace vistrel::testing {
namespace {

class RemovalDuringSolve : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("vistrel-removal-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    server_ = std::make_unique<SweepServer>(dir_);
    ASSERT_TRUE(server_->ok());
    host_.temp_directory = dir_.string();
    qel::client::Manager* manager = server_->manager();
    host_.connection_manager_factory = [manager](bool) -> teskcore::utility::RefCountedInterface* { return manager; };
    fake_.WaitForCancel();
  }
  void TearDown() override {
    driver_.reset();
    server_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  lumora::driver::Instance& Apply() {
    driver_ = std::make_unique<lumora::driver::Driver>(host_, *module_);
    EXPECT_TRUE(driver_->GlobalSetup().Ok());
    const std::int32_t layer =
        lumora::driver::AddFootageLayer(host_, SweepServer::kWidth, SweepServer::kHeight, SweepServer::kFrames, 25);
    std::vector<lumora::driver::CommandResult> results;
    lumora::driver::Instance& instance = driver_->Apply(layer, &results);
    for (const auto& r : results) EXPECT_TRUE(r.Ok()) << "command " << r.command;
    EXPECT_TRUE(driver_->SetParam(instance, kSolveMethodParam, 5).Ok());
    return instance;
  }

  // Idle polls until the solve's `n`-th call waits in the reconstruction.
  bool PollUntilSolving(lumora::driver::Instance& instance, std::size_t n) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < give_up) {
      if (!driver_->Idle(instance).Ok()) return false;
      if (fake_.Calls().size() >= n && fake_.Waiting()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  void RemoveAndCheck(lumora::driver::Instance& instance) {
    EXPECT_TRUE(driver_->Remove(instance).Ok());
    EXPECT_FALSE(fake_.Waiting()) << "the removal returned while its solve still ran";
    EXPECT_TRUE(driver_->GlobalSetdown().Ok());
    for (const std::string& left : host_.EndRun()) ADD_FAILURE() << "left held: " << left;
    for (const std::string& flag : host_.GetLedger().Flags()) ADD_FAILURE() << "flagged: " << flag;
  }

  std::filesystem::path dir_;
  std::unique_ptr<SweepServer> server_;
  lumora::host::Host host_;
  std::unique_ptr<lumora::driver::Module> module_ = support::InProcessVistrelModule();
  std::unique_ptr<lumora::driver::Driver> driver_;
  support::FakeReconstruction fake_;
};

TEST_F(RemovalDuringSolve, StopsTheAnalysedStatesSolveBeforeItGoes) {
  lumora::driver::Instance& instance = Apply();
  ASSERT_TRUE(PollUntilSolving(instance, 1)) << "the analysed shot's solve never started";
  RemoveAndCheck(instance);
}

TEST_F(RemovalDuringSolve, StopsTheRestoredStatesSolveBeforeItGoes) {
  lumora::driver::Instance& instance = Apply();
  ASSERT_TRUE(PollUntilSolving(instance, 1));
  // Saved while solving, the state restores with its tracks and solves them
  // again; the effect goes while that second solve reads them.
  ASSERT_TRUE(driver_->Flatten(instance).Ok());
  ASSERT_TRUE(driver_->Restore(instance).Ok());
  ASSERT_TRUE(PollUntilSolving(instance, 2)) << "the restored state did not solve again";
  RemoveAndCheck(instance);
}

}  // namespace
}  // namespace vistrel::testing
