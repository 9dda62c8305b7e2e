// Descriptors handed over for closing reach their peers as an end of stream,
// whether the closing thread takes them or the closer's destruction does.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <utility>
#include <vector>

#include "tesktransport/DescriptorCloser.h"
#include "tests/teskcore/watchdog.h"

namespace {

using namespace std::chrono_literals;
using tesktransport::detail::DescriptorCloser;

// A connected pair: the first end goes to the closer, the second stays here.
std::pair<int, int> SocketPair() {
  int ends[2] = {-1, -1};
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0);
  return {ends[0], ends[1]};
}

// True once the peer's end is closed: a read gives end of stream.
bool SeesEndOfStream(int descriptor) {
  pollfd watched{descriptor, POLLIN, 0};
  if (poll(&watched, 1, 10000) != 1) return false;
  char byte = 0;
  return read(descriptor, &byte, 1) == 0;
}

TEST(DescriptorCloser, EveryDescriptorHandedOverIsClosed) {
  const teskcore::testing::Watchdog watchdog(60s);
  DescriptorCloser closer;
  std::vector<int> kept;
  for (int i = 0; i < 50; ++i) {
    const auto [given, kept_end] = SocketPair();
    closer.Close(given);
    kept.push_back(kept_end);
  }
  for (const int descriptor : kept) {
    EXPECT_TRUE(SeesEndOfStream(descriptor));
    close(descriptor);
  }
}

TEST(DescriptorCloser, DestructionClosesWhatIsStillPending) {
  const teskcore::testing::Watchdog watchdog(60s);
  std::vector<int> kept;
  {
    DescriptorCloser closer;
    for (int i = 0; i < 200; ++i) {
      const auto [given, kept_end] = SocketPair();
      closer.Close(given);
      kept.push_back(kept_end);
    }
  }
  // Closed by now, not later: nothing waits.
  for (const int descriptor : kept) {
    pollfd watched{descriptor, POLLIN, 0};
    EXPECT_EQ(poll(&watched, 1, 0), 1);
    char byte = 0;
    EXPECT_EQ(read(descriptor, &byte, 1), 0);
    close(descriptor);
  }
}

}  // namespace
