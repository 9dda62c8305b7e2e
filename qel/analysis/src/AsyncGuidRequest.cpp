/*
 * Puts a footage identity question to the host and stores its one answer, which may arrive on
 * another thread or before the asking call returns. Create wraps the host's suite call as a
 * question; Ask sends it along with a heap-held shared pointer that travels through the host as
 * user data. OnComplete takes that pointer back and fills in the result under the mutex, and the
 * getters read under the same mutex. Callers wait for IsCompleted first: until then a false
 * IsFailed and a default identity mean nothing.
 */
#include "qel/analysis/src/AsyncGuidRequest.h"

#include <memory>
#include <span>

#include <boost/thread/lock_guard.hpp>

#include "qel/analysis/src/HostTime.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis {

namespace {

// Selects the identity question among the host's requests.
constexpr std::int32_t kSourceIdentitySelector = -4;

}  // namespace

boost::shared_ptr<AsyncGuidRequest> AsyncGuidRequest::Create(const LF_InData* in_data, LF_OutData* out_data,
                                                             const boost::rational<std::int64_t>& start,
                                                             const boost::rational<std::int64_t>& duration) {
  const LF_Time host_start = ToHostTime(start);
  const LF_Time host_duration = ToHostTime(duration);
  // Capturing by reference is sound because Ask runs the question before it returns and does not
  // keep it.
  return Ask([&](LF_IdentityCompletion completion, void* user_data) {
    const qel::effect::SuiteScoper<LF_QXPrivateEffectSuite5> suite(in_data, LF_QXPRIVATEEFFECTSUITE5_NAME,
                                                                   LF_QXPRIVATEEFFECTSUITE5_VERSION, out_data);
    std::int64_t request = 0;
    return suite->request_source_identity(in_data->effect_ref, kSourceIdentitySelector, &host_start, &host_duration,
                                          completion, user_data, &request);
  });
}

boost::shared_ptr<AsyncGuidRequest> AsyncGuidRequest::Ask(const Question& question) {
  boost::shared_ptr<AsyncGuidRequest> request(new AsyncGuidRequest());
  auto user_data = std::make_unique<boost::shared_ptr<AsyncGuidRequest>>(request);
  // An answer that arrives inside this call has already freed the copy, so user_data must not be
  // dereferenced afterwards, only released. If the question throws, the unique_ptr still owns the
  // copy and frees it.
  const LF_Err result = question(&AsyncGuidRequest::OnComplete, user_data.get());
  if (result != 0) throw static_cast<int>(result);  // refused: no callback will come, so the copy dies here
  user_data.release();                                // the completion frees it
  return request;
}

void AsyncGuidRequest::OnComplete(std::uint64_t /*unused*/, std::int32_t error, const std::uint8_t* identity,
                                  void* user_data) {
  std::unique_ptr<boost::shared_ptr<AsyncGuidRequest>> held(
      static_cast<boost::shared_ptr<AsyncGuidRequest>*>(user_data));
  if (!held) return;
  // Declared before the lock, so it is destroyed after it: the mutex is unlocked before what may
  // be the last reference frees the request.
  const boost::shared_ptr<AsyncGuidRequest> request = std::move(*held);
  held.reset();
  if (!request) return;
  const boost::lock_guard<boost::mutex> lock(request->mutex_);
  request->completed_ = true;
  // A zero error with no identity bytes counts as a failure too.
  if (error == 0 && identity != nullptr) {
    request->failed_ = false;
    request->identity_ = teskcore::utility::Guid::GuidFromBytes(std::span<const std::uint8_t, 16>(identity, 16));
  } else {
    request->failed_ = true;
  }
}

bool AsyncGuidRequest::IsCompleted() const {
  const boost::lock_guard<boost::mutex> lock(mutex_);
  return completed_;
}

bool AsyncGuidRequest::IsFailed() const {
  const boost::lock_guard<boost::mutex> lock(mutex_);
  return failed_;
}

teskcore::utility::Guid AsyncGuidRequest::GetIdentity() const {
  const boost::lock_guard<boost::mutex> lock(mutex_);
  return identity_;
}

}  // namespace qel::analysis
