// A progress line on standard error: on a terminal one line redrawn in
// place, elsewhere a new line when the text changes, at most one a second.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>

namespace lumora::driver {

class ProgressLine {
 public:
  // Null `out`: shows nothing.
  ProgressLine(std::ostream* out, bool terminal);
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

  // "analysis [########            ] 40% (frame 17 of 40)": a bar when
  // `percent` is 0..100, the elapsed seconds when it is not.
  void Show(const std::string& what, const std::string& text, int percent, double seconds);
  // Ends a line drawn in place.
  void End();

 private:
  std::ostream* out_;
  bool terminal_;
  bool drawn_ = false;
  std::string last_;
  std::chrono::steady_clock::time_point last_time_{};
};

}  // namespace lumora::driver
