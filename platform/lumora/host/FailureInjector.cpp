#include "lumora/host/FailureInjector.h"

#include "lumora/host/CallLog.h"

namespace lumora::host {

void FailureInjector::Fail(std::string call, int nth, PF_Err code) {
  const std::lock_guard lock(mutex_);
  rules_.push_back({std::move(call), nth, code, 0});
}

PF_Err FailureInjector::Check(const std::string& call) {
  const std::lock_guard lock(mutex_);
  PF_Err result = 0;
  for (auto& rule : rules_) {
    if (!CallMatches(rule.call, call)) continue;
    if (++rule.seen == rule.nth && result == 0) result = rule.code;
  }
  return result;
}

void FailureInjector::Clear() {
  const std::lock_guard lock(mutex_);
  rules_.clear();
}

}  // namespace lumora::host
