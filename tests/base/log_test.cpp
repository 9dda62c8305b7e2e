/*
 * Checks what log_printf writes and the switch that turns it on and off, in some tests through
 * LogCapture and in others through the real stdout. The stdout tests swap the process's output
 * descriptor for a temporary file, log, and read the file back once the descriptor is restored.
 * The switch is state shared by the whole process: these tests set it before they log and leave it
 * off, while a default LogCapture turns it on for its own lifetime and then puts the earlier state
 * back.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "solvix/math/log.h"
#include "tests/support/log_capture.h"
#include "watchdog.h"

namespace {

using vistrel::support::LogCapture;
using solvix::log_printf;

void set_switch(bool on) { solvix::set_log_enabled(on); }

// Sends the process's stdout into a temporary file for the object's lifetime.
class StdoutToFile {
 public:
  StdoutToFile() : file_(std::tmpfile()) {
    // Text already buffered must leave for the real stdout first, or it would land in the file.
    std::fflush(stdout);
    saved_ = ::dup(STDOUT_FILENO);
    ::dup2(::fileno(file_), STDOUT_FILENO);
  }
  ~StdoutToFile() { restore(); std::fclose(file_); }

  // Ends the redirection before reading, so later output goes to the real stdout and a second call
  // returns the same text.
  std::string contents() {
    restore();
    std::string all;
    // The duplicated descriptor shares its position with file_, so after the writes it stands at
    // the end.
    std::rewind(file_);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) all.append(chunk, n);
    return all;
  }

 private:
  // Does nothing the second time, which lets both contents() and the destructor call it. The flush
  // must come while the descriptor still points at the file.
  void restore() {
    if (saved_ < 0) return;
    std::fflush(stdout);
    ::dup2(saved_, STDOUT_FILENO);
    ::close(saved_);
    saved_ = -1;
  }

  std::FILE* file_;
  int saved_ = -1;
};

TEST(Log, CallsWriteTheirTextUnchanged) {
  const LogCapture capture;
  log_printf("Inclusion detected (error within %.2f%%); Change from (%d, %d) to (%d, %d)\n", 0.5,
             1, 2, 3, 4);
  // The doubled sign is in an argument, not in the format, so it is not reduced to one.
  log_printf("%s", "100%% stays two percent signs\n");
  log_printf("%d RANSAC trials: %d out of %d outliers detected.\n", 12, 3, 40);
  EXPECT_EQ(capture.messages(),
            (std::vector<std::string>{
                "Inclusion detected (error within 0.50%); Change from (1, 2) to (3, 4)\n",
                "100%% stays two percent signs\n", "12 RANSAC trials: 3 out of 40 outliers detected.\n"}));
}

TEST(Log, PiecesOfOneLineArriveInOrderWithoutAddedLineEnds) {
  const LogCapture capture;
  log_printf("\nEuclidean bundle adjustment (%d points, %d views): ", 120, 3);
  for (int view = 0; view < 3; ++view) log_printf("%d, ", view);
  log_printf("\n");
  EXPECT_EQ(capture.text(), "\nEuclidean bundle adjustment (120 points, 3 views): 0, 1, 2, \n");
  EXPECT_EQ(capture.messages().size(), 5u);
}

TEST(Log, NothingIsWrittenForAnEmptyExpansion) {
  const LogCapture capture;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-zero-length"
  log_printf("");
#pragma GCC diagnostic pop
  log_printf("%s", "");
  log_printf("%.0s", "dropped");
  log_printf("%c", '\0');  // the text ends at its first zero
  EXPECT_TRUE(capture.messages().empty());
}

TEST(Log, TextIsCutAfter1023Characters) {
  struct Case {
    std::size_t length;
    std::size_t written;
  };
  // 1023 is the longest text that survives whole; 1024 is the first to lose a character.
  const Case cases[] = {{1022, 1022}, {1023, 1023}, {1024, 1023}, {1025, 1023}, {5000, 1023}};
  for (const auto& c : cases) {
    const LogCapture capture;
    std::string text;
    for (std::size_t i = 0; i < c.length; ++i) text.push_back(static_cast<char>('a' + i % 26));
    log_printf("%s", text.c_str());
    ASSERT_EQ(capture.messages().size(), 1u) << c.length;
    EXPECT_EQ(capture.messages().front(), text.substr(0, c.written)) << c.length;
  }
}

// Each test runs in a process of its own, so this one sees the start state.
TEST(Log, OffUntilSwitchedOnAndOffAgainWritesNothing) {
  EXPECT_FALSE(solvix::log_enabled());
  struct Case {
    std::optional<bool> set;  // empty: as the process started
    bool written;
  };
  const Case cases[] = {{std::nullopt, false}, {true, true}, {false, false}, {true, true}};
  for (const auto& c : cases) {
    if (c.set) set_switch(*c.set);
    // Leave keeps the switch as the case set it; a default capture would turn it on and hide the
    // difference.
    const LogCapture capture(LogCapture::Switch::Leave);
    log_printf("visible? %d\n", 1);
    EXPECT_EQ(capture.messages().size(), c.written ? 1u : 0u)
        << (c.set ? (*c.set ? "on" : "off") : "start");
  }
  // The previous state comes back.
  EXPECT_TRUE(solvix::set_log_enabled(false));
  EXPECT_FALSE(solvix::set_log_enabled(false));
}

TEST(Log, CaptureRestoresTheSwitch) {
  set_switch(false);
  {
    const LogCapture capture;
    EXPECT_TRUE(solvix::log_enabled());
    // A second capture while one is alive throws, and the first must still restore the switch
    // afterwards.
    EXPECT_THROW(LogCapture second, std::logic_error);
  }
  EXPECT_FALSE(solvix::log_enabled());
  set_switch(true);
  { const LogCapture capture; }
  EXPECT_TRUE(solvix::log_enabled());
  set_switch(false);
}

TEST(Log, DefaultWriterGoesToStdout) {
  set_switch(true);
  StdoutToFile redirect;
  std::string long_text(2000, 'x');
  log_printf("%d%% done, ", 50);
  log_printf("%s", long_text.c_str());
  log_printf("\n");
  // Read before the check, so the real stdout is back when a failure is printed.
  const std::string out = redirect.contents();
  set_switch(false);
  EXPECT_EQ(out, "50% done, " + long_text.substr(0, 1023) + "\n");
}

TEST(Log, DefaultWriterIsSilentWhenSwitchedOff) {
  set_switch(false);
  StdoutToFile redirect;
  log_printf("hidden %d\n", 7);
  EXPECT_EQ(redirect.contents(), "");
  set_switch(false);
}

// Each message leaves in one write, so concurrent solves never tear a message.
TEST(Log, ConcurrentMessagesArriveWhole) {
  const vistrel_test::Watchdog watchdog(std::chrono::seconds(60));
  constexpr int kThreads = 8;
  constexpr int kMessages = 1000;
  const std::string payload(300, '#');
  set_switch(true);
  std::string out;
  {
    StdoutToFile redirect;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      // The loop changes t, so it is copied; the rest is captured by reference and outlives the
      // joined threads.
      threads.emplace_back([&, t] {
        for (int m = 0; m < kMessages; ++m) log_printf("thread %d message %d %s\n", t, m, payload.c_str());
      });
    }
    for (auto& thread : threads) thread.join();
    out = redirect.contents();
  }
  set_switch(false);

  std::istringstream lines(out);
  std::map<int, int> next_message;  // per thread: messages keep their order
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    int t = -1, m = -1;
    char rest[400] = {};
    ASSERT_EQ(std::sscanf(line.c_str(), "thread %d message %d %399s", &t, &m, rest), 3) << line;
    ASSERT_EQ(line, "thread " + std::to_string(t) + " message " + std::to_string(m) + " " + payload);
    // A new map entry starts at 0, so a thread's first message must be 0, and a gap, repeat or
    // swap fails.
    ASSERT_EQ(m, next_message[t]++) << "thread " << t;
  }
  // Finds messages missing at a thread's end, which the order check cannot see: 8 * 1000 = 8000
  // lines.
  EXPECT_EQ(count, kThreads * kMessages);
}

}  // namespace
