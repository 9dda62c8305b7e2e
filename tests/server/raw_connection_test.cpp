// The raw test client keeps waiting and sending through signals: a fuzzer's
// timeout timer interrupts its poll every few seconds, and a wait that took
// that for "no reply" would have the request fuzz target report a server
// that answers.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tests/server/raw_connection.h"

namespace vistrel::server_testing {
namespace {

using namespace std::chrono_literals;

// A loopback listener on a free port that accepts one peer.
class Listener {
 public:
  Listener() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    EXPECT_EQ(bind(fd_, reinterpret_cast<sockaddr*>(&address), length), 0);
    EXPECT_EQ(listen(fd_, 1), 0);
    EXPECT_EQ(getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length), 0);
    port_ = ntohs(address.sin_port);
  }
  ~Listener() { close(fd_); }
  std::uint16_t port() const { return port_; }
  int Accept() const { return accept(fd_, nullptr, nullptr); }

 private:
  int fd_;
  std::uint16_t port_ = 0;
};

// A handler installed without SA_RESTART, so the signal ends blocking calls
// with EINTR as libFuzzer's timer does.
class InterruptingSignal {
 public:
  InterruptingSignal() {
    struct sigaction action {};
    action.sa_handler = [](int) {};
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    sigaction(SIGUSR1, &action, &previous_);
  }
  ~InterruptingSignal() { sigaction(SIGUSR1, &previous_, nullptr); }

 private:
  struct sigaction previous_ {};
};

// Signals the thread every few milliseconds for a while, so at least one
// lands while it is blocked however the scheduler runs the two.
void Pelt(pthread_t thread, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end) {
    pthread_kill(thread, SIGUSR1);
    std::this_thread::sleep_for(5ms);
  }
}

TEST(RawConnection, WaitsForAFrameThroughSignals) {
  const InterruptingSignal signal;
  const Listener listener;
  RawConnection client(listener.port());
  ASSERT_TRUE(client.connected());
  const pthread_t reader = pthread_self();
  std::thread peer([&] {
    const int fd = listener.Accept();
    Pelt(reader, 300ms);
    const std::string frame = tesktransport::EncodeFrame("late");
    EXPECT_EQ(send(fd, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    std::this_thread::sleep_for(100ms);
    close(fd);
  });
  const auto frame = client.ReadFrame(10s);
  peer.join();
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(*frame, "late");
}

TEST(RawConnection, SendsEverythingThroughSignals) {
  const InterruptingSignal signal;
  const Listener listener;
  auto client = std::make_unique<RawConnection>(listener.port());
  ASSERT_TRUE(client->connected());
  // Far more than the socket buffers hold, so the send blocks while the
  // peer does not read.
  const std::string bytes(32u << 20, 'x');
  const pthread_t sender = pthread_self();
  std::atomic<std::size_t> received{0};
  std::thread peer([&] {
    const int fd = listener.Accept();
    Pelt(sender, 300ms);
    char buffer[65536];
    for (;;) {
      const ssize_t n = recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) break;
      received += static_cast<std::size_t>(n);
      if (received == bytes.size()) break;
    }
    close(fd);
  });
  client->SendBytes(bytes);
  client.reset();  // what it did not send never comes
  peer.join();
  EXPECT_EQ(received.load(), bytes.size());
}

}  // namespace
}  // namespace vistrel::server_testing
