#pragma once
// The footage identity the host answers asynchronously: on its own thread,
// later, or before the request call returns. The record lives until both the
// poll's references and the host's answer are gone.

#include <cstdint>
#include <functional>

#include <boost/rational.hpp>
#include <boost/shared_ptr.hpp>
#include <boost/thread/mutex.hpp>

#include "lumora/LF_Records.h"
#include "lumora/LF_Types.h"
#include "lumora/suites/EffectSuites.h"
#include "teskcore/utility/Guid.h"

namespace qel::analysis {

class AsyncGuidRequest {
 public:
  // Puts a question to the host: hands it the completion function and the
  // user data and answers the host's result. With 0 the host calls the
  // completion exactly once; with anything else it never does.
  using Question = std::function<LF_Err(LF_IdentityCompletion completion, void* user_data)>;

  AsyncGuidRequest(const AsyncGuidRequest&) = delete;
  AsyncGuidRequest& operator=(const AsyncGuidRequest&) = delete;

  // Asks the host ("LF QX Private Effect Suite" 5, function 5) for the
  // identity of the footage the layer shows over [start, start + duration).
  // A refusal is thrown as the host's result; no callback follows it.
  static boost::shared_ptr<AsyncGuidRequest> Create(const LF_InData* in_data, LF_OutData* out_data,
                                                    const boost::rational<std::int64_t>& start,
                                                    const boost::rational<std::int64_t>& duration);

  // A new request whose question has been put; the answer may already be
  // in. A refusal is thrown as the host's result, and the reference given
  // to the host is freed here.
  static boost::shared_ptr<AsyncGuidRequest> Ask(const Question& question);

  // The completion function: the user data is a heap copy of the request's
  // shared pointer, freed here.
  static void OnComplete(std::uint64_t unused, std::int32_t error, const std::uint8_t* identity, void* user_data);

  bool IsCompleted() const;
  bool IsFailed() const;
  teskcore::utility::Guid GetIdentity() const;

 private:
  AsyncGuidRequest() = default;

  mutable boost::mutex mutex_;
  bool completed_ = false;
  bool failed_ = false;
  teskcore::utility::Guid identity_;
};

}  // namespace qel::analysis
