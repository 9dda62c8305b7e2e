// The counted connection manager against a scripted link service.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "tests/client/scripted_connection.h"

namespace qel::client {
namespace {

using namespace std::chrono_literals;
using pivora::testing::ScriptedConnection;
using testing::BecomesClosed;
using testing::CallBackWith;
using testing::ScriptedConnectionTest;

// Hands GetRPCClient an empty pointer and returns its result, so a test can use it as a truth
// value (no client yet) or compare it with an earlier one to see whether the client was replaced.
std::shared_ptr<teskmarshal::RPCClient> RPCOf(Manager& manager) {
  std::shared_ptr<teskmarshal::RPCClient> rpc;
  return manager.GetRPCClient(rpc, true);
}

using ManagerTest = ScriptedConnectionTest;

TEST_F(ManagerTest, NeverConnectedHasNoClient) {
  EXPECT_FALSE(RPCOf(*manager_));
  std::shared_ptr<teskmarshal::RPCClient> rpc;
  EXPECT_FALSE(manager_->GetRPCClient(rpc, false));
}

TEST_F(ManagerTest, ConnectsAndReusesAnOpenSession) {
  ASSERT_TRUE(manager_->Connect());
  const auto rpc = RPCOf(*manager_);
  ASSERT_TRUE(rpc);
  EXPECT_EQ(rpc->GetClientName(), u"ClientUnknown");
  EXPECT_EQ(pivora::testing::LaunchCount(), 1);
  EXPECT_EQ(pivora::testing::ConnectionRequestCount(), 1);

  EXPECT_TRUE(manager_->Connect());
  // The second Connect raises the count from 1 to 2 but leaves the launch and request counters at
  // 1, and the same client object comes back. The count therefore follows callers, not sessions.
  EXPECT_EQ(manager_->GetConnectionCount(), 2);
  EXPECT_EQ(pivora::testing::LaunchCount(), 1);  // no link call for an open session
  EXPECT_EQ(pivora::testing::ConnectionRequestCount(), 1);
  EXPECT_EQ(RPCOf(*manager_), rpc);
}

// Two Connects need two Disconnects. The first takes the count from 2 to 1 and must leave client
// and session alone; the second reaches 0, drops the client and closes the session. The local rpc
// keeps the client object alive so its session can still be examined afterwards.
TEST_F(ManagerTest, LastDisconnectReleasesClientAndClosesSession) {
  ASSERT_TRUE(manager_->Connect());
  ASSERT_TRUE(manager_->Connect());
  const auto rpc = RPCOf(*manager_);
  manager_->Disconnect();
  EXPECT_EQ(RPCOf(*manager_), rpc);
  EXPECT_FALSE(rpc->GetSession()->IsClosed());
  manager_->Disconnect();
  EXPECT_FALSE(RPCOf(*manager_));
  EXPECT_TRUE(BecomesClosed(rpc->GetSession()));
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
}

TEST_F(ManagerTest, MissingServerProgramFails) {
  // Overrides the executable directory on top of the fixture's program_dir_ until the test ends.
  // Connect then fails before it asks the link service for anything, hence the zero request count.
  const testing::ServerProgramDir empty_dir(false);
  EXPECT_FALSE(manager_->Connect());
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
  EXPECT_FALSE(RPCOf(*manager_));
  EXPECT_EQ(pivora::testing::ConnectionRequestCount(), 0);
}

TEST_F(ManagerTest, AnUnansweredSessionIsClosedAndForgottenAndTheNextConnectMakesANewOne) {
  ASSERT_TRUE(manager_->Connect());
  const auto rpc = RPCOf(*manager_);
  const auto session = rpc->GetSession();
  // A freshly made local session is not the one the manager holds, so the report must change
  // nothing: no flag is set and the held session stays open.
  manager_->HandleUnansweredSession(tesktransport::Session::CreateLocal());
  EXPECT_FALSE(manager_->ServerStoppedAnswering()) << "not the held session";
  EXPECT_FALSE(session->IsClosed());
  manager_->HandleUnansweredSession(session);
  EXPECT_TRUE(manager_->ServerStoppedAnswering());
  EXPECT_TRUE(BecomesClosed(session));
  EXPECT_EQ(RPCOf(*manager_), rpc) << "kept, as for a closed session";
  EXPECT_EQ(manager_->GetConnectionCount(), 1);
  // The flag and the old client outlast the closed session; it is a successful Connect that clears
  // the one and replaces the other, at the cost of a second connection request.
  ASSERT_TRUE(manager_->Connect());
  EXPECT_FALSE(manager_->ServerStoppedAnswering());
  EXPECT_NE(RPCOf(*manager_), rpc);
  EXPECT_EQ(pivora::testing::ConnectionRequestCount(), 2);
}

TEST_F(ManagerTest, MissingServerKeepsPreviousClient) {
  ASSERT_TRUE(manager_->Connect());
  const auto rpc = RPCOf(*manager_);
  rpc->GetSession()->Close();
  ASSERT_TRUE(BecomesClosed(rpc->GetSession()));
  // Has to come after the first Connect, which needs the program file. The reconnect then fails,
  // so the count stays at 1 rather than rising to 2, and the old client remains although its
  // session is closed.
  const testing::ServerProgramDir empty_dir(false);
  EXPECT_FALSE(manager_->Connect());
  EXPECT_EQ(manager_->GetConnectionCount(), 1);
  EXPECT_EQ(RPCOf(*manager_), rpc);
}

TEST_F(ManagerTest, RefusedNamedConnectionFails) {
  ScriptedConnection refuse;
  refuse.kind = ScriptedConnection::Kind::kRefuse;
  pivora::testing::SetScriptedConnection(refuse);
  EXPECT_FALSE(manager_->Connect());
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
}

TEST_F(ManagerTest, PortZeroFailsWithoutSession) {
  // The link service does call back here, but with port 0, from which no session is made. With no
  // earlier session to fall back on, Connect fails and leaves no client.
  pivora::testing::SetScriptedConnection(CallBackWith(0));
  EXPECT_FALSE(manager_->Connect());
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
  EXPECT_FALSE(RPCOf(*manager_));
}

TEST_F(ManagerTest, PortZeroOnStaleSessionMakesClientOnIt) {
  ASSERT_TRUE(manager_->Connect());
  const auto first = RPCOf(*manager_);
  first->GetSession()->Close();
  ASSERT_TRUE(BecomesClosed(first->GetSession()));
  pivora::testing::SetScriptedConnection(CallBackWith(0));
  // Unlike the case without an earlier session, Connect succeeds here: the manager still holds the
  // closed session and builds a new client around it. So the clients differ, their sessions are
  // equal and the count goes from 1 to 2.
  EXPECT_TRUE(manager_->Connect());
  const auto second = RPCOf(*manager_);
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_EQ(second->GetSession(), first->GetSession());
  EXPECT_EQ(manager_->GetConnectionCount(), 2);
}

TEST_F(ManagerTest, HandleSessionClosedActsOnlyOnTheHeldSession) {
  ASSERT_TRUE(manager_->Connect());
  const auto rpc = RPCOf(*manager_);
  manager_->HandleSessionClosed(tesktransport::Session::CreateLocal());
  EXPECT_TRUE(manager_->Connect());
  EXPECT_EQ(pivora::testing::ConnectionRequestCount(), 1);  // still held and open

  // The test does not close this session itself; the report alone is enough for the manager to
  // give it up, which shows as a second connection request at the next Connect.
  manager_->HandleSessionClosed(rpc->GetSession());
  EXPECT_EQ(RPCOf(*manager_), rpc);  // the client stays until the next Connect
  EXPECT_TRUE(manager_->Connect());
  EXPECT_EQ(pivora::testing::ConnectionRequestCount(), 2);
  EXPECT_NE(RPCOf(*manager_), rpc);
}

TEST_F(ManagerTest, NeverCallingLinkServiceTimesOutWithoutBlockingOthers) {
  ScriptedConnection never;
  never.kind = ScriptedConnection::Kind::kNeverCall;
  pivora::testing::SetScriptedConnection(never);
  manager_->SetConnectWaitForTesting(300);
  auto connect = std::async(std::launch::async, [&] { return manager_->Connect(); });
  // Gives the first thread time to enter its wait, so that the second one asks for the client
  // while Connect is still pending.
  std::this_thread::sleep_for(50ms);
  auto other = std::async(std::launch::async, [&] { return RPCOf(*manager_) != nullptr; });
  // The 20 s limit is far above the shortened wait, so reaching it means a hang and not a slow
  // machine. A future from std::async also blocks in its destructor until its task has ended.
  ASSERT_EQ(connect.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(connect.get());
  ASSERT_EQ(other.wait_for(20s), std::future_status::ready);
  EXPECT_FALSE(other.get());
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
}

TEST_F(ManagerTest, FailingCallbackStillArrivesPromptly) {
  // A host that is not this machine is refused before anything is sent.
  pivora::testing::SetScriptedConnection(CallBackWith(server_->port(), 0ms, "analysis.example"));
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(manager_->Connect());
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);  // far below the 30 s wait
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
}

TEST_F(ManagerTest, LateCallbackIsHarmless) {
  // The callback is due at 400 ms but Connect gives up at about 100. The 800 ms sleep then runs to
  // about 900, which leaves the late callback some 500 ms to arrive and finish.
  pivora::testing::SetScriptedConnection(CallBackWith(server_->port(), 400ms));
  manager_->SetConnectWaitForTesting(100);
  EXPECT_FALSE(manager_->Connect());
  std::this_thread::sleep_for(800ms);  // the callback comes, connects and finds nobody waiting
  EXPECT_FALSE(RPCOf(*manager_));
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
  // A prompt script shows that the late callback left nothing behind that spoils the next attempt:
  // the count goes from 0 to exactly 1.
  pivora::testing::SetScriptedConnection(CallBackWith(server_->port()));
  EXPECT_TRUE(manager_->Connect());
  EXPECT_EQ(manager_->GetConnectionCount(), 1);
}

TEST_F(ManagerTest, CountStaysRightAfterLinkErrorAndLoneDisconnect) {
  pivora::testing::SetLinkFailure(true);
  EXPECT_FALSE(manager_->Connect());
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
  pivora::testing::SetLinkFailure(false);

  // A Disconnect without a Connect must leave the count at 0. If it went to -1, the next Connect
  // would end at 0 and the Disconnect after it would not be seen as the last.
  manager_->Disconnect();
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
  ASSERT_TRUE(manager_->Connect());
  EXPECT_EQ(manager_->GetConnectionCount(), 1);
  manager_->Disconnect();
  EXPECT_EQ(manager_->GetConnectionCount(), 0);
  EXPECT_FALSE(RPCOf(*manager_));
}

TEST_F(ManagerTest, CountedReferencesDeleteOnce) {
  // Copying the intrusive_ptr adds a reference to the one held by manager_, so the count reads 2,
  // and reset takes it back to 1. The last one is released in the fixture's TearDown.
  boost::intrusive_ptr<Manager> extra = manager_;
  EXPECT_EQ(manager_->GetRefCount(), 2u);
  extra.reset();
  EXPECT_EQ(manager_->GetRefCount(), 1u);
}

}  // namespace
}  // namespace qel::client
