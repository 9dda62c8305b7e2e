// The transport's defences, as the server relies on them: a cap on open
// sessions, a pause instead of a spin when descriptors run out, a peer that
// stops reading closed, and a handler that throws costing only its session.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

#include "tesktransport/IOService.h"
#include "tesktransport/SocketTransport.h"
#include "tests/server/raw_connection.h"
#include "tests/teskcore/watchdog.h"

namespace {

using namespace std::chrono_literals;
using tesktransport::Session;
using tesktransport::SocketTransport;
using vistrel::server_testing::RawConnection;

// Answers "ping" with "pong"; "boom" makes its handler throw.
class EchoServer {
 public:
  explicit EchoServer(std::size_t max_sessions = SIZE_MAX) : transport_(SocketTransport::Create()) {
    transport_->SetMaxSessions(max_sessions);
    transport_->RegisterSessionHandler([](const std::shared_ptr<Session>& session) {
      const std::weak_ptr<Session> weak = session;
      session->SetHandlers(
          [weak](std::string frame) {
            if (frame == "boom") throw std::runtime_error("boom");
            if (const auto live_session = weak.lock()) live_session->Send("pong");
          },
          [] {});
      return tesktransport::kNoTransportError;
    });
    port_ = transport_->ServerStart(0);
  }

  std::uint16_t port() const { return port_; }

 private:
  std::shared_ptr<SocketTransport> transport_;
  std::uint16_t port_ = 0;
};

bool Pongs(RawConnection& connection) {
  connection.SendFrame("ping");
  const auto reply = connection.ReadFrame(5s);
  return reply && *reply == "pong";
}

TEST(TransportLimits, ASessionOverTheCapIsClosedAtOnce) {
  const teskcore::testing::Watchdog watchdog(60s);
  EchoServer server(2);
  std::optional<RawConnection> first(server.port());
  RawConnection second(server.port());
  ASSERT_TRUE(Pongs(*first));
  ASSERT_TRUE(Pongs(second));
  RawConnection third(server.port());
  EXPECT_TRUE(third.ClosedByPeer(5s));
  EXPECT_TRUE(Pongs(*first));
  // Once one goes, room for another (after the server has seen it go).
  first.reset();
  bool served = false;
  for (int attempt = 0; attempt < 100 && !served; ++attempt) {
    RawConnection next(server.port());
    served = Pongs(next);
    if (!served) std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(served);
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Out of descriptors, a connection waits in the backlog: accepting it again
// at once fails again at once, a busy spin. The transport pauses instead, and
// takes the connection once descriptors are back.
TEST(TransportLimits, AcceptPausesWhileDescriptorsRunOut) {
#if defined(__SANITIZE_ADDRESS__)
  // The sanitizers' type checks open a pipe to probe memory; with no
  // descriptor free they report every virtual call as damaged.
  GTEST_SKIP() << "descriptors cannot run out under the sanitizers";
#endif
  const teskcore::testing::Watchdog watchdog(60s);
  EchoServer server;
  RawConnection waiting(server.port(), RawConnection::Unconnected{});
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &original), 0);
  rlimit tight = original;
  tight.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
  // Every descriptor taken: the server cannot accept.
  std::vector<int> fillers;
  for (int fd; (fd = dup(STDERR_FILENO)) >= 0;) fillers.push_back(fd);
  const bool connected = waiting.Connect();
  if (connected) waiting.SendFrame("ping");
  const double cpu_before = ProcessCpuSeconds();
  const auto early = connected ? waiting.ReadFrame(500ms) : std::nullopt;
  const double cpu_spent = ProcessCpuSeconds() - cpu_before;
  for (const int fd : fillers) close(fd);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &original), 0);
  ASSERT_TRUE(connected);
  EXPECT_FALSE(early) << "accepted without a free descriptor";
  EXPECT_LT(cpu_spent, 0.15) << "the accept loop spun";
  const auto reply = waiting.ReadFrame(5s);
  EXPECT_TRUE(reply && *reply == "pong");
}

// A peer that never reads: once more than the limit waits behind the frame
// being written, the session closes instead of growing without end.
TEST(TransportLimits, APeerThatStopsReadingIsClosedAtTheQueueLimit) {
  const teskcore::testing::Watchdog watchdog(60s);
  auto transport = SocketTransport::Create();
  std::promise<void> closed;
  std::shared_ptr<Session> held;
  transport->RegisterSessionHandler([&](const std::shared_ptr<Session>& session) {
    held = session;
    session->SetWriteQueueLimit(std::size_t{1} << 20);
    const auto block = std::make_shared<const std::string>(256 * 1024, 'x');
    session->SetHandlers([] (std::string) {}, [&closed] { closed.set_value(); });
    for (int i = 0; i < 400; ++i) session->Send({block});  // 100 MiB in all
    return tesktransport::kNoTransportError;
  });
  const std::uint16_t port = transport->ServerStart(0);
  RawConnection silent(port);
  ASSERT_TRUE(silent.connected());
  EXPECT_EQ(closed.get_future().wait_for(10s), std::future_status::ready);
  transport.reset();
}

TEST(TransportLimits, AHandlerThatThrowsCostsOnlyItsSession) {
  const teskcore::testing::Watchdog watchdog(60s);
  EchoServer server;
  RawConnection thrower(server.port()), other(server.port());
  ASSERT_TRUE(Pongs(thrower));
  thrower.SendFrame("boom");
  EXPECT_TRUE(thrower.ClosedByPeer(5s));
  EXPECT_TRUE(Pongs(other));
  RawConnection later(server.port());
  EXPECT_TRUE(Pongs(later));
}

TEST(TransportLimits, AThrowingTaskDoesNotEndTheTransportThread) {
  const teskcore::testing::Watchdog watchdog(30s);
  const auto io = tesktransport::detail::IOService::Create();
  std::promise<void> ran;
  ASSERT_TRUE(io->Post([] { throw std::runtime_error("a failed handler"); }));
  ASSERT_TRUE(io->Post([&ran] { ran.set_value(); }));
  EXPECT_EQ(ran.get_future().wait_for(5s), std::future_status::ready);
  io->Finish();
}

}  // namespace
