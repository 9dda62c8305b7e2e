// Makes the nth call matching a pattern fail with a given code, or answer
// success without handing anything out. The failing call returns before it
// changes anything.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "lumora/LF_Types.h"

namespace lumora::host {

// What a call is told to do: fail with `code`, or (code 0) succeed with
// nothing when `none` is set.
struct Injection {
  LF_Err code = 0;
  bool none = false;
};

class FailureInjector {
 public:
  // The pattern every call matches: Fail(kAnyCall, k, code) fails the k-th
  // call of whatever kind.
  static constexpr const char* kAnyCall = "*";

  // `call` is a call-log pattern: "acquire" (any acquisition),
  // "acquire LF World Suite 2", "QXGP Layer Suite 13 fn10", "callback copy",
  // "checkout", "new_handle", or kAnyCall. `nth` counts from 1.
  void Fail(std::string call, int nth, LF_Err code);
  // The same, counting only calls that match none of `except`.
  void Fail(std::string call, int nth, LF_Err code, std::vector<std::string> except);
  // The nth matching call returns 0 and hands out nothing: no layer from the
  // composition suite's creating functions, no world from the smart render's
  // check-outs. Other calls it matches go on as usual.
  void AnswerNone(std::string call, int nth);
  // Counts the call against every rule; a failure wins over an empty answer.
  Injection Check(const std::string& call);
  void Clear();

 private:
  struct Rule {
    std::string call;
    int nth;
    LF_Err code;
    bool none;
    int seen;
    std::vector<std::string> except;
  };
  std::mutex mutex_;
  std::vector<Rule> rules_;
};

}  // namespace lumora::host
