// Makes the nth call matching a pattern fail with a given code. The failing
// call returns before it changes anything.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "lumora/PF_Types.h"

namespace lumora::host {

class FailureInjector {
 public:
  // `call` is a call-log pattern: "acquire" (any acquisition),
  // "acquire PF World Suite 2", "QXGP Layer Suite 13 fn10", "callback copy",
  // "checkout", "new_handle". `nth` counts from 1.
  void Fail(std::string call, int nth, PF_Err code);
  // Counts the call; returns the injected code when it is the nth, else 0.
  PF_Err Check(const std::string& call);
  void Clear();

 private:
  struct Rule {
    std::string call;
    int nth;
    PF_Err code;
    int seen;
  };
  std::mutex mutex_;
  std::vector<Rule> rules_;
};

}  // namespace lumora::host
