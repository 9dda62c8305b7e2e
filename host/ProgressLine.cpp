/*
 * Builds one line of text per call and either draws it over the line before or prints it as a new
 * line when it differs and enough time has passed. The last text, its time and whether a drawn
 * line is still open carry over between calls; ending the line resets all three, and the
 * destructor does so too.
 */
#include "host/ProgressLine.h"

#include <cstdio>
#include <ostream>

namespace lumora::driver {
namespace {

constexpr int kBarWidth = 20;
constexpr auto kLogInterval = std::chrono::seconds(1);

}  // namespace

ProgressLine::ProgressLine(std::ostream* out, bool terminal) : out_(out), terminal_(terminal) {}

ProgressLine::~ProgressLine() { End(); }

void ProgressLine::Show(const std::string& what, const std::string& text, int percent, double seconds) {
  if (out_ == nullptr) return;
  std::string line = what + " [";
  if (percent >= 0 && percent <= 100) {
    // Integer division rounds down: 40 gives 8 marks, 99 gives 19, and only 100 fills the bar.
    const int filled = percent * kBarWidth / 100;
    line += std::string(filled, '#') + std::string(kBarWidth - filled, ' ') + "] ";
  } else {
    char elapsed[32];
    std::snprintf(elapsed, sizeof elapsed, "%.1f s", seconds);
    line += std::string(elapsed) + "] ";
  }
  line += text;
  const auto now = std::chrono::steady_clock::now();
  if (terminal_) {
    *out_ << "\r" << line << "\033[K" << std::flush;
    drawn_ = true;
  } else if (line != last_ && now - last_time_ >= kLogInterval) {
    *out_ << line << "\n" << std::flush;
    last_time_ = now;
  } else {
    // Leaves last_ alone, so a text held back by the interval can still be printed by a later
    // call.
    return;
  }
  last_ = line;
}

void ProgressLine::End() {
  if (out_ != nullptr && drawn_) *out_ << "\n" << std::flush;
  drawn_ = false;
  last_.clear();
  last_time_ = {};
}

}  // namespace lumora::driver
