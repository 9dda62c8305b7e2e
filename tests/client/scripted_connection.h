/*
 * Lets client tests run Manager::Connect from end to end without starting a real server program.
 * ServerProgramDir supplies the file that Connect looks for, CallBackWith describes how the link
 * service shall answer, and the fixture joins both with a live scripted server whose port the
 * callback carries. A test changes one step by setting another script or by nesting a second
 * ServerProgramDir. The script and counters in pivora::testing are shared between tests, so they
 * are reset before and after each one.
 */
#pragma once
// A Manager connected to an in-process scripted analysis server, with the
// test playing the host that owns the Manager.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>

#include <boost/intrusive_ptr.hpp>

#include "pivora/Pivora.h"
#include "pivora/PivoraTesting.h"
#include "qel/client/Manager.h"
#include "teskcore/filesupport/CommonDirs.h"
#include "teskcore/filesupport/Dir.h"
#include "teskcore/utility/TextConversion.h"
#include "tests/support/scripted_analysis_server.h"
#include "tests/teskcore/watchdog.h"

namespace qel::client::testing {

// A directory holding a file named as the server program, which is all the
// Manager checks before the link service takes over.
class ServerProgramDir {
 public:
  explicit ServerProgramDir(bool with_program = true) {
    std::random_device random;
    // The random number keeps test processes that run at the same time out of each other's
    // directories.
    path_ = std::filesystem::temp_directory_path() / ("vistrel-client-" + std::to_string(random()));
    std::filesystem::create_directories(path_);
    if (with_program) std::ofstream(path_ / "Zentari Analysis Server.exe") << "stand-in";
    override_ = std::make_unique<teskcore::filesupport::commondirs::ScopedExecutableDirOverride>(
        teskcore::filesupport::Dir(teskcore::utility::UTF8to16(path_.string())));
  }
  ~ServerProgramDir() {
    // The override goes first, so the executable directory never points at a removed folder. The
    // error_code form of remove_all reports failure without throwing, which matters in a
    // destructor.
    override_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }

 private:
  std::filesystem::path path_;
  std::unique_ptr<teskcore::filesupport::commondirs::ScopedExecutableDirOverride> override_;
};

// Waits (up to two seconds) for the session to close.
inline bool BecomesClosed(const std::shared_ptr<tesktransport::Session>& session) {
  // Polls because a close may take effect on another thread after the call that caused it. The
  // final read also catches a close during the last sleep.
  for (int i = 0; i < 2000 && !session->IsClosed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return session->IsClosed();
}

inline pivora::testing::ScriptedConnection CallBackWith(std::uint16_t port,
                                                        std::chrono::milliseconds delay = std::chrono::milliseconds(0),
                                                        std::string host = "127.0.0.1") {
  pivora::testing::ScriptedConnection script;
  script.kind = pivora::testing::ScriptedConnection::Kind::kCallBack;
  script.host = std::move(host);
  script.port = port;
  script.delay = delay;
  return script;
}

class ScriptedConnectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pivora::testing::Reset();
    server_ = std::make_unique<vistrel::support::ScriptedAnalysisServer>(pivora::GetSharedTransport());
    pivora::testing::SetScriptedConnection(CallBackWith(server_->port()));
    // Taking the raw pointer adds the first reference, so the count starts at 1.
    manager_ = new Manager();
  }

  // Undoes the Connects a test has left open, then releases the manager while the server still
  // exists.
  void TearDown() override {
    while (manager_->GetConnectionCount() > 0) manager_->Disconnect();
    manager_.reset();
    server_.reset();
    pivora::testing::Reset();
  }

  // ASSERT_TRUE returns from this helper alone; the calling test goes on after a failure.
  void ConnectOrFail() { ASSERT_TRUE(manager_->Connect()); }

  teskcore::testing::Watchdog watchdog_{std::chrono::seconds(60), "client test"};
  // Built before SetUp runs and destroyed after TearDown, so the program file is there for every
  // Connect.
  ServerProgramDir program_dir_;
  std::unique_ptr<vistrel::support::ScriptedAnalysisServer> server_;
  boost::intrusive_ptr<Manager> manager_;
};

}  // namespace qel::client::testing
