// The RPC stand-in: one callback per request, whatever happens.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "pivora/Pivora.h"
#include "teskcore/utility/TextConversion.h"
#include "teskmarshal/RPCClient.h"
#include "tests/support/scripted_analysis_server.h"
#include "tests/teskcore/watchdog.h"

namespace {

using namespace std::chrono_literals;
using teskcore::serialization::BuildCall;
using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::Variant;

// Counts what a request's callbacks deliver. The callbacks keep a plain pointer to this object, so
// it has to stay alive until the request has ended. The members are atomic because callbacks may
// run on a thread other than the test's.
struct Outcome {
  std::atomic<int> replies{0};
  std::atomic<int> errors{0};
  std::atomic<int> last_code{0};
  std::promise<void> done;
  std::atomic<bool> signalled{false};

  teskmarshal::ReplyCallback OnReply() {
    return [this](const Variant& reply, std::uint64_t) {
      // A reply without a "value" member is not counted but still signals, so the test fails on
      // the count at once instead of waiting for the timeout.
      if (GetVariantInObject(reply, "value")) ++replies;
      Signal();
    };
  }
  teskmarshal::ErrorCallback OnError() {
    return [this](std::int32_t code, const std::u16string&, std::uint64_t) {
      // The code is stored before the signal, so a test that has come back from Wait sees it.
      last_code = code;
      ++errors;
      Signal();
    };
  }
  void Signal() {
    // A promise can be set once and throws the second time. The exchange lets just the first
    // callback set it, while a second one still shows up in the counters.
    if (!signalled.exchange(true)) done.set_value();
  }
  // get_future may be called once per promise, so Wait can be used once per Outcome.
  bool Wait() { return done.get_future().wait_for(10s) == std::future_status::ready; }
};

class RPCClientTest : public ::testing::Test {
 protected:
  // The order is fixed by what each step needs: the server is built on the transport, and the
  // client session needs the port of the running server.
  void SetUp() override {
    transport_ = tesktransport::SocketTransport::Create();
    server_ = std::make_unique<vistrel::support::ScriptedAnalysisServer>(transport_);
    session_ = transport_->ClientStart("127.0.0.1", server_->port());
  }
  void TearDown() override {
    server_.reset();
    transport_.reset();
  }

  // Declared first and so destroyed last: the watchdog is still there while the session, server
  // and transport are taken down.
  teskcore::testing::Watchdog watchdog_{std::chrono::seconds(30), "rpc test"};
  std::shared_ptr<tesktransport::SocketTransport> transport_;
  std::unique_ptr<vistrel::support::ScriptedAnalysisServer> server_;
  std::shared_ptr<tesktransport::Session> session_;
};

TEST_F(RPCClientTest, ReplyIsHandedWholeWithItsId) {
  teskmarshal::RPCClient rpc(session_, u"ClientUnknown");
  Outcome outcome;
  const std::uint64_t id = rpc.SendRequest(BuildCall("IsPresent", {}), outcome.OnReply(), outcome.OnError(), 0);
  EXPECT_GT(id, 0u);
  ASSERT_TRUE(outcome.Wait());
  EXPECT_EQ(outcome.replies, 1);
  EXPECT_EQ(outcome.errors, 0);
}

TEST_F(RPCClientTest, ErrorFrameCallsTheErrorCallback) {
  server_->SetError("IsPresent", 4, "unknown method");
  teskmarshal::RPCClient rpc(session_, u"ClientUnknown");
  Outcome outcome;
  rpc.SendRequest(BuildCall("IsPresent", {}), outcome.OnReply(), outcome.OnError(), 0);
  ASSERT_TRUE(outcome.Wait());
  EXPECT_EQ(outcome.errors, 1);
  EXPECT_EQ(outcome.last_code, 4);
}

TEST_F(RPCClientTest, NonJSONFrameClosesTheSessionAndFailsWhatIsPending) {
  // Holding the answer keeps the first request pending when the broken frame arrives, so the test
  // can show that one bad reply ends all open requests and not just its own.
  server_->SetHold("IsJobValid", true);
  server_->SetRaw("IsPresent", "\x01garbage");
  teskmarshal::RPCClient rpc(session_, u"ClientUnknown");
  Outcome held;
  Outcome garbage;
  rpc.SendRequest(BuildCall("IsJobValid", {}), held.OnReply(), held.OnError(), 0);
  rpc.SendRequest(BuildCall("IsPresent", {}), garbage.OnReply(), garbage.OnError(), 0);
  ASSERT_TRUE(held.Wait());
  ASSERT_TRUE(garbage.Wait());
  EXPECT_EQ(held.last_code, teskmarshal::kSessionLost);
  EXPECT_EQ(garbage.last_code, teskmarshal::kSessionLost);
  EXPECT_TRUE(session_->IsClosed());
  // A request sent after the session has closed still gets its error callback, so a caller is
  // never left waiting for an answer.
  Outcome after;
  rpc.SendRequest(BuildCall("IsPresent", {}), after.OnReply(), after.OnError(), 0);
  ASSERT_TRUE(after.Wait());
  EXPECT_EQ(after.errors, 1);
}

TEST_F(RPCClientTest, RepliesToUnknownIdsAreDropped) {
  // The scripted reply carries the id 987654, which belongs to no request here. It must neither
  // complete the pending call nor close the session, which the answered second request confirms.
  server_->SetRaw("IsPresent", "{\"id\":987654,\"value\":true}");
  Outcome dropped;
  Outcome next;
  {
    // The inner scope ends the client while both Outcome objects, declared outside it, are still
    // alive to receive the callback made on destruction.
    teskmarshal::RPCClient rpc(session_, u"ClientUnknown");
    rpc.SendRequest(BuildCall("IsPresent", {}), dropped.OnReply(), dropped.OnError(), 0);
    rpc.SendRequest(BuildCall("IsJobValid", {}), next.OnReply(), next.OnError(), 0);
    ASSERT_TRUE(next.Wait());
    EXPECT_EQ(next.replies, 1);
    EXPECT_EQ(dropped.replies + dropped.errors, 0);
    EXPECT_FALSE(session_->IsClosed());
  }
  // Still unanswered, it ends with the client.
  ASSERT_TRUE(dropped.Wait());
  EXPECT_EQ(dropped.last_code, teskmarshal::kClientDestroyed);
}

TEST_F(RPCClientTest, DestructionEndsEveryPendingRequestOnce) {
  server_->SetHold("IsJobValid", true);
  Outcome outcome;
  {
    teskmarshal::RPCClient rpc(session_, u"ClientUnknown");
    rpc.SendRequest(BuildCall("IsJobValid", {}), outcome.OnReply(), outcome.OnError(), 0);
    // Waits until the server has received the call, so that the client is destroyed with a request
    // that is truly in flight.
    ASSERT_TRUE(server_->WaitForCount("IsJobValid", 1, 5s));
  }
  ASSERT_TRUE(outcome.Wait());
  EXPECT_EQ(outcome.last_code, teskmarshal::kClientDestroyed);
  // Lets the server answer after the client is gone. The short sleep gives a stray callback time
  // to arrive, and the sum of both counters must still be 1.
  server_->Release("IsJobValid");
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(outcome.errors + outcome.replies, 1);
}

TEST_F(RPCClientTest, ServerGoneEndsRequests) {
  teskmarshal::RPCClient rpc(session_, u"ClientUnknown");
  server_->SetHold("IsJobValid", true);
  Outcome outcome;
  rpc.SendRequest(BuildCall("IsJobValid", {}), outcome.OnReply(), outcome.OnError(), 0);
  ASSERT_TRUE(server_->WaitForCount("IsJobValid", 1, 5s));
  // Destroying the server drops the connection under a held request, which ends with kSessionLost.
  // TearDown resets the same pointer again, which does nothing on an empty one.
  server_.reset();
  ASSERT_TRUE(outcome.Wait());
  EXPECT_EQ(outcome.last_code, teskmarshal::kSessionLost);
}

TEST_F(RPCClientTest, RequestMustBeAnObject) {
  teskmarshal::RPCClient rpc(session_, u"ClientUnknown");
  Outcome outcome;
  // The request is refused by an exception in the caller's own thread, here because its payload is
  // a text and not an object.
  EXPECT_THROW(rpc.SendRequest(teskcore::serialization::MakeVariant(std::string("IsPresent")), outcome.OnReply(),
                               outcome.OnError(), 0),
               std::invalid_argument);
}

TEST(TransportClientStart, RefusesOtherHostsAndWrongTokens) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(30));
  const auto transport = tesktransport::SocketTransport::Create();
  // Neither a name nor an address outside this machine is accepted, and both are refused as
  // invalid arguments.
  EXPECT_THROW(transport->ClientStart("analysis.example", 1), std::invalid_argument);
  EXPECT_THROW(transport->ClientStart("10.0.0.1", 1), std::invalid_argument);
  const vistrel::support::ScriptedAnalysisServer server(transport);
  // The token is registered by port, so this has to follow the construction of the server.
  transport->SetEndpointToken(server.port(), "not the token");
  try {
    transport->ClientStart("127.0.0.1", server.port());
    ADD_FAILURE() << "a wrong token must be refused";
  } catch (const std::runtime_error& refused) {
    EXPECT_STREQ(refused.what(), "the analysis server refused the launch token");
  }
}

}  // namespace
