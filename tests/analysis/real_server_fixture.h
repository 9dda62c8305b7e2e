#pragma once
// The analyzer on the real RPC client, against the stand-in analysis server
// running as its own process: a host with one clip layer whose effect
// reaches the server's connection manager through the host.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "lumora/host/Host.h"
#include "pivora/PivoraTesting.h"
#include "qel/analysis/rpc/RpcClientConnector.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/client/Manager.h"
#include "tests/support/synthetic_trk.h"
#include "tests/teskcore/watchdog.h"

namespace qel::analysis {

// The track file every server of these tests serves unless told otherwise.
inline constexpr std::int32_t kServedFrames = 30;
inline constexpr std::int32_t kServedPoints = 12;

class RealServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pivora::testing::Reset();
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("vistrel-analyzer-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    trk_ = dir_ / "shot.trk";
    ASSERT_TRUE(vistrel::support::WriteGridTrk(trk_, kServedFrames, kServedPoints, 11));

    host_.connection_manager_factory = [this](bool) -> teskcore::utility::RefCountedInterface* {
      return served_;
    };
    host_.temp_directory = dir_.string();
    lumora::host::FootageItem item;
    item.name = u"clip";
    lumora::host::Layer layer;
    layer.item_id = host_.Comp().AddItem(item).id;
    lumora::host::EffectInstance& effect = host_.AddEffect(host_.Comp().AddLayer(layer).id);
    in_.basic_suite = host_.BasicSuite();
    in_.effect_ref = host_.RefOf(effect);
    in_.utils = host_.Utils();
    InstallRpcClientConnector();
  }

  void TearDown() override {
    InstallClientConnector(nullptr);
    if (manager_) {
      while (manager_->GetConnectionCount() > 0) manager_->Disconnect();
      EXPECT_EQ(manager_->GetRefCount(), 1u) << "manager references must balance";
      manager_.reset();
    }
    pivora::testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // Launches the server with `trk` as the file it serves (and `extra`
  // options of its own) and hands its manager to the host.
  void ConnectServing(const std::filesystem::path& trk, std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--trk", trk.string(), "--frame-interval-ms", "2"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    pivora::testing::SetExtraServerArguments(std::move(arguments));
    manager_ = new qel::client::Manager();
    ASSERT_TRUE(manager_->Connect());
    served_ = manager_.get();
  }

  // Polls without blocking, as the host's idle poll does, until a final state.
  qel::client::JobStatus PollToTheEnd(AnalyzerServer& analyzer) {
    using namespace std::chrono_literals;
    qel::client::JobStatus status;
    for (int i = 0; i < 20000; ++i) {
      status = analyzer.GetJobStatus(&in_, &out_, true);
      if (status.jobState > kJobStateRunning) return status;
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the job never ended";
    return status;
  }

  std::vector<std::string> TempProjects() {
    return host_.GetLedger().Outstanding({lumora::host::LedgerKind::kTempProject});
  }

  teskcore::testing::Watchdog watchdog_{std::chrono::seconds(60), "analyzer real server test"};
  std::filesystem::path dir_;
  std::filesystem::path trk_;
  boost::intrusive_ptr<qel::client::Manager> manager_;
  teskcore::utility::RefCountedInterface* served_ = nullptr;
  lumora::host::Host host_;
  LF_InData in_{};
  LF_OutData out_{};
};

}  // namespace qel::analysis
