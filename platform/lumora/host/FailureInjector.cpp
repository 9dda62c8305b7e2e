/*
 * Keeps a list of rules under one mutex and runs a call's name past all of them. Check counts the
 * call only for rules that match and do not except it, and a rule acts once, when its own count
 * reaches nth.
 */
#include "lumora/host/FailureInjector.h"

#include "lumora/host/CallLog.h"

namespace lumora::host {

void FailureInjector::Fail(std::string call, int nth, LF_Err code) { Fail(std::move(call), nth, code, {}); }

void FailureInjector::Fail(std::string call, int nth, LF_Err code, std::vector<std::string> except) {
  const std::lock_guard lock(mutex_);
  rules_.push_back({std::move(call), nth, code, false, 0, std::move(except)});
}

void FailureInjector::AnswerNone(std::string call, int nth) {
  const std::lock_guard lock(mutex_);
  rules_.push_back({std::move(call), nth, 0, true, 0, {}});
}

Injection FailureInjector::Check(const std::string& call) {
  const std::lock_guard lock(mutex_);
  Injection result;
  for (auto& rule : rules_) {
    if (rule.call != kAnyCall && !CallMatches(rule.call, call)) continue;
    bool excepted = false;
    for (const std::string& pattern : rule.except) excepted = excepted || CallMatches(pattern, call);
    if (excepted) continue;
    if (++rule.seen != rule.nth) continue;
    if (rule.none) {
      result.none = true;
    } else if (result.code == 0) {
      // The earliest rule to fire with a code wins, yet the loop goes on so that later rules still
      // count this call.
      result.code = rule.code;
    }
  }
  if (result.code != 0) result.none = false;
  return result;
}

void FailureInjector::Clear() {
  const std::lock_guard lock(mutex_);
  rules_.clear();
}

}  // namespace lumora::host
