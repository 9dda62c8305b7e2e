#pragma once
// Option values and command lines of the support programs and tools.

#include <charconv>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>

namespace vistrel::support {

// The whole text as a number of T; false for anything else, and for a
// floating-point value that is not finite.
template <class T>
bool parse_number(std::string_view text, T& out) {
  T value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return false;
  if constexpr (std::is_floating_point_v<T>) {
    if (!std::isfinite(value)) return false;
  }
  out = value;
  return true;
}

// Walks a tool's arguments: "--name value" options, flags and plain words.
// --help and -h print the usage to standard output; an error prints
// "program: what" and the usage to standard error.
//
//   CommandLine line(argc, argv, "solve_shot", kUsage);
//   while (line.next()) {
//     if (line.is_help()) return line.help();
//     if (line.is("--width")) { if (!line.number(width)) return line.failed(); }
//     else if (!line.is_option()) trk = line.arg();
//     else return line.unknown();
//   }
class CommandLine {
 public:
  CommandLine(int argc, char** argv, std::string program, std::string usage)
      : argc_(argc), argv_(argv), program_(std::move(program)), usage_(std::move(usage)) {}

  // Moves to the next argument; false after the last.
  bool next() {
    if (index_ + 1 >= argc_) return false;
    arg_ = argv_[++index_];
    return true;
  }
  std::string_view arg() const { return arg_; }
  bool is(std::string_view name) const { return arg_ == name; }
  bool is_help() const { return arg_ == "--help" || arg_ == "-h"; }
  bool is_option() const { return arg_.size() > 1 && arg_[0] == '-'; }
  // True when a word follows that is not an option (an optional value).
  bool value_follows() const {
    return index_ + 1 < argc_ && !(argv_[index_ + 1][0] == '-' && argv_[index_ + 1][1] != '\0');
  }

  // The word after the current option; false, with the error set, when there is none.
  bool text(std::string& out) {
    if (index_ + 1 >= argc_) {
      error_ = std::string(arg_) + " needs a value";
      return false;
    }
    out = argv_[++index_];
    return true;
  }
  // That word read whole as a number of T.
  template <class T>
  bool number(T& out) {
    const std::string_view option = arg_;
    std::string word;
    if (!text(word)) return false;
    if (!parse_number(word, out)) {
      error_ = "bad value for " + std::string(option) + ": \"" + word + "\"";
      return false;
    }
    return true;
  }

  int help() const {
    std::fputs(usage_.c_str(), stdout);
    return 0;
  }
  int fail(const std::string& why) const {
    std::fprintf(stderr, "%s: %s\n%s", program_.c_str(), why.c_str(), usage_.c_str());
    return 2;
  }
  // The error of the last text or number.
  int failed() const { return fail(error_); }
  int unknown() const {
    return fail((is_option() ? "unknown option " : "unexpected argument ") + std::string(arg_));
  }

 private:
  int argc_;
  char** argv_;
  int index_ = 0;
  std::string_view arg_;
  std::string program_;
  std::string usage_;
  std::string error_;
};

}  // namespace vistrel::support
