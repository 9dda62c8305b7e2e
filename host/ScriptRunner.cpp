#include "host/ScriptRunner.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <iomanip>
#include <istream>
#include <optional>
#include <ostream>
#include <sstream>
#include <vector>

#include "host/Footage.h"
#include "lumora/PF_Constants.h"

namespace lumora::driver {
namespace {

std::string Hex(int64_t v) {
  std::ostringstream s;
  s << "0x" << std::hex << v;
  return s.str();
}

std::string Rest(std::istringstream& in) {
  std::string rest;
  std::getline(in, rest);
  const auto first = rest.find_first_not_of(' ');
  return first == std::string::npos ? "" : rest.substr(first);
}

int64_t ParseInt(const std::string& text) { return std::stoll(text, nullptr, 0); }

class Runner {
 public:
  Runner(Driver& driver, std::ostream& out, const ScriptOptions& options)
      : driver_(driver), host_(driver.GetHost()), out_(out), options_(options) {}

  int Run(std::istream& script) {
    const Registration& r = driver_.GetModule().GetRegistration();
    out_ << "register \"" << r.name_key << "\" \"" << r.match_name << "\" \"" << r.category_key << "\" \""
         << r.entry_point_name << "\" " << Hex(r.kind) << " " << r.v1 << " " << r.v2 << " " << r.v3 << "\n";
    Report("global setup", driver_.GlobalSetup());
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
      ++number;
      const auto first = line.find_first_not_of(" \t");
      if (first == std::string::npos || line[first] == '#') continue;
      std::istringstream words(line.substr(first));
      std::string verb;
      words >> verb;
      if (verb != "expect") CheckPendingError();
      try {
        Execute(verb, words);
      } catch (const std::exception& e) {
        Fail("line " + std::to_string(number) + ": " + e.what());
      }
    }
    CheckPendingError();
    while (!driver_.Instances().empty()) Report("remove", driver_.Remove(const_cast<Instance&>(driver_.Instances().front())));
    Report("global setdown", driver_.GlobalSetdown());
    CheckPendingError();
    std::vector<std::string> problems = host_.EndRun();
    for (const auto& f : host_.GetLedger().Flags()) problems.push_back(f);
    if (problems.empty()) {
      out_ << "ledger: balanced\n";
    } else {
      for (const auto& p : problems) out_ << "ledger: " << p << "\n";
      ++failures_;
    }
    out_ << (failures_ ? "FAILED " + std::to_string(failures_) : std::string("PASSED")) << "\n";
    return failures_ ? 1 : 0;
  }

 private:
  void Fail(const std::string& why) {
    out_ << "fail: " << why << "\n";
    ++failures_;
  }

  void CheckPendingError() {
    if (pending_error_) Fail("unexpected error " + std::to_string(*pending_error_));
    pending_error_.reset();
  }

  void Report(const std::string& what, const CommandResult& r) {
    out_ << what << ": command " << r.command << " -> " << r.error;
    if (r.out_flags) out_ << " flags " << Hex(r.out_flags);
    if (!r.message.empty()) out_ << " \"" << r.message << "\"";
    out_ << "\n";
    for (const auto& line : r.info_lines) out_ << "  info: " << line << "\n";
    for (const auto& u : r.unbalanced) {
      out_ << "  ledger: command " << r.command << " left open " << u << "\n";
      ++failures_;
    }
    commands_.push_back(r.command);
    last_ = r;
    pending_error_ = r.error ? std::optional<PF_Err>(r.error) : std::nullopt;
  }

  Instance& Current() {
    if (driver_.Instances().empty()) throw std::runtime_error("no effect applied");
    return const_cast<Instance&>(driver_.Instances().back());
  }

  void Execute(const std::string& verb, std::istringstream& words) {
    if (verb == "footage") return Footage(words);
    if (verb == "apply") {
      if (layer_id_ == 0) throw std::runtime_error("apply needs footage first");
      std::vector<CommandResult> results;
      driver_.Apply(layer_id_, &results);
      for (const auto& r : results) Report("apply", r);
      return;
    }
    if (verb == "time") {
      int32_t frame = 0;
      words >> frame;
      driver_.SetFrame(Current(), frame);
      out_ << "time: frame " << frame << "\n";
      return;
    }
    if (verb == "param") {
      int32_t index = 0;
      double value = 0;
      words >> index >> value;
      return Report("param " + std::to_string(index), driver_.SetParam(Current(), index, value));
    }
    if (verb == "button") {
      int32_t index = 0;
      words >> index;
      return Report("button " + std::to_string(index), driver_.PressButton(Current(), index));
    }
    if (verb == "idle") {
      int n = 1;
      words >> n;
      for (int i = 0; i < n; ++i) Report("idle", driver_.Idle(Current()));
      return;
    }
    if (verb == "render") return Render(words);
    if (verb == "click" || verb == "drag" || verb == "key") return PanelEvent(verb, words);
    if (verb == "menu" || verb == "confirm" || verb == "savefile") {
      // Scripted dialog answers belong to the interface library.
      if (!options_.ui_answers) {
        out_ << verb << ": not available without the interface library\n";
        return;
      }
      out_ << verb << ": " << options_.ui_answers(verb, Rest(words)) << "\n";
      return;
    }
    if (verb == "fail") {
      int nth = 0;
      int64_t code = 0;
      std::string n_text, code_text;
      words >> n_text >> code_text;
      nth = static_cast<int>(ParseInt(n_text));
      code = ParseInt(code_text);
      const std::string call = Rest(words);
      host_.Injector().Fail(call, nth, static_cast<PF_Err>(code));
      out_ << "fail: call " << nth << " of \"" << call << "\" returns " << code << "\n";
      return;
    }
    if (verb == "flatten") return Report("flatten", driver_.Flatten(Current()));
    if (verb == "restore") return Report("restore", driver_.Restore(Current()));
    if (verb == "remove") return Report("remove", driver_.Remove(Current()));
    if (verb == "strict") {
      host_.GetSettings().strict = Rest(words) != "off";
      return;
    }
    if (verb == "expect") return Expect(words);
    throw std::runtime_error("unknown verb \"" + verb + "\"");
  }

  void Footage(std::istringstream& words) {
    int32_t w = 0, h = 0, frames = 1, fps = 25;
    words >> w >> h >> frames >> fps;
    if (w <= 0 || h <= 0 || frames <= 0 || fps <= 0) throw std::runtime_error("footage W H FRAMES [FPS]");
    layer_id_ = AddFootageLayer(host_, w, h, frames, fps);
    out_ << "footage: " << w << "x" << h << ", " << frames << " frames at " << fps << " fps, layer " << layer_id_ << "\n";
  }

  void Render(std::istringstream& words) {
    int32_t depth = 8;
    bool smart = false;
    std::string file;
    std::string word;
    while (words >> word) {
      if (word == "smart") smart = true;
      else if (word == "downsample") words >> Current().downsample;
      else if (word == "file") words >> file;
      else depth = static_cast<int32_t>(ParseInt(word));
    }
    CommandResult first;
    const CommandResult r =
        smart ? driver_.SmartRender(Current(), depth, &first) : driver_.Render(Current(), depth, &first);
    const std::string what = smart ? "render smart" : "render";
    Report(what, first);
    if (r.command != first.command) Report(what, r);
    ++renders_;
    if (!options_.out_dir.empty() && r.image.width > 0) {
      const std::string path = options_.out_dir + "/" + (file.empty() ? "render-" + std::to_string(renders_) + ".pam" : file);
      if (WritePam(r.image, path)) out_ << "  wrote " << path << "\n";
      else Fail("cannot write " + path);
    }
  }

  void PanelEvent(const std::string& verb, std::istringstream& words) {
    Instance& instance = Current();
    if (!context_open_) {
      Report("new context", driver_.NewContext(instance));
      context_open_ = true;
    }
    if (verb == "key") {
      int32_t code = 0;
      words >> code;
      return Report("key", driver_.Key(instance, code));
    }
    if (verb == "click") {
      int32_t x = 0, y = 0, mods = 0;
      int button = 1, clicks = 1;
      std::string word;
      words >> x >> y;
      while (words >> word) {
        if (word == "right") button = 2;
        else if (word == "double") clicks = 2;
        else mods = static_cast<int32_t>(ParseInt(word));
      }
      return Report("click", driver_.Click(instance, x, y, mods, button, clicks));
    }
    std::vector<std::pair<int32_t, int32_t>> points;
    int32_t x = 0, y = 0;
    while (words >> x >> y) points.emplace_back(x, y);
    for (size_t i = 0; i < points.size(); ++i)
      Report("drag", driver_.Drag(instance, points[i].first, points[i].second, i + 1 == points.size()));
  }

  void Expect(std::istringstream& words) {
    std::string what;
    words >> what;
    if (what == "error") {
      std::string code_text;
      words >> code_text;
      const int64_t code = ParseInt(code_text);
      if (last_.error != code) Fail("expected error " + std::to_string(code) + ", got " + std::to_string(last_.error));
      pending_error_.reset();
    } else if (what == "flag") {
      std::string flag_text;
      words >> flag_text;
      const int64_t flag = ParseInt(flag_text);
      if ((last_.out_flags & flag) != flag) Fail("expected flag " + Hex(flag) + " in " + Hex(last_.out_flags));
    } else if (what == "message") {
      const std::string text = Rest(words);
      if (last_.message != text) Fail("expected message \"" + text + "\", got \"" + last_.message + "\"");
    } else if (what == "pixel") {
      int32_t x = 0, y = 0, a = 0, r = 0, g = 0, b = 0;
      words >> x >> y >> a >> r >> g >> b;
      const Image& image = last_.image;
      if (x < 0 || y < 0 || x >= image.width || y >= image.height) return Fail("no pixel " + std::to_string(x) + "," + std::to_string(y));
      const PF_PixelFloat& p = image.At(x, y);
      const auto near = [](float c, int32_t v) { return std::abs(c * 255.0f - v) <= 1.0f; };
      if (!near(p.alpha, a) || !near(p.red, r) || !near(p.green, g) || !near(p.blue, b)) {
        std::ostringstream got;
        got << std::lround(p.alpha * 255) << " " << std::lround(p.red * 255) << " " << std::lround(p.green * 255) << " "
            << std::lround(p.blue * 255);
        Fail("pixel " + std::to_string(x) + "," + std::to_string(y) + " is " + got.str());
      }
    } else if (what == "size") {
      int32_t w = 0, h = 0;
      words >> w >> h;
      if (last_.image.width != w || last_.image.height != h)
        Fail("expected a " + std::to_string(w) + "x" + std::to_string(h) + " image, got " +
             std::to_string(last_.image.width) + "x" + std::to_string(last_.image.height));
    } else if (what == "params") {
      size_t n = 0;
      words >> n;
      const size_t have = Current().effect->params.size();
      if (have != n) Fail("expected " + std::to_string(n) + " parameters, have " + std::to_string(have));
    } else if (what == "commands") {
      std::vector<int32_t> expected;
      std::string c;
      while (words >> c) expected.push_back(static_cast<int32_t>(ParseInt(c)));
      if (expected != commands_) {
        std::ostringstream got;
        for (const auto k : commands_) got << " " << k;
        Fail("command order was" + got.str());
      }
    } else if (what == "registration") {
      const Registration& r = driver_.GetModule().GetRegistration();
      std::string match, entry;
      int32_t v1 = 0, v2 = 0, v3 = 0;
      words >> match >> entry >> v1 >> v2 >> v3;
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

  Driver& driver_;
  host::Host& host_;
  std::ostream& out_;
  ScriptOptions options_;
  int failures_ = 0;
  int failures_seen_ = 0;
  int renders_ = 0;
  int32_t layer_id_ = 0;
  bool context_open_ = false;
  std::optional<PF_Err> pending_error_;
  std::vector<int32_t> commands_;
  CommandResult last_;
};

}  // namespace

int RunScript(Driver& driver, std::istream& script, std::ostream& out, const ScriptOptions& options) {
  return Runner(driver, out, options).Run(script);
}

}  // namespace lumora::driver
