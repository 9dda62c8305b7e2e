/*
 * Runs a text script against an effect through the driver, one verb to a line, and prints a log
 * with a PASSED or FAILED verdict. Execute picks the handler for a verb; handlers send commands,
 * and Record keeps from the results what later expect lines look at. The error of the latest
 * command stays pending: "expect error" accepts it, and a line with another verb counts it as a
 * failure. Mistakes in the script are thrown and caught line by line. After the lines, the effects
 * are removed, the driver is set down and the host's ledger is checked.
 */
#include "host/ScriptRunner.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "host/BackgroundWait.h"
#include "host/CompositionJson.h"
#include "host/EffectEvents.h"
#include "host/Footage.h"
#include "host/ImageFiles.h"
#include "host/InterfaceLibraries.h"
#include "host/PanelInput.h"
#include "host/PanelPicture.h"
#include "host/ProgressLine.h"
#include "host/SavedEffect.h"
#include "host/TrackerCamera.h"
#include "host/WalkSummary.h"
#include "lumora/LF_Constants.h"
#include "lumora/host/HostText.h"
#include "teskcore/debug/DebugDatabase.h"

namespace lumora::driver {
namespace {

// A stream prints a negative integer in hexadecimal as its bit pattern, so -1 comes out as
// 0xffffffffffffffff.
std::string Hex(int64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

// Takes what earlier reads left on the line and drops the leading spaces. Spaces inside and at the
// end stay, so they count when a message is compared. The result is empty when nothing but spaces
// is left.
std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const auto first = rest.find_first_not_of(' ');
  return first == std::string::npos ? "" : rest.substr(first);
}

// A whole word as a number: decimal, or hexadecimal after 0x for integers.
// Anything else is an error that names the word.
template <class T>
T ParseNumber(const std::string& token) {
  const auto bad = [&] { return std::runtime_error("bad number \"" + token + "\""); };
  // For an empty string strtoll and strtod stop at once on the terminator, which the test of *end
  // below would take for a complete number.
  if (token.empty()) throw bad();
  char* end = nullptr;
  // The conversions report a number out of range through errno but do not reset it on success, so
  // an old value would make a good number look bad.
  errno = 0;
  if constexpr (std::is_integral_v<T>) {
    // Base 0 lets the prefix choose the base: 0x10 is 16, and a leading 0 means octal, so 010 is
    // 8.
    const long long value = std::strtoll(token.c_str(), &end, 0);
    // The limits of T are tested before the cast: 3000000000 fits a long long but is refused as an
    // int32_t, where the cast would change its value.
    if (errno != 0 || *end != '\0' || value < std::numeric_limits<T>::min() || value > std::numeric_limits<T>::max())
      throw bad();
    return static_cast<T>(value);
  } else {
    const double value = std::strtod(token.c_str(), &end);
    // strtod also reads words such as "nan" and "inf", which would slip past range checks further
    // on.
    if (errno != 0 || *end != '\0' || !std::isfinite(value)) throw bad();
    return static_cast<T>(value);
  }
}

// The next word as a number; `what` names it when it is missing.
template <class T>
T Number(std::istringstream& words, const char* what) {
  std::string token;
  if (!(words >> token)) throw std::runtime_error(std::string("missing ") + what);
  return ParseNumber<T>(token);
}

// The same for a word that may be left out.
template <class T>
T OptionalNumber(std::istringstream& words, T fallback) {
  std::string token;
  // Only a missing word gives the fallback. A word that is there but is not a number still throws,
  // so a typing mistake is not taken for an omission.
  if (!(words >> token)) return fallback;
  return ParseNumber<T>(token);
}

// Runs `parse`; what it throws names the verb's usage too.
template <class Parse>
auto Parsed(const std::string& usage, Parse&& parse) {
  try {
    return parse();
  } catch (const std::runtime_error& e) {
    throw std::runtime_error(std::string(e.what()) + " (" + usage + ")");
  }
}

// A line ends after its last argument.
void NoMore(std::istringstream& words, const std::string& usage) {
  if (std::string word; words >> word) throw std::runtime_error("unexpected \"" + word + "\" (" + usage + ")");
}

// The modifier keys held during one event's commands, for the pointer and
// for the interface library.
class HeldKeys {
 public:
  // The keys are held for as long as the object lives, so an early return or an exception lets go
  // of them too. The destructor sets them to 0 and not to what they were before, so the lifetimes
  // of two of these must not overlap.
  HeldKeys(Driver& driver, bool library, unsigned char keys) : driver_(driver), library_(library) {
    driver_.pointer_mod_keys = keys;
    if (library_) InterfaceLibraries::HoldModKeys(keys);
  }
  ~HeldKeys() {
    driver_.pointer_mod_keys = 0;
    if (library_) InterfaceLibraries::HoldModKeys(0);
  }
  HeldKeys(const HeldKeys&) = delete;
  HeldKeys& operator=(const HeldKeys&) = delete;

 private:
  Driver& driver_;
  bool library_;
};

// "expect commands" compares the commands of a script this long at most.
constexpr size_t kComparedCommands = 65536;
// "expect warning" looks at this many reports of a line at most.
constexpr size_t kKeptLineReports = 1024;

// Carries the state of one script run. It keeps references to the driver, the host and the output
// stream, which must outlive it, and its own copy of the options. Run does not reset the counters,
// the footage layer or the command list, so each script needs a new Runner.
class Runner {
 public:
  Runner(Driver& driver, std::ostream& out, const ScriptOptions& options)
      : driver_(driver), host_(driver.GetHost()), out_(out), options_(options) {}

  // Returns 1 when anything failed and 0 otherwise. A failed line does not end the run unless it
  // sets stop_reason_, so one run can show several failures; the removal of the effects, the
  // global setdown and the ledger check follow in either case.
  int Run(std::istream& script) {
    const Registration& r = driver_.GetModule().GetRegistration();
    out_ << "register \"" << r.name_key << "\" \"" << r.match_name << "\" \"" << r.category_key << "\" \""
         << r.entry_point_name << "\" " << Hex(r.kind) << " " << r.v1 << " " << r.v2 << " " << r.v3 << "\n";
    // Reported like the command of a line, so an error here stays pending and an "expect error" at
    // the top of the script can accept it.
    Report("global setup", driver_.GlobalSetup());
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
      ++number;
      const auto first = line.find_first_not_of(" \t");
      // Blank lines and comments are passed over before anything is settled, so they may stand
      // between a command and the expect lines that check it.
      if (first == std::string::npos || line[first] == '#') continue;
      std::istringstream words(line.substr(first));
      std::string verb;
      words >> verb;
      // Expect lines look back at the latest line that was not one, so several in a row see the
      // same results. Any other verb first settles the pending error and starts an empty list of
      // reports.
      if (verb != "expect") {
        CheckPendingError();
        line_reports_.clear();
        line_report_count_ = 0;
      }
      const size_t undo_groups = host_.Journal().History().size();
      const auto start = std::chrono::steady_clock::now();
      try {
        Execute(verb, words);
      } catch (const std::exception& e) {
        // An exception costs one failure and is given its line number here, which is why the
        // handlers throw without one.
        Fail("line " + std::to_string(number) + ": " + e.what());
        // Every later line works on the layer and the effect these make.
        if (verb == "footage") stop_reason_ = "need the footage it did not add";
        if (verb == "apply") stop_reason_ = "need the effect it did not apply";
      }
      // A verb that made an undoable change to the composition created (part
      // of) the scene.
      if (host_.Journal().History().size() > undo_groups) {
        summary_.seconds_scene += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
      }
      if (!stop_reason_.empty()) {
        out_ << "stopped: the lines after line " << number << " " << stop_reason_ << "\n";
        break;
      }
    }
    // The last line has no line after it to count its error, so it is settled here, before the
    // results of the removal and the setdown can replace it.
    CheckPendingError();
    if (waited_) {
      // The labels are read from an applied effect, so this has to come before the loop that
      // removes the instances.
      if (!driver_.Instances().empty()) ReadResultLabels(*driver_.Instances().back().effect, summary_);
      ReadTrackerCamera(host_.Comp(), summary_);
    }
    while (!driver_.Instances().empty()) RemoveEffect(const_cast<Instance&>(driver_.Instances().front()));
    Report("global setdown", driver_.GlobalSetdown());
    // Settles an error of the global setdown, the last command of the run.
    CheckPendingError();
    std::vector<std::string> problems = host_.EndRun();
    for (const auto& f : host_.GetLedger().Flags()) problems.push_back(f);
    if (problems.empty()) {
      out_ << "ledger: balanced\n";
    } else {
      for (const auto& p : problems) out_ << "ledger: " << p << "\n";
      // However many problems the ledger lists here, they add one failure. Record, by contrast,
      // adds one for each item a command left open.
      ++failures_;
    }
    out_ << (failures_ ? "FAILED " + std::to_string(failures_) : std::string("PASSED")) << "\n";
    // The full summary follows once a wait has run, whether or not it finished. Without a wait
    // only the reports are shown, and only when there were some.
    if (waited_) {
      out_ << FormatSummary(summary_);
    } else if (!summary_.reports.empty()) {
      out_ << "summary:\n" << FormatReports(summary_);
    }
    return failures_ ? 1 : 0;
  }

 private:
  // For a result that is wrong, while misuse of a verb throws. It does not leave the handler, so a
  // caller that cannot go on returns right after it.
  void Fail(const std::string& why) {
    out_ << "fail: " << why << "\n";
    ++failures_;
  }

  // Counts the error and clears it, so that one error costs one failure however many lines follow.
  void CheckPendingError() {
    if (pending_error_) Fail("unexpected error " + std::to_string(*pending_error_));
    pending_error_.reset();
  }

  // Prints a result and records it. Handlers that send long runs of commands call the two steps
  // themselves: Print only for a result with an error or a message, Record for every one.
  void Report(const std::string& what, const CommandResult& r) {
    Print(what, r);
    Record(r);
  }

  void Print(const std::string& what, const CommandResult& r) {
    out_ << what << ": command " << r.command << " -> " << r.error;
    if (r.out_flags) out_ << " flags " << Hex(r.out_flags);
    if (!r.message.empty()) out_ << " \"" << host::ShownText(r.message) << "\"";
    out_ << "\n";
    for (const auto& line : r.info_lines) out_ << "  info: " << host::ShownText(line) << "\n";
  }

  // What every command's result is kept for: the ledger, the command order,
  // the expectations and what the effect shows of its background work.
  void Record(const CommandResult& r) {
    for (const auto& u : r.unbalanced) {
      out_ << "  ledger: command " << r.command << " left open " << u << "\n";
      ++failures_;
    }
    for (const auto& report : r.reports) {
      out_ << ReportLine(report) << "\n";
      NoteReport(report, summary_);
      // The count goes on past the reports that are kept, so "expect reports" stays exact for a
      // line that shows more than 1024.
      ++line_report_count_;
      if (line_reports_.size() < kKeptLineReports) line_reports_.push_back(report);
    }
    events_.Observe(r);
    if (commands_.size() < kComparedCommands) {
      commands_.push_back(r.command);
    } else {
      // A list cut short cannot prove the order of the commands, so "expect commands" fails once
      // this is set, even if the part that was kept matches.
      commands_overflowed_ = true;
    }
    // A copy of the whole result, the image included, because the expect lines read its error,
    // flags, message and pixels after the handler has returned.
    last_ = r;
    pending_error_ = r.error ? std::optional<LF_Err>(r.error) : std::nullopt;
  }

  // The verbs act on the effect applied last. The driver lists its instances as const, while its
  // commands and the handlers here need one they can change, hence the cast. Throws when no effect
  // is applied, so callers need no check of their own.
  Instance& Current() {
    if (driver_.Instances().empty()) throw std::runtime_error("no effect applied");
    return const_cast<Instance&>(driver_.Instances().back());
  }

  // Finds the handler for a verb; the stream stands just after the verb, and the handler reads its
  // own arguments from there. Handlers return nothing, so "return Handler(words)" only leaves the
  // chain of tests. An unknown verb falls through to the throw at the end.
  void Execute(const std::string& verb, std::istringstream& words) {
    if (verb == "footage") return Footage(words);
    if (verb == "apply") {
      // layer_id_ is 0 until a footage line has added a layer.
      if (layer_id_ == 0) throw std::runtime_error("apply needs footage first");
      // One apply can send several commands. Their results come back together and are reported in
      // order, so the last of them is what the expect lines see.
      std::vector<CommandResult> results;
      driver_.Apply(layer_id_, &results);
      for (const auto& r : results) Report("apply", r);
      return;
    }
    if (verb == "time") {
      const int32_t frame = Number<int32_t>(words, "frame");
      driver_.SetFrame(Current(), frame);
      // No command result is recorded for this verb, so an expect after it still looks at the
      // command before.
      out_ << "time: frame " << frame << "\n";
      return;
    }
    if (verb == "param") {
      const int32_t index = Number<int32_t>(words, "parameter index");
      const double value = Number<double>(words, "parameter value");
      return Report("param " + std::to_string(index), driver_.SetParam(Current(), index, value));
    }
    if (verb == "button") {
      const int32_t index = Number<int32_t>(words, "button index");
      return Report("button " + std::to_string(index), driver_.PressButton(Current(), index));
    }
    if (verb == "idle") {
      const int64_t n = OptionalNumber<int64_t>(words, 1);
      // A count of 0 is allowed and sends nothing; a negative one is refused instead of being
      // passed over in silence.
      if (n < 0) throw std::runtime_error("bad count " + std::to_string(n));
      for (int64_t i = 0; i < n; ++i) Report("idle", driver_.Idle(Current()));
      return;
    }
    if (verb == "render") return Render(words);
    if (verb == "wait") return Wait(words);
    if (verb == "write") return Write(words);
    if (verb == "save") return Save(words);
    if (verb == "open") return Open(words);
    if (verb == "view") return View(words);
    if (verb == "layer") return LayerPlace(words);
    if (verb == "draw") return Draw(words);
    if (verb == "move" || verb == "leave" || verb == "click" || verb == "drag" || verb == "key") return Pointer(verb, words);
    if (verb == "activate" || verb == "deactivate" || verb == "idle-event" || verb == "close") return PanelState(verb, words);
    if (verb == "about" || verb == "dialog" || verb == "flags") return Query(verb, words);
    if (verb == "menu" || verb == "confirm" || verb == "savefile") {
      // Scripted dialog answers belong to the interface library.
      if (!options_.ui_answers) {
        // This is a note and not a failure, so a script with dialog answers also runs where the
        // interface library is not in use.
        out_ << verb << ": not available without the interface library\n";
        return;
      }
      // An empty answer and "cancel" are passed on as they are. Only a savefile answer that names
      // a file is placed in the output folder.
      std::string answer = Rest(words);
      // The file chosen is one the script names, like those it writes.
      if (verb == "savefile" && !answer.empty() && answer != "cancel") answer = OutPath(answer);
      out_ << verb << ": " << options_.ui_answers(verb, answer) << "\n";
      return;
    }
    if (verb == "fail") {
      const int nth = Number<int>(words, "call count");
      const int64_t code = Number<int64_t>(words, "error code");
      // The name of the call comes last because it takes the rest of the line and may contain
      // spaces.
      const std::string call = Rest(words);
      host_.Injector().Fail(call, nth, static_cast<LF_Err>(code));
      out_ << "fail: call " << nth << " of \"" << call << "\" returns " << code << "\n";
      return;
    }
    if (verb == "flatten") return Report("flatten", driver_.Flatten(Current()));
    if (verb == "restore") return Report("restore", driver_.Restore(Current()));
    if (verb == "remove") return RemoveEffect(Current());
    if (verb == "strict") {
      // Only "off" turns it off; any other text, or none, turns it on.
      host_.GetSettings().strict = Rest(words) != "off";
      return;
    }
    if (verb == "expect") return Expect(words);
    if (verb == "debug") return Debug(words);
    throw std::runtime_error("unknown verb \"" + verb + "\"");
  }

  // debug KEY VALUE: an entry of the debug database, which the effect reads
  // when it asks; "ShowExperimentalEffectParameters" it asks once, at its
  // first parameter set-up.
  void Debug(std::istringstream& words) {
    std::string key, value, extra;
    if (!(words >> key >> value) || (words >> extra) || !teskcore::debug::DebugDatabase::IsKey(key)) {
      throw std::runtime_error("debug KEY VALUE (one word each; a key without '=')");
    }
    teskcore::debug::DebugDatabase::Instance().SetEntry(key, value);
    out_ << "debug: " << key << "=" << value;
    // The entry is stored in either case. The note tells the reader of the log that the first
    // parameter set-up has already been sent, which the list of commands so far shows.
    if (key == "ShowExperimentalEffectParameters" &&
        std::find(commands_.begin(), commands_.end(), LF_Command_PARAMS_SETUP) != commands_.end()) {
      out_ << " (read once already: the parameters and the vision log stay as they are)";
    }
    out_ << "\n";
  }

  // Takes "bundled", a file, or W H [FRAMES [FPS]], with 1 frame and 25 fps when those are left
  // out. The word "bundled" is replaced by the path from the options and then passes the same test
  // as a path in the script, so that path needs a dot, a slash or a percent sign.
  void Footage(std::istringstream& words) {
    std::string first;
    words >> first;
    if (first == "bundled") {
      if (options_.bundled_footage.empty()) throw std::runtime_error("no footage is bundled with this host");
      first = options_.bundled_footage;
    }
    // A file has an extension or a folder; a size is a number.
    if (first.find_first_of("./%") != std::string::npos) {
      // The override takes the place of any file, the bundled one included, but not of footage
      // given by its size.
      return FileFootage(options_.footage_override.empty() ? first : options_.footage_override, words);
    }
    const int32_t w = ParseNumber<int32_t>(first);
    const int32_t h = Number<int32_t>(words, "footage height");
    const int32_t frames = OptionalNumber<int32_t>(words, 1);
    const int32_t fps = OptionalNumber<int32_t>(words, 25);
    // Zero and negative numbers parse well, so they are refused here, before a layer is made from
    // them.
    if (w <= 0 || h <= 0 || frames <= 0 || fps <= 0) throw std::runtime_error("footage W H FRAMES [FPS]");
    if (const std::string problem = LayerSizeProblem(w, h); !problem.empty()) throw std::runtime_error(problem);
    layer_id_ = AddFootageLayer(host_, w, h, frames, fps);
    NoteFootage();
    out_ << "footage: " << w << "x" << h << ", " << frames << " frames at " << fps << " fps, layer " << layer_id_ << "\n";
  }

  // footage PATH [RATE]: a sequence pattern or a video; RATE (frames per
  // second, N or N/D) times a sequence, 25 when not given.
  void FileFootage(const std::string& path, std::istringstream& words) {
    std::string rate_text = "25";
    // When no word follows, the failed read leaves rate_text as it was, and so the 25 stays.
    words >> rate_text;
    const auto slash = rate_text.find('/');
    // Without a slash the position is npos and substr takes the whole word, so 25 becomes 25 over
    // 1. A rate of 30000/1001 gives 30000 here and 1001 below.
    const auto rate_num = ParseNumber<int64_t>(rate_text.substr(0, slash));
    const auto rate_den = slash == std::string::npos ? int64_t{1} : ParseNumber<int64_t>(rate_text.substr(slash + 1));
    if (rate_num <= 0 || rate_den <= 0) throw std::runtime_error("footage PATH [RATE]: bad rate " + rate_text);
    std::string error;
    // The rate is turned over into the duration of one frame: 30000/1001 frames per second become
    // 1001/30000 s. Both parts were found positive above, so neither a zero denominator nor a
    // negative duration gets this far.
    layer_id_ = AddFileFootageLayer(host_, path, host::Rational(rate_den, rate_num), error);
    if (layer_id_ == 0) throw std::runtime_error(error);
    const host::FootageItem& item = NoteFootage();
    out_ << "footage: " << path << ", " << item.width << "x" << item.height << ", " << item.frame_count
         << " frames of " << item.frame_duration.numerator() << "/" << item.frame_duration.denominator()
         << " s, layer " << layer_id_ << "\n";
    if (const std::string note = FileFootageNote(item); !note.empty()) out_ << "  note: " << note << "\n";
  }

  // Copies the footage's size and length into the summary and returns the item for the caller's
  // log line. It must follow the step that sets layer_id_ to a layer that exists, since both
  // look-ups are used without a test for null.
  const host::FootageItem& NoteFootage() {
    const host::FootageItem& item = *host_.Comp().FindItem(host_.Comp().FindLayer(layer_id_)->item_id);
    summary_.footage_frames = item.frame_count;
    summary_.width = item.width;
    summary_.height = item.height;
    return item;
  }

  // A file the script names: absolute as it is, otherwise inside --out.
  std::string OutPath(const std::string& name) const {
    if (name.empty()) throw std::runtime_error("missing file name");
    // Without an output folder a relative name stays as it is and counts from the working
    // directory.
    if (options_.out_dir.empty() || std::filesystem::path(name).is_absolute()) return name;
    return (std::filesystem::path(options_.out_dir) / name).string();
  }

  // Looks at the first word to tell a range from a single render. For a single render it goes back
  // and reads the options, which may come in any order, as in "render smart 16 downsample 2"; the
  // depth is 8 when no number is given.
  void Render(std::istringstream& words) {
    const std::streampos start = words.tellg();
    std::string first;
    words >> first;
    if (first == "all" || first.find("..") != std::string::npos) return RenderRange(first, words);
    // Reading up to the end of the line can leave the stream failed, and seekg does nothing on a
    // failed stream, so the state is cleared before going back.
    words.clear();
    words.seekg(start);
    int32_t depth = 8;
    bool smart = false;
    std::string file;
    std::string word;
    while (words >> word) {
      if (word == "smart") smart = true;
      else if (word == "downsample") Current().downsample = Number<int32_t>(words, "downsample factor");
      else if (word == "file") words >> file;
      else depth = ParseNumber<int32_t>(word);
    }
    CommandResult first_result;
    const CommandResult r =
        smart ? driver_.SmartRender(Current(), depth, &first_result) : driver_.Render(Current(), depth, &first_result);
    const std::string what = smart ? "render smart" : "render";
    Report(what, first_result);
    // The first and the final result can come from one and the same command, which is then
    // reported once.
    if (r.command != first_result.command) Report(what, r);
    // Counts named files too, so the third render line of a script writes render-3.pam whatever
    // the first two were called. Ranges are not counted.
    ++renders_;
    if (!options_.out_dir.empty() && r.image.width > 0) {
      const std::string path = options_.out_dir + "/" + (file.empty() ? "render-" + std::to_string(renders_) + ".pam" : file);
      if (const std::string error = WritePam(r.image, path); error.empty()) out_ << "  wrote " << path << "\n";
      else Fail(error);
    }
  }

  // render A..B to DIR, render all to DIR: smart renders at 8 bits, each
  // frame as DIR/frame_NNNN.png, of the frames of A..B the footage has (a
  // note says where it ends when B is beyond); the current time is left at
  // the last frame rendered.
  void RenderRange(const std::string& range, std::istringstream& words) {
    const int64_t frames = FootageFrames();
    // For a layer without a whole frame, "all" gives 0 to -1, which the test for to < from below
    // turns into an error.
    int64_t from = 0, to = frames - 1;
    if (range != "all") {
      const auto dots = range.find("..");
      from = ParseNumber<int32_t>(range.substr(0, dots));
      to = ParseNumber<int32_t>(range.substr(dots + 2));
    }
    std::string to_word, dir;
    words >> to_word >> dir;
    if (to_word != "to" || dir.empty() || from < 0 || to < from) {
      throw std::runtime_error("render A..B to DIR, or render all to DIR");
    }
    // A start beyond the footage is an error, while an end beyond it is cut back. With 50 frames,
    // 40..60 renders 40 to 49 and 50..60 throws.
    if (from >= frames) {
      throw std::runtime_error("render " + range + ": the footage's frames are 0.." + std::to_string(frames - 1));
    }
    if (to >= frames) {
      out_ << "render " << range << ": the footage ends at frame " << frames - 1 << "; frames " << from << ".."
           << frames - 1 << " are rendered\n";
      to = frames - 1;
    }
    const std::string folder = OutPath(dir);
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) throw std::runtime_error("cannot create " + folder + ": " + error.message());
    Instance& instance = Current();
    int written = 0;
    for (auto frame = static_cast<int32_t>(from); frame <= to; ++frame) {
      driver_.SetFrame(instance, frame);
      CommandResult first;
      const CommandResult r = driver_.SmartRender(instance, 8, &first);
      for (const CommandResult* c : {&std::as_const(first), &r}) {
        // Frames without an error or a message stay out of the log, but each result is still
        // recorded for the ledger, the command order and the reports.
        if (c->error != 0 || !c->message.empty()) Print("render frame " + std::to_string(frame), *c);
        Record(*c);
      }
      // Record has left the error pending, so a Fail here would count it twice and would keep
      // "expect error" from accepting it.
      if (r.error != 0) return;  // the next line sees the error
      char name[32];
      // Four digits are the least and not the limit: frame 7 becomes frame_0007.png, and frame
      // 12345 keeps its five digits.
      std::snprintf(name, sizeof name, "frame_%04d.png", frame);
      const std::string path = (std::filesystem::path(folder) / name).string();
      if (const std::string png_error = WritePng(r.image, path); !png_error.empty()) return Fail(png_error);
      ++written;
    }
    out_ << "render " << from << ".." << to << ": " << written << " frames to " << folder << "\n";
  }

  // The whole frames of the current effect's layer, in composition frames.
  int64_t FootageFrames() {
    const host::Layer* layer = host_.Comp().FindLayer(Current().effect->layer_id);
    // Guards the division below; RenderRange turns a count of 0 into an error.
    if (layer == nullptr || host_.Comp().frame_duration <= 0) return 0;
    // The cast to an integer drops a part of a frame: 1.01 s at 1/25 s a frame is 25.25 frames and
    // gives 25.
    return boost::rational_cast<int64_t>(layer->duration / host_.Comp().frame_duration);
  }

  // wait analysis|solve [SECONDS]
  void Wait(std::istringstream& words) {
    std::string what;
    words >> what;
    if (what != "analysis" && what != "solve") throw std::runtime_error("wait analysis|solve [SECONDS]");
    WaitSettings settings;
    // When no limit is given, the default of WaitSettings stays in force.
    settings.timeout_seconds = OptionalNumber<double>(words, settings.timeout_seconds);
    if (settings.timeout_seconds <= 0) throw std::runtime_error("wait: the time limit must be positive");
    const bool analysis = what == "analysis";
    ProgressLine progress(options_.progress, options_.progress_terminal);
    // Tells the wait how many analyses or solves earlier waits have already ended on, so that
    // those can be told from work that finished since.
    const int seen = analysis ? analyses_seen_ : solves_seen_;
    const WaitOutcome outcome = WaitForBackgroundWork(
        driver_, Current(), analysis ? BackgroundWork::kAnalysis : BackgroundWork::kSolve, seen, settings, events_,
        [this](const CommandResult& r) {
          // A wait can poll many times, so only polls with an error or a message are printed.
          // Every one is recorded, and so each counts in "expect commands".
          if (r.error != 0 || !r.message.empty()) Print("idle", r);
          Record(r);
        },
        progress);
    waited_ = true;
    if (analysis) {
      // Takes over the running total instead of adding one, so when two analyses were stored
      // during this wait, both count as seen by the next.
      analyses_seen_ = events_.AnalysesStored();
      summary_.seconds_analysis += outcome.seconds;
    } else {
      solves_seen_ = events_.SolveReports();
      summary_.seconds_solve += outcome.seconds;
    }
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", outcome.seconds);
    out_ << "wait " << what << ": " << (outcome.finished ? "done" : outcome.why) << " after " << seconds << " s, "
         << outcome.polls << " polls\n";
    if (!analysis) {
      for (const auto& line : events_.LastSolveReport()) out_ << "  info: " << line << "\n";
    }
    if (!outcome.finished) {
      pending_error_.reset();  // the wait's failure says it
      Fail("wait " + what + ": " + outcome.why);
      stop_reason_ = "wait on work that will not come";
    }
  }

  // write composition|cameras FILE
  void Write(std::istringstream& words) {
    std::string what, file;
    words >> what >> file;
    if (what != "composition" && what != "cameras") throw std::runtime_error("write composition|cameras FILE");
    const std::string path = OutPath(file);
    const std::string error = what == "composition" ? WriteCompositionJson(host_.Comp(), path)
                                                    : WriteTrackerCameras(host_.Comp(), path);
    if (!error.empty()) return Fail(error);
    out_ << "write " << what << ": " << path << "\n";
  }

  void Save(std::istringstream& words) {
    std::string file;
    words >> file;
    const std::string path = OutPath(file);
    SavedEffect saved;
    const CommandResult r = driver_.Save(Current(), saved);
    Report("save", r);
    // A command error is left pending for the next line, and no file is written from what a failed
    // save returned.
    if (!r.Ok()) return;
    if (const std::string error = WriteSavedEffect(saved, path); !error.empty()) return Fail(error);
    out_ << "  saved " << path << "\n";
  }

  // open FILE: the effects applied go, as when another project is opened;
  // the saved one is applied to the footage layer.
  void Open(std::istringstream& words) {
    std::string file;
    words >> file;
    const std::string path = OutPath(file);
    if (layer_id_ == 0) throw std::runtime_error("open needs footage first");
    SavedEffect saved;
    // The file is read before any effect is removed, so when it cannot be read the effects that
    // are applied stay as they are.
    if (const std::string error = ReadSavedEffect(path, saved); !error.empty()) throw std::runtime_error(error);
    while (!driver_.Instances().empty()) RemoveEffect(const_cast<Instance&>(driver_.Instances().front()));
    std::vector<CommandResult> results;
    driver_.Open(layer_id_, saved, &results);
    for (const auto& r : results) Report("open", r);
  }

  // The effect leaves its layer as the host removes it: its open panel
  // contexts close first.
  void RemoveEffect(Instance& instance) {
    for (PanelContext* panel : {&instance.panel, &instance.layer_panel}) {
      if (panel->open) Report("close context", driver_.CloseContext(instance, *panel));
    }
    Report("remove", driver_.Remove(instance));
  }

  // A panel of the effect at the script's view, its context opened at its
  // first event.
  PanelContext& Panel(Instance& instance, bool layer_panel = false) {
    PanelContext& panel = layer_panel ? instance.layer_panel : instance.panel;
    // Set again for each event, so a later view line also reaches a panel whose context is already
    // open.
    panel.zoom = view_.zoom;
    if (!panel.open) Report("new context", driver_.NewContext(instance, panel));
    return panel;
  }

  // A panel event's result and what the user sees of it: the cursor the
  // effect chose (for a cursor event, or one it set while dragging), the
  // panel areas it has redrawn and the menus it showed. False after an
  // error, which the next line sees.
  bool ReportEvent(const std::string& what, const CommandResult& r, bool cursor_event = false) {
    Report(what, r);
    if (r.event_out_flags) out_ << "  event flags " << Hex(r.event_out_flags) << "\n";
    // A cursor event shows the line whatever the effect chose. Other events show it only for a
    // cursor of 0 or more.
    if (cursor_event || r.cursor >= 0) out_ << "  cursor: " << CursorName(r.cursor) << "\n";
    if (!r.redraw_rects.empty()) {
      constexpr size_t kShown = 8;
      out_ << "  redraw:";
      for (size_t i = 0; i < r.redraw_rects.size() && i < kShown; ++i) {
        const LF_Rect& a = r.redraw_rects[i];
        // The effect counts from the layer's corner and the script from the panel's, so the offset
        // is added back. With offset 10 20, a rectangle from 5,5 to 25,15 is shown as "15,25
        // 20x10".
        out_ << (i ? "; " : " ") << a.left + view_.offset_x << "," << a.top + view_.offset_y << " " << a.right - a.left
             << "x" << a.bottom - a.top;
      }
      if (r.redraw_rects.size() > kShown) out_ << "; and " << r.redraw_rects.size() - kShown << " more";
      out_ << "\n";
    }
    if (options_.libraries) {
      for (const std::string& line : options_.libraries->TakeMenusShown()) out_ << "  menu: " << line << "\n";
    }
    return r.Ok();
  }

  // view zoom Z [offset X Y]
  void View(std::istringstream& words) {
    constexpr const char* kUsage = "view zoom Z [offset X Y]";
    // Starts from a new view, so a line without "offset" brings back the default offset instead of
    // keeping the last one. view_ is replaced only after the whole line has been read, so a bad
    // line leaves the old view in force.
    PanelView view;
    std::string word;
    if (!(words >> word) || word != "zoom") throw std::runtime_error(kUsage);
    view.zoom = Parsed(kUsage, [&] { return Number<double>(words, "zoom"); });
    if (!(view.zoom > 0)) throw std::runtime_error("the zoom must be positive (" + std::string(kUsage) + ")");
    if (words >> word) {
      if (word != "offset") throw std::runtime_error("unexpected \"" + word + "\" (" + kUsage + ")");
      view.offset_x = Parsed(kUsage, [&] { return Number<int32_t>(words, "offset x"); });
      view.offset_y = Parsed(kUsage, [&] { return Number<int32_t>(words, "offset y"); });
    }
    NoMore(words, kUsage);
    view_ = view;
    out_ << "view: zoom " << view.zoom << ", offset " << view.offset_x << " " << view.offset_y << "\n";
  }

  // layer move X Y [scale S]: the effect's layer placed in the composition,
  // moved by X, Y composition pixels and scaled by S; `layer move 0 0` puts
  // it back as it came.
  void LayerPlace(std::istringstream& words) {
    constexpr const char* kUsage = "layer move X Y [scale S]";
    std::string word;
    if (!(words >> word) || word != "move") throw std::runtime_error(kUsage);
    const double x = Parsed(kUsage, [&] { return Number<double>(words, "x"); });
    const double y = Parsed(kUsage, [&] { return Number<double>(words, "y"); });
    double scale = 1.0;
    if (words >> word) {
      if (word != "scale") throw std::runtime_error("unexpected \"" + word + "\" (" + kUsage + ")");
      scale = Parsed(kUsage, [&] { return Number<double>(words, "scale"); });
      if (!(scale > 0)) throw std::runtime_error("the scale must be positive (" + std::string(kUsage) + ")");
    }
    NoMore(words, kUsage);
    // Both numbers are absolute, so a second move replaces the first and does not add to it. The
    // move stands in the third row, as for a row vector times the matrix: with "layer move 100 50
    // scale 2" the layer's point 10,10 lands on 120,70. Only the composition panel is placed this
    // way.
    LF_Matrix3& m = Current().panel.layer_to_comp;
    m[0][0] = m[1][1] = scale;
    m[0][1] = m[1][0] = 0;
    m[2][0] = x;
    m[2][1] = y;
    out_ << "layer: moved " << x << " " << y << ", scale " << scale << "\n";
  }

  // draw comp|layer FILE [FRAME]: the panel as the user sees it, as PNG.
  void Draw(std::istringstream& words) {
    constexpr const char* kUsage = "draw comp|layer FILE.png [FRAME]";
    std::string which, file;
    words >> which >> file;
    if ((which != "comp" && which != "layer") || file.empty()) throw std::runtime_error(kUsage);
    std::string frame_word;
    // Kept apart from the number because 0 is a frame as well. Without a frame the current time
    // stays, and no "time" line is printed.
    const bool frame_given = static_cast<bool>(words >> frame_word);
    const int32_t frame = frame_given ? Parsed(kUsage, [&] { return ParseNumber<int32_t>(frame_word); }) : 0;
    NoMore(words, kUsage);
    if (!options_.libraries) throw std::runtime_error("draw needs the drawing library");
    Instance& instance = Current();
    // The frame changes only after the whole line has been checked, so a usage error leaves the
    // time alone.
    if (frame_given) {
      driver_.SetFrame(instance, frame);
      out_ << "time: frame " << frame << "\n";
    }
    DrawPanel(instance, which == "layer", OutPath(file));
  }

  // One panel of the effect drawn into a PNG file. False after a command
  // error, which the next line sees.
  bool DrawPanel(Instance& instance, bool layer_panel, const std::string& path) {
    const host::Layer* layer = host_.Comp().FindLayer(instance.effect->layer_id);
    if (layer == nullptr) throw std::runtime_error("the effect's layer is gone");
    const std::string what = layer_panel ? "draw layer" : "draw comp";
    PanelContext& panel = Panel(instance, layer_panel);
    // The composition panel shows the effect's output; the layer panel the
    // layer's source.
    Image shown;
    LF_Point origin{0, 0};
    if (!layer_panel) {
      CommandResult first;
      const CommandResult r = driver_.SmartRender(instance, 8, &first);
      Report(what, first);
      if (r.command != first.command) Report(what, r);
      if (!r.Ok()) return false;
      shown = r.image;
      // The rendered image need not start at the layer's corner; its result rectangle says where
      // its top left pixel belongs in the picture.
      origin = {r.result_rect.left, r.result_rect.top};
    } else {
      shown = driver_.SourceFrame(instance);
    }
    PanelPicture picture(shown, origin, instance.downsample, layer->width, layer->height, view_);
    // The effect's drawing on this context goes into the picture between this call and the one
    // with nullptr. The picture is a local object, so its surface has to be taken off the context
    // before the function ends.
    options_.libraries->DrawOn(&panel.record, picture.Surface());
    const CommandResult r = driver_.Draw(instance, panel, picture.Area());
    options_.libraries->DrawOn(&panel.record, nullptr);
    if (!ReportEvent(what, r)) return false;
    for (const std::string& text : picture.Texts()) out_ << "  text \"" << text << "\"\n";
    if (const std::string error = WritePng(picture.Pixels(), path); error.empty()) {
      out_ << "  wrote " << path << " (" << picture.Width() << "x" << picture.Height() << ")\n";
    } else {
      Fail(error);
    }
    // Also reached when the file could not be written, which has been counted by then. Only a
    // command error gives false and so ends a drag that asked for the picture.
    return true;
  }

  // The pointer on the composition panel and the keys: script positions are
  // panel pixels, the effect's start at the layer's corner (the offset).
  void Pointer(const std::string& verb, std::istringstream& words) {
    if (verb == "leave") {
      NoMore(words, "leave");
      Instance& instance = Current();
      Panel(instance);
      ReportEvent("leave", driver_.MouseExited(instance));
      return;
    }
    if (verb == "key") return Key(words);
    if (verb == "drag") return Drag(words);
    const std::string usage = verb == "move" ? "move X Y [shift|command|option|control ...]"
                                             : "click X Y [shift|command|option|control ...] [right] [double]";
    // Turns the script's panel pixels into the effect's coordinates: with offset 10 20, "move 110
    // 70" reaches the effect as 100,50. At adds the offset again for the log.
    const int32_t x = Parsed(usage, [&] { return Number<int32_t>(words, "x"); }) - view_.offset_x;
    const int32_t y = Parsed(usage, [&] { return Number<int32_t>(words, "y"); }) - view_.offset_y;
    Modifiers modifiers;
    int button = 1, clicks = 1;
    std::string word;
    while (words >> word) {
      if (AddModifier(word, modifiers)) continue;
      if (verb == "click" && word == "right") {
        button = 2;
      } else if (verb == "click" && word == "double") {
        clicks = 2;
      } else {
        // A number gives the event's modifier bits as they are.
        try {
          modifiers.event_bits |= ParseNumber<int32_t>(word);
        } catch (const std::runtime_error&) {
          // Replaces the parser's "bad number", since a word that ends up here is more likely a
          // misspelt modifier than a number.
          throw std::runtime_error("unknown word \"" + word + "\" (" + usage + ")");
        }
      }
    }
    Instance& instance = Current();
    Panel(instance);
    // It needs a name to last until the end of the function. An unnamed temporary would let go of
    // the keys before the first event. Drag and Key hold it the same way.
    const HeldKeys held(driver_, options_.libraries != nullptr, modifiers.keys);
    const std::string at = " " + At(x, y);
    if (verb == "move") {
      ReportEvent("move" + at, driver_.AdjustCursor(instance, x, y, modifiers.event_bits), true);
      return;
    }
    // A pointer moves to where it presses; the release ends the drag the
    // effect asked for.
    if (!ReportEvent("click move" + at, driver_.AdjustCursor(instance, x, y, modifiers.event_bits), true)) return;
    // Each step goes out only if the one before it succeeded, so the error left pending is that of
    // the step that failed.
    if (!ReportEvent("click press" + at, driver_.Click(instance, x, y, modifiers.event_bits, button, clicks))) return;
    if (instance.send_drag) ReportEvent("click release" + at, driver_.Drag(instance, x, y, true, modifiers.event_bits));
  }

  // An event's position (the effect's panel coordinates) as the script gave it.
  std::string At(int32_t x, int32_t y) const {
    return std::to_string(x + view_.offset_x) + "," + std::to_string(y + view_.offset_y);
  }

  // drag X0 Y0 X1 Y1 [X Y ...] [steps N] [modifiers] [draw FILE]: a press
  // at the first point, drag events along the path, N to each stretch, and
  // the release at the last point, for as long as the effect asks for them;
  // the composition panel drawn into FILE before the release.
  void Drag(std::istringstream& words) {
    constexpr const char* kUsage =
        "drag X0 Y0 X1 Y1 [X Y ...] [steps N] [shift|command|option|control ...] [draw FILE.png]";
    constexpr int32_t kStepsPerStretch = 8;
    std::vector<std::pair<int32_t, int32_t>> points;
    int32_t steps = kStepsPerStretch;
    Modifiers modifiers;
    std::string picture;
    std::string word;
    while (words >> word) {
      if (AddModifier(word, modifiers)) continue;
      if (word == "draw") {
        if (!(words >> picture)) throw std::runtime_error("missing file name (" + std::string(kUsage) + ")");
        if (!options_.libraries) throw std::runtime_error("draw needs the drawing library");
        continue;
      }
      if (word == "steps") {
        steps = Parsed(kUsage, [&] { return Number<int32_t>(words, "number of steps"); });
        if (steps < 1) throw std::runtime_error("a drag takes at least one step (" + std::string(kUsage) + ")");
        continue;
      }
      // A word that is none of the options starts a point, with its y as the next word. Points and
      // options may therefore be mixed on the line.
      const int32_t x = Parsed(kUsage, [&] { return ParseNumber<int32_t>(word); });
      points.emplace_back(x - view_.offset_x, Parsed(kUsage, [&] { return Number<int32_t>(words, "y"); }) - view_.offset_y);
    }
    if (points.size() < 2) throw std::runtime_error("a drag needs a start and an end (" + std::string(kUsage) + ")");
    Instance& instance = Current();
    Panel(instance);
    const HeldKeys held(driver_, options_.libraries != nullptr, modifiers.keys);
    const auto [x0, y0] = points.front();
    if (!ReportEvent("drag move " + At(x0, y0), driver_.AdjustCursor(instance, x0, y0, modifiers.event_bits), true)) return;
    if (!ReportEvent("drag press " + At(x0, y0), driver_.Click(instance, x0, y0, modifiers.event_bits))) return;
    // Each pair of neighbouring points is one leg. Three points at 8 steps make two legs and 16
    // drag events, of which only the 16th is the release. Both loops test send_drag each time
    // round, because the effect may stop asking for events partway.
    for (size_t leg = 1; leg < points.size() && instance.send_drag; ++leg) {
      const auto [ax, ay] = points[leg - 1];
      const auto [bx, by] = points[leg];
      // Starts at 1, since the press or the end of the leg before already stands on the leg's
      // first point.
      for (int32_t k = 1; k <= steps && instance.send_drag; ++k) {
        const double f = static_cast<double>(k) / steps;
        // From 0 to 10 in 4 steps the positions are 3, 5, 8 and 10, as lround takes 2.5 to 3 and
        // 7.5 to 8. At the last step f is exactly 1, so the leg ends on the point the script gave.
        const auto x = static_cast<int32_t>(std::lround(ax + (bx - ax) * f));
        const auto y = static_cast<int32_t>(std::lround(ay + (by - ay) * f));
        const bool last = leg + 1 == points.size() && k == steps;
        if (last && !picture.empty()) {
          if (!DrawPanel(instance, false, OutPath(picture))) return;
          // Clearing the name keeps the line after the loops from drawing the picture a second
          // time.
          picture.clear();
        }
        const CommandResult r = driver_.Drag(instance, x, y, last, modifiers.event_bits);
        if (!ReportEvent((last ? "drag release " : "drag ") + At(x, y), r)) return;
      }
    }
    // The effect stopped asking for drag events before the release.
    if (!picture.empty()) DrawPanel(instance, false, OutPath(picture));
  }

  // key NAME|CODE [modifiers]
  void Key(std::istringstream& words) {
    constexpr const char* kUsage = "key backspace|delete|CODE [shift|command|option|control ...]";
    std::string name;
    if (!(words >> name)) throw std::runtime_error("missing key (" + std::string(kUsage) + ")");
    const int32_t code = Parsed(kUsage, [&] { return KeyCode(name); });
    Modifiers modifiers;
    std::string word;
    while (words >> word) {
      if (!AddModifier(word, modifiers)) throw std::runtime_error("unknown modifier \"" + word + "\" (" + kUsage + ")");
    }
    Instance& instance = Current();
    Panel(instance);
    const HeldKeys held(driver_, options_.libraries != nullptr, modifiers.keys);
    ReportEvent("key", driver_.Key(instance, code));
  }

  // activate|deactivate|idle-event|close [comp|layer]: panel events of
  // their own, on the composition panel unless the layer panel is named.
  void PanelState(const std::string& verb, std::istringstream& words) {
    const std::string usage = verb + " [comp|layer]";
    std::string which = "comp";
    if (std::string word; words >> word) which = word;
    if (which != "comp" && which != "layer") throw std::runtime_error(usage);
    NoMore(words, usage);
    Instance& instance = Current();
    if (verb == "close") {
      // Closing does not go through Panel, which would open a context just to close it again.
      PanelContext& panel = which == "layer" ? instance.layer_panel : instance.panel;
      if (!panel.open) throw std::runtime_error("the " + which + " panel has no context open");
      ReportEvent("close", driver_.CloseContext(instance, panel));
      return;
    }
    PanelContext& panel = Panel(instance, which == "layer");
    // Of the verbs sent here only idle-event is left for the last case. It is an event on a panel,
    // unlike the verb "idle", which calls the driver's Idle.
    const int32_t type = verb == "activate" ? LF_Event_ACTIVATE : verb == "deactivate" ? LF_Event_DEACTIVATE : LF_Event_IDLE;
    ReportEvent(verb, driver_.PanelEvent(instance, panel, type));
  }

  // about, dialog, flags: commands 0, 9 and 18.
  void Query(const std::string& verb, std::istringstream& words) {
    NoMore(words, verb);
    if (verb == "about") {
      // The text goes line by line, not as one quoted message.
      const CommandResult r = driver_.About();
      // The copy without its text is what gets printed, while the full result is recorded, so
      // "expect message" can still compare the text.
      CommandResult shown = r;
      shown.message.clear();
      Print("about", shown);
      Record(r);
      // The host breaks the text where it says #{cr}.
      std::string message;
      for (size_t i = 0; i < r.message.size();) {
        // The mark is 5 characters long and is skipped as a whole, so "one#{cr}two" gives two
        // lines. Near the end of the text compare looks at what is left, which is too short to
        // match.
        const bool brk = r.message.compare(i, 5, "#{cr}") == 0;
        message += brk ? '\n' : r.message[i];
        i += brk ? 5 : 1;
      }
      std::istringstream text(message);
      for (std::string line; std::getline(text, line);) {
        // getline splits at the line feed alone, so a text with carriage returns before it would
        // carry them into the log.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out_ << "  about: " << line << "\n";
      }
      return;
    }
    if (verb == "dialog") return Report("dialog", driver_.DoDialog(Current()));
    const CommandResult r = driver_.QueryDynamicFlags(Current());
    Report("flags", r);
    out_ << "  flags " << Hex(r.out_flags) << ", second flags " << Hex(r.out_flags2) << "\n";
  }

  // Checks one fact, for most kinds about the latest command. A mismatch is counted and the script
  // goes on, while an unknown kind or a missing number throws.
  void Expect(std::istringstream& words) {
    std::string what;
    words >> what;
    if (what == "error") {
      const int64_t code = Number<int64_t>(words, "error code");
      if (last_.error != code) Fail("expected error " + std::to_string(code) + ", got " + std::to_string(last_.error));
      // Cleared after a mismatch as well, because that has been counted just above and the next
      // line would count the same error again.
      pending_error_.reset();
    } else if (what == "flag") {
      const int64_t flag = Number<int64_t>(words, "flag");
      // The number may hold several bits. All of them must be set, and others do not matter: 0x6
      // passes against 0x7 and fails against 0x4.
      if ((last_.out_flags & flag) != flag) Fail("expected flag " + Hex(flag) + " in " + Hex(last_.out_flags));
    } else if (what == "message") {
      const std::string text = Rest(words);
      // As the effect wrote it, or as the host shows it.
      if (last_.message != text && host::ShownText(last_.message) != text)
        Fail("expected message \"" + text + "\", got \"" + last_.message + "\"");
    } else if (what == "warning") {
      const std::string text = Rest(words);
      // Only warnings match here; an error report with the same text does not.
      const bool shown = std::any_of(line_reports_.begin(), line_reports_.end(),
                                     [&](const EffectReport& r) { return !r.error && r.text == text; });
      if (!shown) Fail("expected the warning \"" + text + "\"" + ReportsOfLine());
    } else if (what == "reports") {
      const int64_t n = Number<int64_t>(words, "report count");
      if (line_report_count_ != n)
        Fail("expected " + std::to_string(n) + " reports" + ReportsOfLine());
    } else if (what == "pixel") {
      // Each number has its own declarator because those are evaluated from left to right, as the
      // script lists them. As arguments of a single call they could be read in another order.
      const int32_t x = Number<int32_t>(words, "x"), y = Number<int32_t>(words, "y");
      const int32_t a = Number<int32_t>(words, "alpha"), r = Number<int32_t>(words, "red");
      const int32_t g = Number<int32_t>(words, "green"), b = Number<int32_t>(words, "blue");
      const Image& image = last_.image;
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) return Fail("no pixel " + std::to_string(x) + "," + std::to_string(y));
      const LF_PixelFloat& p = image.At(x, y);
      // Channels are compared on a scale of 0 to 255 whatever depth was rendered, and a difference
      // of 1 passes. A value of 0.5 is 127.5, so both 127 and 128 match it.
      const auto near = [](float c, int32_t v) { return std::abs(c * 255.0f - v) <= 1.0f; };
      if (!near(p.alpha, a) || !near(p.red, r) || !near(p.green, g) || !near(p.blue, b)) {
        std::ostringstream got;
        got << std::lround(p.alpha * 255) << " " << std::lround(p.red * 255) << " " << std::lround(p.green * 255) << " "
            << std::lround(p.blue * 255);
        Fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + got.str());
      }
    } else if (what == "size") {
      const int32_t w = Number<int32_t>(words, "width"), h = Number<int32_t>(words, "height");
      if (last_.image.width != w || last_.image.height != h)
        Fail("expected a " + std::to_string(w) + "x" + std::to_string(h) + " image, got " +
             std::to_string(last_.image.width) + "x" + std::to_string(last_.image.height));
    } else if (what == "params") {
      const int64_t n = Number<int64_t>(words, "parameter count");
      const size_t have = Current().effect->params.size();
      // The sign is tested first, since a negative number cast to size_t would turn into a very
      // large count.
      if (n < 0 || have != static_cast<size_t>(n)) Fail("expected " + std::to_string(n) + " parameters, have " + std::to_string(have));
    } else if (what == "commands") {
      // The script lists every command since the start of the run, the global setup included, and
      // not just those of the line before.
      std::vector<int32_t> expected;
      std::string c;
      while (words >> c) expected.push_back(ParseNumber<int32_t>(c));
      if (commands_overflowed_) {
        Fail("more than " + std::to_string(kComparedCommands) + " commands to compare");
      } else if (expected != commands_) {
        std::ostringstream got;
        for (const auto k : commands_) got << " " << k;
        Fail("command order was" + got.str());
      }
    } else if (what == "registration") {
      const Registration& r = driver_.GetModule().GetRegistration();
      std::string match, entry;
      words >> match >> entry;
      const int32_t v1 = Number<int32_t>(words, "number"), v2 = Number<int32_t>(words, "number"),
                    v3 = Number<int32_t>(words, "number");
      // Words end at spaces, so the script writes a match name that contains spaces with
      // underscores in their place.
      std::replace(match.begin(), match.end(), '_', ' ');
      if (r.match_name != match || r.entry_point_name != entry || r.kind != 0x65464b54 || r.v1 != v1 || r.v2 != v2 ||
          r.v3 != v3 || r.calls != 1)
        Fail("registration differs");
    } else {
      throw std::runtime_error("unknown expectation \"" + what + "\"");
    }
    out_ << "expect " << what << ": " << (failures_ == failures_seen_ ? "ok" : "FAILED") << "\n";
    failures_seen_ = failures_;
  }

  // ", the line showed: ..." or ", the line showed none".
  std::string ReportsOfLine() const {
    if (line_reports_.empty()) return ", the line showed none";
    std::string shown = ", the line showed:";
    for (const auto& r : line_reports_) shown += " \"" + ReportLine(r) + "\"";
    return shown;
  }

  Driver& driver_;
  host::Host& host_;
  std::ostream& out_;
  ScriptOptions options_;
  int failures_ = 0;
  // The value of failures_ when the last expect printed its verdict; a higher count at the next
  // one makes that verdict FAILED.
  int failures_seen_ = 0;
  int renders_ = 0;
  // The layer of the latest footage line, which apply and open work on.
  int32_t layer_id_ = 0;
  PanelView view_;
  // Set from the latest command alone, so a command that succeeds empties it.
  std::optional<LF_Err> pending_error_;
  std::vector<int32_t> commands_;
  bool commands_overflowed_ = false;
  CommandResult last_;
  EffectEvents events_;
  int analyses_seen_ = 0;  // the analyses and solves a wait has ended on
  int solves_seen_ = 0;
  bool waited_ = false;
  std::string stop_reason_;  // once set, the lines after the current one are not run
  WalkSummary summary_;
  // Shown by the last line that was not an expect: how many, and the first
  // kKeptLineReports of them.
  std::vector<EffectReport> line_reports_;
  int64_t line_report_count_ = 0;
};

}  // namespace

// The runner lives for this one call, so nothing it has counted or kept carries over to another
// script. Effects still applied at the end are removed before the call returns.
int RunScript(Driver& driver, std::istream& script, std::ostream& out, const ScriptOptions& options) {
  return Runner(driver, out, options).Run(script);
}

}  // namespace lumora::driver
