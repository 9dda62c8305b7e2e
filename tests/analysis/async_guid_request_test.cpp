/*
 * Runs AsyncGuidRequest::Ask with lambdas that play the host: they receive a completion function
 * and an opaque user_data, and return an LF_Err. The host answers inside the call, later from
 * another thread, with an error, not at all because it refuses, or after the caller has dropped
 * the request. Together the cases pin down ownership: user_data stands for a reference of the
 * host's own, which keeps the record alive until the completion runs or the ask is refused.
 */
#include "qel/analysis/src/AsyncGuidRequest.h"

#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <future>
#include <thread>

#include <boost/weak_ptr.hpp>

namespace qel::analysis {
namespace {

using namespace std::chrono_literals;

constexpr std::array<std::uint8_t, 16> kIdentity = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Treats user_data as a pointer to the host's shared_ptr, so call it only while the host still
// holds that reference. The weak_ptr lets a test see the record die without keeping it alive.
boost::weak_ptr<AsyncGuidRequest> Watch(void* user_data) {
  return *static_cast<boost::shared_ptr<AsyncGuidRequest>*>(user_data);
}

TEST(AsyncGuidRequest, AnswerBeforeAskReturnsIsFoundAtOnce) {
  const auto request = AsyncGuidRequest::Ask([](LF_IdentityCompletion completion, void* user_data) {
    completion(0, 0, kIdentity.data(), user_data);
    return LF_Err(0);
  });
  EXPECT_TRUE(request->IsCompleted());
  EXPECT_FALSE(request->IsFailed());
  EXPECT_EQ(request->GetIdentity(), teskcore::utility::Guid::GuidFromBytes(kIdentity));
  // A count of one means the completion released the host's reference; two would mean a copy is
  // still held.
  EXPECT_EQ(request.use_count(), 1);
}

TEST(AsyncGuidRequest, AnswerFromAnotherThreadLater) {
  std::promise<std::pair<LF_IdentityCompletion, void*>> asked;
  const auto request = AsyncGuidRequest::Ask([&](LF_IdentityCompletion completion, void* user_data) {
    // Hands the pair out and reports success without answering, so the request is still pending
    // when Ask returns.
    asked.set_value({completion, user_data});
    return LF_Err(0);
  });
  EXPECT_FALSE(request->IsCompleted());
  const auto [completion, user_data] = asked.get_future().get();
  // C++17 lambdas cannot capture structured bindings by name, hence the init captures.
  std::thread host([completion = completion, user_data = user_data] {
    std::this_thread::sleep_for(10ms);
    completion(0, 0, kIdentity.data(), user_data);
  });
  const auto deadline = std::chrono::steady_clock::now() + 10s;  // a lost answer fails, it does not hang
  while (!request->IsCompleted() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  // Join before the ASSERT below: a fatal failure returns from the test, and destroying a joinable
  // std::thread ends the process.
  host.join();
  ASSERT_TRUE(request->IsCompleted());
  EXPECT_EQ(request->GetIdentity(), teskcore::utility::Guid::GuidFromBytes(kIdentity));
}

TEST(AsyncGuidRequest, AnErrorAnswerFailsWithoutIdentity) {
  const auto request = AsyncGuidRequest::Ask([](LF_IdentityCompletion completion, void* user_data) {
    // The second argument is the error code. It wins over the identity bytes passed with it, so
    // GetIdentity stays nil.
    completion(0, 7, kIdentity.data(), user_data);
    return LF_Err(0);
  });
  EXPECT_TRUE(request->IsCompleted());
  EXPECT_TRUE(request->IsFailed());
  EXPECT_TRUE(request->GetIdentity().IsNil());
}

TEST(AsyncGuidRequest, ARefusalThrowsAndFreesTheHostsReferenceOnce) {
  boost::weak_ptr<AsyncGuidRequest> watched;
  try {
    AsyncGuidRequest::Ask([&](LF_IdentityCompletion, void* user_data) {
      watched = Watch(user_data);
      // The completion never runs on this path, so Ask itself has to release the host's reference
      // before it throws the code as an int.
      return LF_Err(12);
    });
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 12);
  }
  // Nothing else holds the record, so it is gone (and LeakSanitizer finds no copy left).
  EXPECT_TRUE(watched.expired());
}

TEST(AsyncGuidRequest, ADroppedPendingRequestDiesWhenAnswered) {
  LF_IdentityCompletion completion = nullptr;
  void* user_data = nullptr;
  auto request = AsyncGuidRequest::Ask([&](LF_IdentityCompletion c, void* u) {
    completion = c;
    user_data = u;
    return LF_Err(0);
  });
  const boost::weak_ptr<AsyncGuidRequest> watched = request;
  request.reset();
  EXPECT_FALSE(watched.expired());  // the host's copy keeps it
  auto answered = std::async(std::launch::async, [&] { completion(0, 0, kIdentity.data(), user_data); });
  ASSERT_EQ(answered.wait_for(10s), std::future_status::ready);
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace qel::analysis
