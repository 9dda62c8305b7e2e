// The stand-in analysis server, started by the link service as the plug-in
// would start it, and fed bad input over plain sockets.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <sstream>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pivora/Pivora.h"
#include "pivora/PivoraTesting.h"
#include "qel/client/Client.h"
#include "qel/client/Manager.h"
#include "qel/client/VariantForms.h"
#include "server/AnalysisServer.h"
#include "teskcore/filesupport/CommonDirs.h"
#include "teskcore/filesupport/Dir.h"
#include "teskcore/serialization/Json.h"
#include "teskcore/utility/TextConversion.h"
#include "tests/server/raw_connection.h"
#include "tests/support/synthetic_trk.h"
#include "tests/support/trk_file.h"
#include "tests/teskcore/watchdog.h"

namespace {

using namespace std::chrono_literals;
using qel::client::Client;
using qel::client::JobStatus;
using qel::client::Manager;
using teskcore::serialization::AddToObject;
using teskcore::serialization::GetJSONUTF8String;
using teskcore::serialization::GetVariantInObject;
using teskcore::serialization::JSONParse;
using teskcore::serialization::Variant;
using teskcore::serialization::VariantArray;
using teskcore::serialization::VariantObject;
using teskcore::utility::Guid;
using vistrel::server_testing::RawConnection;
using Rational = boost::rational<std::int64_t>;

constexpr std::int32_t kFrames = 40;
constexpr std::int32_t kPoints = 25;
const Rational kStep(1001, 30000);

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pivora::testing::Reset();
    std::random_device random;
    dir_ = std::filesystem::temp_directory_path() / ("vistrel-server-" + std::to_string(random()));
    std::filesystem::create_directories(dir_);
    trk_ = dir_ / "shot.trk";
    ASSERT_TRUE(vistrel::support::WriteGridTrk(trk_, kFrames, kPoints, 7));
    pivora::testing::SetExtraServerArguments({"--trk", trk_.string(), "--frame-interval-ms", "2"});
    manager_ = new Manager();
    ASSERT_TRUE(manager_->Connect());
  }

  void TearDown() override {
    while (manager_->GetConnectionCount() > 0) manager_->Disconnect();
    manager_.reset();
    pivora::testing::Reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
  }

  // The live server's port and launch token, as the link service knows them.
  std::pair<std::uint16_t, std::string> Endpoint() {
    std::promise<std::uint16_t> port;
    pivora::CreateNamedServerConnection(
        u"Zentari Analysis Server", u"", u"",
        [&port](const pivoramanager::serverregistrationprotocol::ServerConnection& c) { port.set_value(c.port); });
    auto answer = port.get_future();
    if (answer.wait_for(10s) != std::future_status::ready) return {0, ""};
    const std::uint16_t p = answer.get();
    return {p, pivora::GetSharedTransport()->GetEndpointToken(p)};
  }

  qel::analysis::JobInputParameters Input(std::int64_t first_frame, std::int32_t field_type = 0) const {
    qel::analysis::JobInputParameters input;
    input.FieldType = field_type;
    input.StartTime = kStep * first_frame;
    input.Duration = kStep * kFrames;
    input.StepTime = kStep;
    return input;
  }

  // Polls without blocking, as the host's idle poll does, until a final state.
  JobStatus PollToTheEnd(Client& client, const Guid& job, bool* saw_running = nullptr) {
    JobStatus status;
    Rational last(-1);
    for (int i = 0; i < 20000; ++i) {
      status = client.GetJobStatus(job, true);
      EXPECT_GE(status.renderTime, last) << "render time went back";
      last = status.renderTime;
      if (status.jobState == 1 && saw_running) *saw_running = true;
      if (status.jobState > 1) return status;
      std::this_thread::sleep_for(1ms);
    }
    ADD_FAILURE() << "the job never ended";
    return status;
  }

  teskcore::testing::Watchdog watchdog_{std::chrono::seconds(60), "server test"};
  std::filesystem::path dir_;
  std::filesystem::path trk_;
  boost::intrusive_ptr<Manager> manager_;
};

TEST_F(ServerTest, WholeJobDeliversTheTrackFile) {
  Client client(manager_);
  ASSERT_TRUE(client.IsPresent());
  EXPECT_NE(client.GetServerProcessID(), 0u);
  EXPECT_NE(client.GetServerProcessID(), static_cast<std::uint32_t>(getpid()));

  solvix::tracking::lk_selector_parameters_t selector{};
  selector.presmoothing = true;
  const Guid job = client.CreateJob(Input(5), selector, qel::analysis::TrackerParameters{});
  ASSERT_FALSE(job.IsNil());
  EXPECT_TRUE(client.IsJobValid(job));
  bool saw_running = false;
  const JobStatus final_status = PollToTheEnd(client, job, &saw_running);
  ASSERT_EQ(final_status.jobState, 4);
  EXPECT_TRUE(saw_running);
  EXPECT_EQ(final_status.renderTime, kStep * (5 + kFrames));

  const auto results = client.GetJobResults(job);
  ASSERT_TRUE(results);
  EXPECT_EQ(results->StartFrame, 5);
  EXPECT_EQ(results->NumFeatures, kPoints);
  EXPECT_EQ(results->NumFrames, kFrames);
  const auto expected = vistrel::support::read_trk(trk_);
  ASSERT_TRUE(expected.ok);
  ASSERT_EQ(results->features->size(), expected.table.cells.size());
  for (std::size_t i = 0; i < expected.table.cells.size(); ++i) {
    const auto& got = (*results->features)[i];
    const auto& want = expected.table.cells[i];
    ASSERT_EQ(got.x, want.x) << i;
    ASSERT_EQ(got.y, want.y) << i;
    ASSERT_EQ(got.status, want.status) << i;
    ASSERT_EQ(got.fourth, want.fourth) << i;
  }
}

TEST_F(ServerTest, InterlacedJobStartsAtItsFirstFieldSample) {
  Client client(manager_);
  const Guid job = client.CreateJob(Input(5, 1), {}, {});
  ASSERT_EQ(PollToTheEnd(client, job).jobState, 4);
  const auto results = client.GetJobResults(job);
  ASSERT_TRUE(results);
  EXPECT_EQ(results->StartFrame, 10);  // two samples per frame
}

TEST_F(ServerTest, CancelledJobEndsWithoutResults) {
  Client client(manager_);
  const Guid job = client.CreateJob(Input(0), {}, {});
  client.CancelJob(job);
  EXPECT_EQ(client.GetJobStatus(job, true).jobState, 2);
  EXPECT_FALSE(client.GetJobResults(job));
  EXPECT_TRUE(client.IsJobValid(job));  // still known to the server
}

TEST_F(ServerTest, DamagedTrackFileFailsTheJobWithItsReason) {
  const auto damaged = dir_ / "damaged.trk";
  ASSERT_TRUE(vistrel::support::WriteGridTrk(damaged, 4, 3, 1));
  std::filesystem::resize_file(damaged, std::filesystem::file_size(damaged) - 3);
  Client client(manager_);
  auto input = Input(0);
  input.ProjectPath = teskcore::utility::UTF8to16(damaged.string());
  const Guid job = client.CreateJob(input, {}, {});
  ASSERT_EQ(PollToTheEnd(client, job).jobState, 3);
  const std::string failure = client.GetJobFailureZString(job);
  EXPECT_NE(failure.find("damaged"), std::string::npos) << failure;
  EXPECT_FALSE(client.GetJobResults(job));
}

// Headers met in use whose cell count wrapped to a bare header's size, or
// that claim every 32-bit frame: each fails its job, and the server, which
// once died on the first, serves the next job.
TEST_F(ServerTest, DamagedHeadersFromTheFieldFailTheirJobAndTheServerServesOn) {
  const std::filesystem::path data = VISTREL_TEST_DATA_DIR "/trk";
  for (const char* name : {"cell-bytes-wrap-to-zero.trk", "cell-bytes-overflow.trk", "no-points-4294967295-frames.trk"}) {
    Client client(manager_);  // one per job, as the effect has it
    auto input = Input(0);
    input.ProjectPath = teskcore::utility::UTF8to16((data / name).string());
    const Guid job = client.CreateJob(input, {}, {});
    ASSERT_FALSE(job.IsNil()) << name;
    ASSERT_EQ(PollToTheEnd(client, job).jobState, 3) << name;
    const std::string failure = client.GetJobFailureZString(job);
    EXPECT_NE(failure.find("damaged"), std::string::npos) << failure;
  }
  Client client(manager_);
  const Guid good = client.CreateJob(Input(0), {}, {});
  ASSERT_EQ(PollToTheEnd(client, good).jobState, 4);
  EXPECT_TRUE(client.GetJobResults(good));
}

// A FIFO would hold the reader until a writer came, which once froze every
// client; a device or a folder is no track file either.
TEST_F(ServerTest, APathThatIsNoRegularFileFailsItsJobWithoutStallingOthers) {
  ASSERT_EQ(::mkfifo((dir_ / "pipe.trk").c_str(), 0600), 0);
  std::filesystem::create_directories(dir_ / "folder.trk");
  std::filesystem::create_symlink("/dev/zero", dir_ / "zeros.trk");
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {{"pipe.trk", "a FIFO"}, {"folder.trk", "a directory"}, {"zeros.trk", "a device"}};
  for (const auto& c : cases) {
    Client client(manager_);
    auto input = Input(0);
    input.ProjectPath = teskcore::utility::UTF8to16((dir_ / c.name).string());
    const Guid job = client.CreateJob(input, {}, {});
    ASSERT_EQ(PollToTheEnd(client, job).jobState, 3) << c.name;
    const std::string failure = client.GetJobFailureZString(job);
    EXPECT_NE(failure.find(c.kind), std::string::npos) << failure;
  }
  Client other(manager_);
  EXPECT_TRUE(other.IsPresent());
}

// A step of 2^63 - 1 seconds is a time, but not over 40 frames of footage.
TEST_F(ServerTest, TimesThatDoNotReachOverTheTrackFileFailTheJob) {
  Client client(manager_);
  auto input = Input(0);
  input.StepTime = Rational(std::numeric_limits<std::int64_t>::max(), 1);
  input.Duration = 0;
  const Guid job = client.CreateJob(input, {}, {});
  ASSERT_FALSE(job.IsNil());
  ASSERT_EQ(PollToTheEnd(client, job).jobState, 3);
  EXPECT_NE(client.GetJobFailureZString(job).find("bad parameters"), std::string::npos);
}

TEST_F(ServerTest, UnknownJob) {
  Client client(manager_);
  const Guid stranger = Guid::CreateUnique();
  EXPECT_FALSE(client.IsJobValid(stranger));
  EXPECT_EQ(client.GetJobStatus(stranger, false).jobState, 2);
  EXPECT_EQ(client.GetJobFailureZString(stranger), "");
}

TEST_F(ServerTest, ListensOnLoopbackOnly) {
  const auto [port, token] = Endpoint();
  ASSERT_NE(port, 0);
  std::ifstream table("/proc/net/tcp");
  std::string line;
  bool found = false;
  char wanted[8];
  std::snprintf(wanted, sizeof wanted, ":%04X", port);
  while (std::getline(table, line)) {
    std::istringstream fields(line);
    std::string slot, local, remote, state;
    fields >> slot >> local >> remote >> state;
    if (state == "0A" && local.size() > 8 && local.substr(8) == wanted) {
      found = true;
      EXPECT_EQ(local.substr(0, 8), "0100007F") << "bound to " << local;
    }
  }
  EXPECT_TRUE(found);
}

// ---- Bad input over a plain socket ----

struct ErrorReply {
  std::int64_t code = 0;
  std::string message;
};

std::optional<ErrorReply> AsError(const std::optional<std::string>& frame) {
  if (!frame) return std::nullopt;
  const Variant reply = JSONParse(*frame);
  const Variant error = reply ? GetVariantInObject(reply, "error") : nullptr;
  if (!error) return std::nullopt;
  ErrorReply out;
  out.code = static_cast<std::int64_t>(boost::any_cast<std::uint64_t>(*GetVariantInObject(error, "code")));
  out.message = boost::any_cast<std::string>(*GetVariantInObject(error, "message"));
  return out;
}

std::string Hello(const std::string& token) {
  VariantObject hello;
  AddToObject(hello, "token", boost::any(token));
  return GetJSONUTF8String(boost::any(hello), false);
}

std::string Request(std::uint64_t id, const std::string& method, VariantArray params) {
  VariantObject request;
  AddToObject(request, "id", boost::any(id));
  AddToObject(request, "method", boost::any(method));
  AddToObject(request, "params", boost::any(std::move(params)));
  return GetJSONUTF8String(boost::any(request), false);
}

VariantArray CreateJobParams(Rational start = 0, Rational duration = 0, Rational step = Rational(1, 25),
                             std::int32_t field_type = 0) {
  VariantArray params;
  qel::analysis::JobInputParameters input;
  input.FieldType = field_type;
  input.StartTime = start;
  input.Duration = duration;
  input.StepTime = step;
  params.push_back(std::make_shared<boost::any>(qel::client::WriteJobInputParameters(input)));
  params.push_back(std::make_shared<boost::any>(qel::client::WriteSelectorParameters({})));
  params.push_back(std::make_shared<boost::any>(qel::client::WriteTrackerParameters({})));
  return params;
}

bool AnswersIsPresent(RawConnection& connection, std::uint64_t id) {
  connection.SendFrame(Request(id, "IsPresent", {}));
  const auto frame = connection.ReadFrame();
  if (!frame) return false;
  const Variant reply = JSONParse(*frame);
  const Variant value = reply ? GetVariantInObject(reply, "value") : nullptr;
  return value && boost::any_cast<bool>(*value);
}

struct BadInput {
  const char* name;
  bool authenticate;
  std::function<std::string()> bytes;  // sent as they are
  std::int64_t code;
  std::string message_part;
  bool closes;
};

void PrintTo(const BadInput& input, std::ostream* out) { *out << input.name; }

class ServerBadInputTest : public ServerTest, public ::testing::WithParamInterface<BadInput> {};

TEST_P(ServerBadInputTest, AnswersWithItsCodeAndServesTheNextClient) {
  const BadInput& input = GetParam();
  const auto [port, token] = Endpoint();
  ASSERT_NE(port, 0);
  {
    RawConnection connection(port);
    ASSERT_TRUE(connection.connected());
    if (input.authenticate) {
      connection.SendFrame(Hello(token));
      ASSERT_TRUE(connection.ReadFrame());  // the welcome
    }
    connection.SendBytes(input.bytes());
    const auto error = AsError(connection.ReadFrame());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, input.code);
    EXPECT_NE(error->message.find(input.message_part), std::string::npos) << error->message;
    if (input.closes) {
      EXPECT_TRUE(connection.ClosedByPeer());
    } else {
      EXPECT_TRUE(AnswersIsPresent(connection, 77));
    }
  }
  RawConnection next(port);
  next.SendFrame(Hello(token));
  ASSERT_TRUE(next.ReadFrame());
  EXPECT_TRUE(AnswersIsPresent(next, 1));
}

std::string WithoutMember(const char* key) {
  VariantArray params = CreateJobParams();
  auto selector = boost::any_cast<VariantObject>(*params[1]);
  selector.erase(key);
  params[1] = std::make_shared<boost::any>(selector);
  return tesktransport::EncodeFrame(Request(9, "CreateJob", params));
}

std::string WithDouble(const char* key) {
  VariantArray params = CreateJobParams();
  auto selector = boost::any_cast<VariantObject>(*params[1]);
  AddToObject(selector, key, boost::any(3.0));
  params[1] = std::make_shared<boost::any>(selector);
  return tesktransport::EncodeFrame(Request(9, "CreateJob", params));
}

std::string WithTimes(Rational start, Rational duration, Rational step, std::int32_t field_type = 0) {
  return tesktransport::EncodeFrame(Request(9, "CreateJob", CreateJobParams(start, duration, step, field_type)));
}

constexpr std::int64_t kInt64Max = std::numeric_limits<std::int64_t>::max();

INSTANTIATE_TEST_SUITE_P(
    Cases, ServerBadInputTest,
    ::testing::Values(
        BadInput{"WrongToken", false, [] { return tesktransport::EncodeFrame(Hello("not the token")); }, 3,
                 "authentication failed", true},
        BadInput{"RequestBeforeHello", false,
                 [] { return tesktransport::EncodeFrame(Request(1, "IsPresent", {})); }, 3, "authentication failed",
                 true},
        BadInput{"Garbage", true, [] { return tesktransport::EncodeFrame("garbage{"); }, 1, "malformed frame", false},
        BadInput{"NoMethod", true, [] { return tesktransport::EncodeFrame("{\"id\":4,\"params\":[]}"); }, 1,
                 "malformed frame", false},
        BadInput{"OversizeLength", true, [] { return std::string("\x00\x00\x20\x00", 4); }, 2, "frame too large",
                 true},
        BadInput{"UnknownMethod", true, [] { return tesktransport::EncodeFrame(Request(5, "Frobnicate", {})); }, 4,
                 "unknown method \"Frobnicate\"", false},
        BadInput{"MissingPresmoothing", true, [] { return WithoutMember("presmoothing"); }, 5, "\"presmoothing\"",
                 false},
        BadInput{"DoubleForAnInteger", true, [] { return WithDouble("max_count"); }, 5, "\"max_count\"", false},
        BadInput{"JobNotText", true,
                 [] {
                   VariantArray params;
                   params.push_back(std::make_shared<boost::any>(std::uint64_t{3}));
                   return tesktransport::EncodeFrame(Request(6, "CancelJob", params));
                 },
                 5, "\"job\"", false},
        BadInput{"UnknownJobResults", true,
                 [] {
                   VariantArray params;
                   params.push_back(std::make_shared<boost::any>(Guid::CreateUnique().AsUTF8String()));
                   return tesktransport::EncodeFrame(Request(6, "GetJobResults", params));
                 },
                 6, "unknown job", false},
        // Once answered as a cancelled job.
        BadInput{"MalformedJobGuid", true,
                 [] {
                   VariantArray params;
                   params.push_back(std::make_shared<boost::any>(std::string("0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1FZ")));
                   return tesktransport::EncodeFrame(Request(6, "GetJobStatus", params));
                 },
                 5, "bad parameters: \"job\"", false},
        BadInput{"JobGuidWithATail", true,
                 [] {
                   VariantArray params;
                   params.push_back(std::make_shared<boost::any>(Guid::CreateUnique().AsUTF8String() + "x"));
                   return tesktransport::EncodeFrame(Request(6, "GetJobStatus", params));
                 },
                 5, "bad parameters: \"job\"", false},
        // Times that once wrapped inside the server, or served negative frames.
        BadInput{"NegativeStartTime", true, [] { return WithTimes(Rational(-3, 25), 0, Rational(1, 25)); }, 5,
                 "\"StartTime\"", false},
        BadInput{"NegativeDuration", true, [] { return WithTimes(0, Rational(-1, 25), Rational(1, 25)); }, 5,
                 "\"Duration\"", false},
        BadInput{"StartPastEveryFrame", true, [] { return WithTimes(Rational(kInt64Max, 1), 0, Rational(1, 25)); },
                 5, "\"StartTime\"", false},
        BadInput{"DurationPastEveryFrame", true,
                 [] { return WithTimes(0, Rational(kInt64Max, 1), Rational(1, 25)); }, 5, "\"Duration\"", false},
        BadInput{"FieldStepBeyondARational", true, [] { return WithTimes(0, 0, Rational(1, kInt64Max), 1); }, 5,
                 "\"StepTime\"", false},
        // The greeting is a few dozen bytes: a long first frame is not buffered.
        BadInput{"LongFirstFrame", false, [] { return tesktransport::EncodeFrame(std::string(5000, ' ')); }, 2,
                 "frame too large", true}),
    [](const ::testing::TestParamInfo<BadInput>& param_info) { return std::string(param_info.param.name); });

TEST_F(ServerTest, SilentConnectionIsClosedOnceItsTimeToGreetIsUp) {
  const auto [port, token] = Endpoint();
  RawConnection silent(port);
  const auto error = AsError(silent.ReadFrame(8s));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->code, 3);
  EXPECT_TRUE(silent.ClosedByPeer());
}

// Connections that never greet have places of their own, the longest
// waiting giving way to a newcomer: a flood of them held open keeps no
// client with the token out and takes no place of a connected one.
TEST_F(ServerTest, AFloodOfSilentConnectionsKeepsNoClientOut) {
  constexpr std::size_t kFlood = 4200;
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur < kFlood + 256 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 20000);
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  if (limit.rlim_cur < kFlood + 256) GTEST_SKIP() << "the flood needs " << kFlood + 256 << " descriptors";
  const auto [port, token] = Endpoint();
  RawConnection connected(port);
  connected.SendFrame(Hello(token));
  ASSERT_TRUE(connected.ReadFrame());

  std::vector<std::unique_ptr<RawConnection>> flood;
  for (std::size_t i = 0; i < kFlood; ++i) {
    flood.push_back(std::make_unique<RawConnection>(port));
    ASSERT_TRUE(flood.back()->connected()) << "connection " << i;
  }
  RawConnection client(port);
  client.SendFrame(Hello(token));
  // Milliseconds as a rule: a second is a generous limit.
  const auto welcome = client.ReadFrame(1s);
  ASSERT_TRUE(welcome) << "a client with the token was kept out by the flood";
  EXPECT_NE(welcome->find("welcome"), std::string::npos) << *welcome;
  EXPECT_TRUE(AnswersIsPresent(client, 1));
  EXPECT_TRUE(AnswersIsPresent(connected, 1));
  EXPECT_TRUE(flood.front()->ClosedByPeer(1s)) << "the connection that waited longest made way";
}

// A client that asks for results again and again and reads none is closed
// once its replies pile up; it costs the others nothing meanwhile.
TEST_F(ServerTest, AClientThatStopsReadingIsClosed) {
  const auto big = dir_ / "big.trk";
  ASSERT_TRUE(vistrel::support::WriteGridTrk(big, 300, 400, 3));  // about 2.6 MB of results text
  const auto [port, token] = Endpoint();
  RawConnection greedy(port);
  greedy.SendFrame(Hello(token));
  ASSERT_TRUE(greedy.ReadFrame());
  VariantArray params = CreateJobParams();
  auto input = boost::any_cast<VariantObject>(*params[0]);
  AddToObject(input, "ProjectPath", boost::any(big.string()));
  params[0] = std::make_shared<boost::any>(input);
  greedy.SendFrame(Request(1, "CreateJob", params));
  const auto created = greedy.ReadFrame();
  ASSERT_TRUE(created);
  const std::string job = boost::any_cast<std::string>(*GetVariantInObject(JSONParse(*created), "value"));
  VariantArray job_params;
  job_params.push_back(std::make_shared<boost::any>(job));
  for (std::uint64_t id = 2;; ++id) {
    ASSERT_LT(id, 20000u) << "the job never completed";
    greedy.SendFrame(Request(id, "GetJobStatus", job_params));
    const auto status = greedy.ReadFrame();
    ASSERT_TRUE(status);
    const Variant value = GetVariantInObject(JSONParse(*status), "value");
    if (boost::any_cast<std::uint64_t>(*GetVariantInObject(value, "jobState")) == 4) break;
    std::this_thread::sleep_for(2ms);
  }
  std::string requests;
  for (std::uint64_t id = 0; id < 100; ++id) requests += tesktransport::EncodeFrame(Request(100000 + id, "GetJobResults", job_params));
  greedy.SendBytes(requests);

  RawConnection other(port);
  other.SendFrame(Hello(token));
  ASSERT_TRUE(other.ReadFrame());
  EXPECT_TRUE(AnswersIsPresent(other, 1));
  // What the server had written before it closed, then the end.
  EXPECT_TRUE(greedy.ClosedByPeer(5s));
  EXPECT_TRUE(AnswersIsPresent(other, 2));
}

TEST(ServerLaunch, ServerThatDiesAtOnceGivesNoConnection) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(30));
  pivora::testing::Reset();
  pivora::testing::SetExtraServerArguments({"--no-such-option", "1"});
  boost::intrusive_ptr<Manager> manager(new Manager());
  EXPECT_FALSE(manager->Connect());
  EXPECT_EQ(manager->GetConnectionCount(), 0);
  EXPECT_EQ(pivora::testing::SpawnCount(), 1);
  pivora::testing::Reset();
}

TEST(ServerLaunch, ProgramThatCannotStartGivesNoConnection) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(30));
  pivora::testing::Reset();
  std::random_device random;
  const auto dir = std::filesystem::temp_directory_path() / ("vistrel-noexec-" + std::to_string(random()));
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "Zentari Analysis Server.exe") << "not a program";
  {
    const teskcore::filesupport::commondirs::ScopedExecutableDirOverride here(
        teskcore::filesupport::Dir(teskcore::utility::UTF8to16(dir.string())));
    boost::intrusive_ptr<Manager> manager(new Manager());
    EXPECT_FALSE(manager->Connect());
    EXPECT_EQ(manager->GetConnectionCount(), 0);
    EXPECT_EQ(pivora::testing::SpawnCount(), 0);
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
