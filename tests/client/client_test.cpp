// The RPC client against a scripted analysis server.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "qel/client/Client.h"
#include "teskcore/serialization/BinaryText.h"
#include "teskcore/serialization/Json.h"
#include "teskcore/testing/FakeClock.h"
#include "tests/client/scripted_connection.h"

namespace qel::client {
namespace {

using namespace std::chrono_literals;
using teskcore::serialization::AddToObject;
using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::MakeVariant;
using teskcore::serialization::VariantArray;
using teskcore::serialization::VariantObject;
using teskcore::utility::Guid;
using testing::BecomesClosed;
using testing::ScriptedConnectionTest;

// The length 36 is 32 hexadecimal digits plus four hyphens.
const Guid kJob = Guid::StringToGUID("11111111-2222-3333-4444-555555555555", 36);

// Builds a status reply in the form the client reads. The render time travels as a value and a
// scale, so 1001 and 30000 stand for the fraction 1001/30000; the defaults give 0/1, because a
// scale of zero is refused.
VariantObject StatusObject(std::int64_t state, std::int64_t value = 0, std::int64_t scale = 1) {
  VariantObject status;
  AddToObject(status, "jobState", boost::any(state));
  AddToObject(status, "renderTime",
              boost::any(VariantObject{{"value", MakeVariant(boost::any(value))},
                                       {"scale", MakeVariant(boost::any(scale))}}));
  AddToObject(status, "fieldType", boost::any(std::int64_t{0}));
  return status;
}

// Packs each cell as four 32-bit integers, lowest byte first, and turns the bytes into text.
// Positions are in fixed point: cell 1 is sent as 32, -16, 0, 1001 and is read back as x = 1, y =
// -0.5, status 0 and fourth 1001.
std::string EncodedCells(int count) {
  std::vector<std::uint8_t> bytes;
  for (int i = 0; i < count; ++i) {
    for (const std::int32_t v : {32 * i, -16 * i, i == 0 ? 1 : 0, 1000 + i}) {
      // The cast to unsigned comes before the shift so that negative values give their two's
      // complement bytes: -16 becomes f0 ff ff ff.
      for (int b = 0; b < 4; ++b) bytes.push_back(static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * b)));
    }
  }
  return teskcore::utility::EncodeBinaryDataToUTF8String(bytes);
}

// The number of cells is given apart from the two counts, so a test can make them disagree: (2, 3,
// 6) fits because 2 * 3 = 6, while (2, 3, 5) is one cell short.
VariantObject ResultsObject(std::int64_t features, std::int64_t frames, int cells, std::int64_t start = 7) {
  VariantObject results;
  AddToObject(results, "NumFeatures", boost::any(features));
  AddToObject(results, "StartFrame", boost::any(start));
  AddToObject(results, "NumFrames", boost::any(frames));
  AddToObject(results, "FeaturesVector", boost::any(EncodedCells(cells)));
  return results;
}

// Waits (bounded) until `done` holds.
template <class Done>
bool Eventually(Done done) {
  // Sleeps at least five seconds in total before giving up; the last check after the loop covers a
  // condition that came true during the final sleep.
  for (int i = 0; i < 5000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(1ms);
  }
  return done();
}

// Connects the manager before each test body, so a Client built there finds a live connection and
// its constructor can send its first requests.
class ClientTest : public ScriptedConnectionTest {
 protected:
  void SetUp() override {
    ScriptedConnectionTest::SetUp();
    ConnectOrFail();
  }
};

// The constructor sends both requests itself and the getters only return what it stored, so the
// count stays at two. Tests that index into the request list therefore find their own first call
// at position 2.
TEST_F(ClientTest, ConstructionAsksPresenceAndProcessId) {
  const Client client(manager_);
  EXPECT_TRUE(client.IsPresent());
  EXPECT_EQ(client.GetServerProcessID(), 4242u);
  const auto requests = server_->Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "IsPresent");
  EXPECT_EQ(requests[1].method, "GetAnalysisServerProcessID");
  EXPECT_TRUE(boost::any_cast<VariantArray>(*requests[0].params).empty());
}

TEST_F(ClientTest, NonBlockingPollsKeepOneRequestInFlight) {
  Client client(manager_);
  // A held request stays unanswered until Release, so both polls below have nothing new to return
  // and give the initial status.
  server_->SetHold("GetJobStatus", true);
  EXPECT_EQ(client.GetJobStatus(kJob, true), JobStatus{});
  EXPECT_EQ(client.GetJobStatus(kJob, true), JobStatus{});
  ASSERT_TRUE(server_->WaitForCount("GetJobStatus", 1, 5s));
  // Gives a second request, if one was wrongly sent, time to reach the server before the count is
  // read.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(server_->CountOf("GetJobStatus"), 1);
  // The client's destructor waits for a status request still in flight, so the answer is let go
  // before the client leaves scope.
  server_->Release("GetJobStatus");
}

TEST_F(ClientTest, RunningStatusArrivesAndNextPollAsksAgain) {
  Client client(manager_);
  server_->SetValue("GetJobStatus", StatusObject(1, 1001, 30000));
  // This poll only sends the request and returns at once. The answer is picked up by a later poll,
  // which is why the loop below keeps asking.
  client.GetJobStatus(kJob, true);
  JobStatus seen;
  ASSERT_TRUE(Eventually([&] {
    seen = client.GetJobStatus(kJob, true);
    return seen.jobState == 1;
  }));
  EXPECT_EQ(seen.renderTime, boost::rational<std::int64_t>(1001, 30000));
  EXPECT_TRUE(server_->WaitForCount("GetJobStatus", 2, 5s));
  const auto params = boost::any_cast<VariantArray>(*server_->Requests().back().params);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(boost::any_cast<std::string>(*params[0]), kJob.AsUTF8String());
}

// While a status request is in flight, a non-blocking poll sends no other. An error reply must end
// that state as a good reply does; a second request reaching the server proves it, and the error
// itself leaves the status at its initial value.
TEST_F(ClientTest, FailedStatusRequestOpensTheGate) {
  Client client(manager_);
  server_->SetError("GetJobStatus", 6, "unknown job");
  client.GetJobStatus(kJob, true);
  ASSERT_TRUE(Eventually([&] {
    client.GetJobStatus(kJob, true);
    return server_->CountOf("GetJobStatus") >= 2;
  }));
  EXPECT_EQ(client.GetJobStatus(kJob, true), JobStatus{});
}

// Three failures in a row are needed before the server counts as lost, and a single good reply
// clears that again. The polls block, so each failure has been counted before the next line runs.
TEST_F(ClientTest, ARunOfFailedStatusRequestsLosesTheServerAndAReplyFindsItAgain) {
  Client client(manager_);
  server_->SetValue("GetJobStatus", StatusObject(1, 5, 25));
  client.GetJobStatus(kJob, false);
  server_->SetError("GetJobStatus", 6, "gone");
  client.GetJobStatus(kJob, false);
  EXPECT_FALSE(client.HasLostServer()) << "one failure is not a lost server";
  client.GetJobStatus(kJob, false);
  EXPECT_FALSE(client.HasLostServer());
  client.GetJobStatus(kJob, false);
  EXPECT_TRUE(client.HasLostServer());
  EXPECT_EQ(client.GetJobStatus(kJob, true).jobState, 1) << "the last status itself is kept";

  server_->SetValue("GetJobStatus", StatusObject(1, 6, 25));
  client.GetJobStatus(kJob, false);
  EXPECT_FALSE(client.HasLostServer());
}

// Six failures happen in all, but never more than two in a row, so a counter that is not reset by
// a good reply would reach three in the second round and fail here.
TEST_F(ClientTest, AFailureBetweenRepliesStartsTheCountAgain) {
  Client client(manager_);
  for (int round = 0; round < 3; ++round) {
    server_->SetError("GetJobStatus", 6, "busy");
    client.GetJobStatus(kJob, false);
    client.GetJobStatus(kJob, false);
    server_->SetValue("GetJobStatus", StatusObject(1));
    client.GetJobStatus(kJob, false);
  }
  EXPECT_FALSE(client.HasLostServer());
}

// Polls that cannot send anything count as failures too: the first one loses the session, the
// second and third find no connection, and the third reaches the limit.
TEST_F(ClientTest, AClosedConnectionLosesTheServerAtTheThirdStatusPoll) {
  Client client(manager_);
  server_->SetClose("GetJobStatus");
  client.GetJobStatus(kJob, false);  // the session ends here
  client.GetJobStatus(kJob, false);  // no connection: nothing sent
  EXPECT_FALSE(client.HasLostServer());
  client.GetJobStatus(kJob, false);
  EXPECT_TRUE(client.HasLostServer());
}

TEST_F(ClientTest, BlockingPollWaitsForTheRequestInFlightFirst) {
  Client client(manager_);
  server_->SetHold("GetJobStatus", true);
  client.GetJobStatus(kJob, true);
  ASSERT_TRUE(server_->WaitForCount("GetJobStatus", 1, 5s));
  auto blocking = std::async(std::launch::async, [&] { return client.GetJobStatus(kJob, false); });
  // The blocking call may not send its own request while the earlier one is unanswered, so it is
  // still waiting and the server has seen just one.
  EXPECT_EQ(blocking.wait_for(100ms), std::future_status::timeout);
  EXPECT_EQ(server_->CountOf("GetJobStatus"), 1);
  // Set before the release, so that the blocking call's own request, sent once the held one is
  // answered, meets state 4. A result of 0 would mean that it had taken the older answer.
  server_->SetValue("GetJobStatus", StatusObject(4, 3));
  server_->Release("GetJobStatus");  // answers the held request with state 0
  ASSERT_EQ(blocking.wait_for(10s), std::future_status::ready);
  EXPECT_EQ(blocking.get().jobState, 4);  // its own, fresh answer
  EXPECT_EQ(server_->CountOf("GetJobStatus"), 2);
}

TEST_F(ClientTest, CancelWaitsForCancelThenStatusRefresh) {
  Client client(manager_);
  // The delays make a missing wait visible: if CancelJob returned before both answers, the request
  // list or the non-blocking poll below would come up short.
  server_->SetDelay("CancelJob", 50ms);
  server_->SetDelay("GetJobStatus", 50ms);
  server_->SetValue("GetJobStatus", StatusObject(2, 5));
  client.CancelJob(kJob);
  const auto requests = server_->Requests();
  // Two requests from the constructor, then the cancel and the status refresh. The order matters,
  // as a status asked for before the cancel could still show the job's old state.
  ASSERT_EQ(requests.size(), 4u);
  EXPECT_EQ(requests[2].method, "CancelJob");
  EXPECT_EQ(requests[3].method, "GetJobStatus");
  const JobStatus after = client.GetJobStatus(kJob, true);  // the refresh's answer, no waiting
  EXPECT_EQ(after.jobState, 2);
  EXPECT_EQ(after.renderTime, boost::rational<std::int64_t>(5));
}

TEST_F(ClientTest, CreateJobSendsTheThreeForms) {
  Client client(manager_);
  const Guid expected = Guid::StringToGUID(vistrel::support::ScriptedAnalysisServer::kJobGuidText, 36);
  qel::analysis::JobInputParameters input;
  input.FieldType = 0;
  input.StepTime = boost::rational<std::int64_t>(1, 25);
  EXPECT_EQ(client.CreateJob(input, solvix::tracking::lk_selector_parameters_t{}, qel::analysis::TrackerParameters{}),
            expected);
  const auto& params = boost::any_cast<const VariantArray&>(*server_->Requests().back().params);
  // The three arguments travel as separate objects in the order of the call, and the sizes pin the
  // number of fields in each, so adding or dropping a field on the client side fails here.
  ASSERT_EQ(params.size(), 3u);
  EXPECT_EQ(boost::any_cast<const VariantObject&>(*params[0]).size(), 6u);
  EXPECT_EQ(boost::any_cast<const VariantObject&>(*params[1]).size(), 11u);
  EXPECT_EQ(boost::any_cast<const VariantObject&>(*params[2]).size(), 14u);
  // Non-negative integers come back unsigned from the JSON text.
  const auto step = GetVariantInObject(boost::any_cast<const VariantObject&>(*params[0]), "StepTime");
  EXPECT_EQ(boost::any_cast<std::uint64_t>(*GetVariantInObject(step, "scale")), 25u);

  // Text too short to be a GUID must give the nil job, not one made from the part that is there.
  server_->SetValue("CreateJob", std::string("11111111-2222"));
  EXPECT_TRUE(client.CreateJob(input, {}, {}).IsNil());
}

TEST_F(ClientTest, SynchronousAnswers) {
  Client client(manager_);
  server_->SetValue("IsJobValid", false);
  EXPECT_FALSE(client.IsJobValid(kJob));
  // The text form of true is accepted as well as a real boolean, while the double 1.0 is refused
  // in the malformed cases below.
  server_->SetValue("IsJobValid", std::string("true"));
  EXPECT_TRUE(client.IsJobValid(kJob));
  server_->SetValue("GetJobFailureZString", std::string("Analysis failed: footage missing"));
  EXPECT_EQ(client.GetJobFailureZString(kJob), "Analysis failed: footage missing");
}

TEST_F(ClientTest, ResultsArriveWhenCountsMatchTheTable) {
  Client client(manager_);
  // Two features over three frames need 2 * 3 = 6 cells, which is what the table holds.
  server_->SetValue("GetJobResults", ResultsObject(2, 3, 6));
  const auto results = client.GetJobResults(kJob);
  ASSERT_TRUE(results);
  EXPECT_EQ(results->NumFeatures, 2);
  EXPECT_EQ(results->NumFrames, 3);
  EXPECT_EQ(results->StartFrame, 7);
  ASSERT_TRUE(results->features);
  ASSERT_EQ(results->features->size(), 6u);
  // Undoes the fixed point of EncodedCells: cell 3 is sent as 96 and -48 and must arrive as 3 and
  // -1.5.
  for (int i = 0; i < 6; ++i) {
    const auto& cell = (*results->features)[i];
    EXPECT_EQ(cell.x, static_cast<float>(i));
    EXPECT_EQ(cell.y, -0.5f * static_cast<float>(i));
    EXPECT_EQ(cell.status, i == 0 ? 1 : 0);
    EXPECT_EQ(cell.fourth, 1000 + i);
  }
}

TEST_F(ClientTest, MismatchedCountsGiveNoResults) {
  Client client(manager_);
  struct Case {
    const char* name;
    VariantObject results;
  };
  VariantObject no_table;
  AddToObject(no_table, "NumFeatures", boost::any(std::int64_t{2}));
  AddToObject(no_table, "NumFrames", boost::any(std::int64_t{3}));
  // Two cases would slip past a check of the product alone. -2 * -3 is 6 and matches the six
  // cells, so the signs must be checked too; 65536 * 65536 is 2^32, which is 0 in 32 bits and
  // would match an empty table, so the product needs a wider type.
  const Case cases[] = {
      {"one cell short", ResultsObject(2, 3, 5)},
      {"one cell over", ResultsObject(2, 3, 7)},
      {"negative counts", ResultsObject(-2, -3, 6)},
      {"counts that wrap in 32 bits", ResultsObject(65536, 65536, 0)},
      {"no table", no_table},
  };
  for (const Case& c : cases) {
    server_->SetValue("GetJobResults", c.results);
    EXPECT_FALSE(client.GetJobResults(kJob)) << c.name;
  }
}

// The delay on IsJobValid keeps that call waiting while GetJobResults runs on another thread
// through the same client. Answers or wake-ups shared between the calls would hand one of them the
// wrong result or release it too early.
TEST_F(ClientTest, OverlappingSynchronousCallsEachGetTheirOwnAnswer) {
  Client client(manager_);
  server_->SetDelay("IsJobValid", 100ms);
  server_->SetValue("IsJobValid", true);
  server_->SetValue("GetJobResults", ResultsObject(1, 2, 2));
  for (int round = 0; round < 3; ++round) {
    auto valid = std::async(std::launch::async, [&] { return client.IsJobValid(kJob); });
    auto results = std::async(std::launch::async, [&] { return client.GetJobResults(kJob); });
    EXPECT_TRUE(valid.get());
    const auto features = results.get();
    ASSERT_TRUE(features);
    EXPECT_EQ(features->NumFrames, 2);
  }
}

TEST(ClientWithoutConnection, EveryCallReturnsItsInitialValueAtOnce) {
  // Bounds the test in case a call waits, since there is no server whose answer could release it.
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(30));
  pivora::testing::Reset();
  // Connect is never called on this manager, so each call below must notice that there is no
  // connection and return without waiting.
  boost::intrusive_ptr<Manager> manager(new Manager());
  Client client(manager);
  EXPECT_FALSE(client.IsPresent());
  EXPECT_EQ(client.GetServerProcessID(), 0u);
  EXPECT_TRUE(client.CreateJob({}, {}, {}).IsNil());
  EXPECT_FALSE(client.IsJobValid(kJob));
  EXPECT_FALSE(client.GetJobResults(kJob));
  EXPECT_EQ(client.GetJobFailureZString(kJob), "");
  EXPECT_EQ(client.GetJobStatus(kJob, true), JobStatus{});
  EXPECT_EQ(client.GetJobStatus(kJob, false), JobStatus{});
  client.CancelJob(kJob);
}

// Replies the readers cannot take must still release the caller, with the
// slot at its initial value.
struct MalformedCase {
  const char* name;
  const char* method;
  // kValue sends a proper reply whose value has the wrong type or content; kRaw sends text that is
  // not JSON at all and leaves the value field unused.
  enum class Form { kValue, kRaw } form;
  boost::any value;
};

// GoogleTest finds this function by argument type and prints the case's name where it would
// otherwise dump the object's bytes.
void PrintTo(const MalformedCase& c, std::ostream* out) { *out << c.name; }

class MalformedReplyTest : public ScriptedConnectionTest, public ::testing::WithParamInterface<MalformedCase> {};

TEST_P(MalformedReplyTest, ReleasesTheCallerWithTheInitialValue) {
  ConnectOrFail();
  const MalformedCase& c = GetParam();
  // The bad reply is set up before the client exists, because the constructor already asks for
  // IsPresent and the process ID and would otherwise get good answers.
  if (c.form == MalformedCase::Form::kRaw) {
    server_->SetRaw(c.method, "this is not JSON");
  } else {
    server_->SetValue(c.method, c.value);
  }
  const std::string method = c.method;
  Client client(manager_);
  // Picks the call that belongs to the method. A method without a branch here would pass with
  // nothing checked, so a new case for another method needs its own branch.
  if (method == "IsPresent") {
    EXPECT_FALSE(client.IsPresent());
  } else if (method == "GetAnalysisServerProcessID") {
    EXPECT_EQ(client.GetServerProcessID(), 0u);
  } else if (method == "CreateJob") {
    EXPECT_TRUE(client.CreateJob({}, {}, {}).IsNil());
  } else if (method == "IsJobValid") {
    EXPECT_FALSE(client.IsJobValid(kJob));
  } else if (method == "GetJobResults") {
    EXPECT_FALSE(client.GetJobResults(kJob));
  } else if (method == "GetJobFailureZString") {
    EXPECT_EQ(client.GetJobFailureZString(kJob), "");
  } else if (method == "GetJobStatus") {
    EXPECT_EQ(client.GetJobStatus(kJob, false), JobStatus{});
    EXPECT_EQ(client.GetJobStatus(kJob, false), JobStatus{});  // the gate opened again
  } else if (method == "CancelJob") {
    // There is no result to compare; the check is that the call returns at all.
    client.CancelJob(kJob);
  }
}

// The state is a normal 1 but the render time is 1/0, which boost::rational refuses by throwing.
// The test expects the whole status at its initial value, so the state must not be stored before
// the time has been read.
VariantObject ZeroScaleStatus() {
  VariantObject status = StatusObject(1);
  AddToObject(status, "renderTime",
              boost::any(VariantObject{{"value", MakeVariant(boost::any(std::int64_t{1}))},
                                       {"scale", MakeVariant(boost::any(std::int64_t{0}))}}));
  return status;
}

// The count has the right size for its one-cell table but is a double. The results must be refused
// for the type alone, without rounding or converting it.
VariantObject DoubleCountResults() {
  VariantObject results = ResultsObject(1, 1, 1);
  AddToObject(results, "NumFeatures", boost::any(1.0));
  return results;
}

using Form = MalformedCase::Form;
// The last argument turns each case's name into part of the test's name, so names must be unique
// and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    EveryMethod, MalformedReplyTest,
    ::testing::Values(MalformedCase{"PresentAsText", "IsPresent", Form::kValue, std::string("yes")},
                      MalformedCase{"PresentRaw", "IsPresent", Form::kRaw, {}},
                      MalformedCase{"ProcessIdAsText", "GetAnalysisServerProcessID", Form::kValue, std::string("42")},
                      MalformedCase{"ProcessIdRaw", "GetAnalysisServerProcessID", Form::kRaw, {}},
                      MalformedCase{"JobGuidAsNumber", "CreateJob", Form::kValue, std::uint64_t{7}},
                      MalformedCase{"CreateJobRaw", "CreateJob", Form::kRaw, {}},
                      MalformedCase{"ValidAsDouble", "IsJobValid", Form::kValue, 1.0},
                      MalformedCase{"ValidRaw", "IsJobValid", Form::kRaw, {}},
                      MalformedCase{"ResultsAsText", "GetJobResults", Form::kValue, std::string("results")},
                      MalformedCase{"ResultsDoubleCount", "GetJobResults", Form::kValue, DoubleCountResults()},
                      MalformedCase{"ResultsRaw", "GetJobResults", Form::kRaw, {}},
                      MalformedCase{"FailureAsNumber", "GetJobFailureZString", Form::kValue, std::int64_t{7}},
                      MalformedCase{"FailureRaw", "GetJobFailureZString", Form::kRaw, {}},
                      MalformedCase{"StatusAsText", "GetJobStatus", Form::kValue, std::string("running")},
                      MalformedCase{"StatusZeroScale", "GetJobStatus", Form::kValue, ZeroScaleStatus()},
                      MalformedCase{"StatusRaw", "GetJobStatus", Form::kRaw, {}},
                      MalformedCase{"CancelRaw", "CancelJob", Form::kRaw, {}}),
    [](const ::testing::TestParamInfo<MalformedCase>& param_info) { return std::string(param_info.param.name); });

// The server closes the session when asked, so the waiting call is released by the loss of the
// connection, not by a reply, and returns its initial value.
TEST_F(ClientTest, LostConnectionReleasesWaitingCalls) {
  Client client(manager_);
  server_->SetClose("IsJobValid");
  EXPECT_FALSE(client.IsJobValid(kJob));
  EXPECT_TRUE(client.CreateJob({}, {}, {}).IsNil());  // the session is gone: an error at once
}

// ---- A server that stops answering ----

std::shared_ptr<tesktransport::Session> SessionOf(Manager& manager) {
  // The pointer stays null when the manager has no RPC client to give, and the caller then gets a
  // null session.
  std::shared_ptr<teskmarshal::RPCClient> rpc;
  manager.GetRPCClient(rpc);
  return rpc ? rpc->GetSession() : nullptr;
}

struct UnansweredCall {
  const char* name;
  // This can differ from the method called: CancelJob also waits for a status refresh, so one case
  // holds GetJobStatus to test that second wait.
  const char* held;      // the method the server leaves unanswered
  // Must be the limit of the wait under test, since the test steps to one millisecond before it
  // and then past it.
  std::int32_t wait_ms;  // how long the call waits for it
  std::function<void(Client&)> call;  // checks the call's result too
};

void PrintTo(const UnansweredCall& c, std::ostream* out) { *out << c.name; }

class UnansweredCallTest : public ClientTest, public ::testing::WithParamInterface<UnansweredCall> {};

// Every wait ends at its limit with the call's initial value; the server is
// then given up like a dead one: its session closed, later calls answered
// at once, and the next connection made afresh.
TEST_P(UnansweredCallTest, EndsAtItsLimitAndGivesTheServerUp) {
  const UnansweredCall& c = GetParam();
  Client client(manager_);
  // Holding the pointer keeps the old session object alive, so it can be watched until it closes
  // and its address cannot be reused by the new session it is compared with later.
  const auto session = SessionOf(*manager_);
  server_->SetHold(c.held, true);
  {
    // Created after the client, so the constructor's own requests ran on normal time. From here on
    // the clock moves only through Advance, which lets long limits be tested in moments.
    teskcore::testing::FakeClock clock;
    auto done = std::async(std::launch::async, [&] { c.call(client); });
    ASSERT_TRUE(server_->WaitForCount(c.held, 1, 5s));
    // The call must already be waiting before the clock moves; otherwise its limit would be
    // counted from the later time and the steps below would fall short.
    ASSERT_TRUE(teskcore::testing::FakeClock::AwaitTimedWaiters(1));
    // One millisecond before the limit the call must still wait and the server must not be lost.
    // The 2 ms step further down then lands one millisecond past it.
    clock.Advance(std::chrono::milliseconds(c.wait_ms - 1));
    EXPECT_EQ(done.wait_for(50ms), std::future_status::timeout);
    EXPECT_FALSE(client.HasLostServer());
    clock.Advance(2ms);
    ASSERT_EQ(done.wait_for(10s), std::future_status::ready);
    done.get();
    EXPECT_TRUE(client.HasLostServer());
    EXPECT_TRUE(manager_->ServerStoppedAnswering());
    EXPECT_TRUE(BecomesClosed(session));
    // With time standing still, any further wait would never end.
    auto after = std::async(std::launch::async, [&] {
      client.CancelJob(kJob);
      return client.IsJobValid(kJob);
    });
    ASSERT_EQ(after.wait_for(10s), std::future_status::ready) << "a server given up is waited on again";
    EXPECT_FALSE(after.get());
  }
  server_->Release(c.held);
  ASSERT_TRUE(manager_->Connect());
  EXPECT_FALSE(manager_->ServerStoppedAnswering());
  EXPECT_NE(SessionOf(*manager_), session);
  // Lifted before the new client is made, so that nothing on the fresh connection is left
  // unanswered.
  server_->SetHold(c.held, false);
  Client again(manager_);
  EXPECT_TRUE(again.IsPresent());
}

// Covers each call that waits for an answer. GetJobResults has a limit of its own, kResultsWaitMs,
// so its case must not be stepped with the common one.
INSTANTIATE_TEST_SUITE_P(
    EveryWait, UnansweredCallTest,
    ::testing::Values(
        UnansweredCall{"CreateJob", "CreateJob", Client::kAnswerWaitMs,
                       [](Client& c) { EXPECT_TRUE(c.CreateJob({}, {}, {}).IsNil()); }},
        UnansweredCall{"IsJobValid", "IsJobValid", Client::kAnswerWaitMs,
                       [](Client& c) { EXPECT_FALSE(c.IsJobValid(kJob)); }},
        UnansweredCall{"GetJobFailureZString", "GetJobFailureZString", Client::kAnswerWaitMs,
                       [](Client& c) { EXPECT_EQ(c.GetJobFailureZString(kJob), ""); }},
        UnansweredCall{"GetJobResults", "GetJobResults", Client::kResultsWaitMs,
                       [](Client& c) { EXPECT_FALSE(c.GetJobResults(kJob)); }},
        UnansweredCall{"CancelJob", "CancelJob", Client::kAnswerWaitMs, [](Client& c) { c.CancelJob(kJob); }},
        UnansweredCall{"CancelJobsStatusRefresh", "GetJobStatus", Client::kAnswerWaitMs,
                       [](Client& c) { c.CancelJob(kJob); }},
        UnansweredCall{"BlockingStatus", "GetJobStatus", Client::kAnswerWaitMs,
                       [](Client& c) { EXPECT_EQ(c.GetJobStatus(kJob, false), JobStatus{}); }}),
    [](const ::testing::TestParamInfo<UnansweredCall>& param_info) { return std::string(param_info.param.name); });

TEST_F(ClientTest, AServerThatDoesNotAnswerItsFirstProbeIsGivenUpAtItsLimit) {
  server_->SetHold("IsPresent", true);
  std::unique_ptr<Client> client;
  {
    teskcore::testing::FakeClock clock;
    // The constructor waits for its first probe, so it runs on another thread while this one moves
    // the clock past the limit.
    auto made = std::async(std::launch::async, [&] { return std::make_unique<Client>(manager_); });
    ASSERT_TRUE(server_->WaitForCount("IsPresent", 1, 5s));
    ASSERT_TRUE(teskcore::testing::FakeClock::AwaitTimedWaiters(1));
    clock.Advance(std::chrono::milliseconds(Client::kAnswerWaitMs + 1));
    ASSERT_EQ(made.wait_for(10s), std::future_status::ready);
    client = made.get();
  }
  EXPECT_FALSE(client->IsPresent());
  // The process ID was never asked for once the first probe had failed, so it keeps its initial
  // zero.
  EXPECT_EQ(client->GetServerProcessID(), 0u);
  EXPECT_TRUE(client->HasLostServer());
  EXPECT_EQ(server_->CountOf("GetAnalysisServerProcessID"), 0) << "nothing more goes on a session given up";
  server_->Release("IsPresent");
}

// The host's poll never waits, so a status request that stays unanswered
// is found out by the first poll after its limit.
TEST_F(ClientTest, AStatusRequestUnansweredPastItsLimitLosesTheServerAtTheNextPoll) {
  Client client(manager_);
  server_->SetHold("GetJobStatus", true);
  {
    teskcore::testing::FakeClock clock;
    // Sent while the fake clock is in place, so the request's age is measured in the time that
    // Advance adds.
    client.GetJobStatus(kJob, true);
    ASSERT_TRUE(server_->WaitForCount("GetJobStatus", 1, 5s));
    // Lands exactly on the limit, where the request still counts as in time; the extra millisecond
    // below is what makes it late.
    clock.Advance(std::chrono::milliseconds(Client::kAnswerWaitMs));
    client.GetJobStatus(kJob, true);
    EXPECT_FALSE(client.HasLostServer()) << "at its limit, not past it";
    clock.Advance(1ms);
    EXPECT_EQ(client.GetJobStatus(kJob, true), JobStatus{});
    EXPECT_TRUE(client.HasLostServer());
    EXPECT_TRUE(manager_->ServerStoppedAnswering());
  }
  // The late poll gave the server up and did not send a second request.
  EXPECT_EQ(server_->CountOf("GetJobStatus"), 1);
  server_->Release("GetJobStatus");
}

TEST_F(ClientTest, DestroyingAClientWhoseStatusRequestNeverEndsWaitsItsLimitAndReachesNothingFreed) {
  server_->SetHold("GetJobStatus", true);
  auto client = std::make_unique<Client>(manager_);
  {
    teskcore::testing::FakeClock clock;
    client->GetJobStatus(kJob, true);
    ASSERT_TRUE(server_->WaitForCount("GetJobStatus", 1, 5s));
    // The destructor waits for the request in flight, so it runs on its own thread and leaves this
    // one free to move the clock.
    auto destroyed = std::async(std::launch::async, [&] { client.reset(); });
    ASSERT_TRUE(teskcore::testing::FakeClock::AwaitTimedWaiters(1));
    EXPECT_EQ(destroyed.wait_for(50ms), std::future_status::timeout);
    // Still one millisecond short, so the destructor must go on waiting; the next step passes the
    // limit and must let it finish.
    clock.Advance(std::chrono::milliseconds(Client::kAnswerWaitMs - 1));
    EXPECT_EQ(destroyed.wait_for(50ms), std::future_status::timeout);
    clock.Advance(2ms);
    ASSERT_EQ(destroyed.wait_for(10s), std::future_status::ready);
  }
  // The manager outlives the client and keeps the verdict, although the client that reached it is
  // gone.
  EXPECT_TRUE(manager_->ServerStoppedAnswering());
  // The late answer is let go only now, after the client has been destroyed, so it must not touch
  // the client's memory.
  server_->Release("GetJobStatus");
  // The next connection reaches the server afresh and is answered.
  ASSERT_TRUE(manager_->Connect());
  server_->SetValue("IsJobValid", true);
  Client second(manager_);
  EXPECT_TRUE(second.IsJobValid(kJob));
}

}  // namespace
}  // namespace qel::client
