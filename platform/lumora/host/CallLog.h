// Every call that reaches the host, in order, as one line of text
// ("acquire LF World Suite 2", "QXGP Layer Suite 13 fn10", "callback copy").
// A long session must not grow it without end: it keeps the most recent
// lines and a count per distinct line.
#pragma once

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace lumora::host {

class CallLog {
 public:
  // The most recent lines kept.
  static constexpr std::size_t kWindow = 65536;
  // Distinct lines counted; a new line beyond them is counted in Total only.
  static constexpr std::size_t kDistinctLines = 65536;

  // Never throws: the host records inside callbacks the plug-in calls
  // through C, where no exception may pass. Without memory a line is only
  // counted in Total.
  void Record(std::string line) noexcept;
  // The most recent lines, up to kWindow, oldest first.
  std::vector<std::string> Entries() const;
  // Lines recorded since the last Clear equal to `call` or starting with
  // `call` and a space, however old.
  std::size_t Count(std::string_view call) const;
  // Every line recorded since the last Clear.
  std::size_t Total() const;
  void Clear();

 private:
  mutable std::mutex mutex_;
  std::deque<std::string> recent_;
  std::map<std::string, std::size_t, std::less<>> counts_;
  std::size_t total_ = 0;
};

// True when `call` is `pattern` or `pattern` followed by more words.
bool CallMatches(std::string_view pattern, std::string_view call);

}  // namespace lumora::host
