// Every call that reaches the host, in order, as one line of text
// ("acquire PF World Suite 2", "QXGP Layer Suite 13 fn10", "callback copy").
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::host {

class CallLog {
 public:
  void Record(std::string line);
  std::vector<std::string> Entries() const;
  // Entries equal to `call` or starting with `call` and a space.
  size_t Count(std::string_view call) const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> entries_;
};

// True when `call` is `pattern` or `pattern` followed by more words.
bool CallMatches(std::string_view pattern, std::string_view call);

}  // namespace lumora::host
