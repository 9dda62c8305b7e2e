// A source-identity request is answered exactly once, or never when the
// host refuses it; the host keeps no user data afterwards.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <thread>

#include "HostFixture.h"
#include "lumora/suites/EffectSuites.h"

namespace lumora::testing {
namespace {

// Sends one source-identity request for each host mode and follows its answer from the request's
// return code to the completion. OnComplete may run on a host thread and writes into an Answer
// that lives on the test's stack, so the test joins those threads before it returns. After the
// expected completion has come, the host is told to deliver once more, which would raise the count
// if it had kept a request.
struct Answer {
  std::atomic<int> calls{0};
  std::atomic<int32_t> error{-1};
  uint8_t identity[16] = {};
};

void OnComplete(uint64_t, int32_t error, const uint8_t identity[16], void* user_data) {
  auto* answer = static_cast<Answer*>(user_data);
  std::memcpy(answer->identity, identity, 16);
  answer->error = error;
  // Raised last: a thread that sees the new count also sees the identity and error stored before
  // it.
  ++answer->calls;
}

struct IdentityCase {
  const char* label;
  host::IdentityMode mode;
  LF_Err result;       // of fn5
  int32_t error;       // passed to the completion
  int calls;           // completions in the end
};

class IdentityTest : public HostTest, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityTest, ExactlyOneAnswerOrNone) {
  const IdentityCase& c = GetParam();
  host_.GetSettings().identity_mode = c.mode;
  // Set in every mode, though only two rows use it: Error passes 7 to the completion, Refused
  // returns 7 from the request itself.
  host_.GetSettings().identity_error = 7;
  host_.GetSettings().identity = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  const auto* suite = Acquire<LF_QXPrivateEffectSuite5>(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);
  Answer answer;
  const LF_Time start{0, 25}, duration{250, 25};
  int64_t request = 0;
  EXPECT_EQ(suite->request_source_identity(nullptr, -4, &start, &duration, &OnComplete, &answer, &request), c.result);
  // The suite goes back while an answer may still be due, so completions have to arrive without it
  // being held.
  Release(LF_QXPRIVATEEFFECTSUITE5_NAME, 5);

  if (c.mode == host::IdentityMode::kDeferred) {
    EXPECT_EQ(answer.calls, 0);
    host_.DeliverIdentities();
  }
  // Watchdog: a threaded answer that never comes fails instead of hanging.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // With 0 expected calls, as in the Refused row, the loop ends at once.
  while (answer.calls < c.calls && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  host_.JoinIdentityThreads();
  host_.DeliverIdentities();
  EXPECT_EQ(answer.calls, c.calls);
  EXPECT_EQ(host_.PendingIdentities(), 0u);
  if (c.calls == 1) {
    EXPECT_EQ(answer.error, c.error);
    // A failed answer is expected to carry a zeroed identity, not the one in the settings.
    EXPECT_EQ(answer.identity[0], c.error ? 0 : 1);
    EXPECT_EQ(answer.identity[15], c.error ? 0 : 16);
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, IdentityTest,
                         ::testing::Values(IdentityCase{"Immediate", host::IdentityMode::kImmediate, 0, 0, 1},
                                           IdentityCase{"Deferred", host::IdentityMode::kDeferred, 0, 0, 1},
                                           IdentityCase{"Threaded", host::IdentityMode::kThreaded, 0, 0, 1},
                                           IdentityCase{"Error", host::IdentityMode::kError, 0, 7, 1},
                                           IdentityCase{"Refused", host::IdentityMode::kRefused, 7, 0, 0}),
                         [](const auto& param_info) { return std::string(param_info.param.label); });

}  // namespace
}  // namespace lumora::testing
