// Drives RecordingEffect through the command entry and collects the
// operations it ran.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "qel/effect/EffectEntry.h"
#include "teskcore/debug/DebugDatabase.h"
#include "teskcore/debug/Trace.h"
#include "tests/effect/host_fixture.h"
#include "tests/support/recording_effect.h"

namespace vistrel::testing {

using Ops = std::vector<std::string>;

// Collects what the recording effect did from the core library's trace: a sink keeps the lines
// that begin with the recording category, and Operations hands them over. Instructions travel the
// other way, as entries in the debug database under the same category. Sink, trace level and
// entries belong to the whole process, so the destructor takes them back for the next test.
class RecordingTest : public EffectHostTest {
 protected:
  RecordingTest() {
    teskcore::debug::SetTraceLevel(kRecordingCategory, 1);
    previous_sink_ = teskcore::debug::SetTraceSink([this](std::string_view line) {
      const std::string prefix = std::string(kRecordingCategory) + " ";
      // The sink receives the lines of other categories too, and these are dropped.
      if (line.substr(0, prefix.size()) != prefix) return;
      std::string operation(line.substr(prefix.size()));
      // Counts on the line end being there: "Render\r\n" becomes "Render".
      operation.resize(operation.size() - 2);  // "\r\n"
      // Operations may run on several threads at once, and each one's line arrives here.
      const std::lock_guard lock(mutex_);
      operations_.push_back(operation);
    });
  }
  ~RecordingTest() override {
    // The sink goes first, since it captures `this` and writes to members that are about to end.
    teskcore::debug::SetTraceSink(previous_sink_);
    teskcore::debug::ClearTraceLevel(kRecordingCategory);
    for (const std::string& key : script_keys_) teskcore::debug::DebugDatabase::Instance().RemoveEntry(key);
  }

  void Script(const std::string& key, const std::string& action) {
    const std::string full = std::string(kRecordingCategory) + "/" + key;
    teskcore::debug::DebugDatabase::Instance().SetEntry(full, action);
    // A key scripted twice is listed twice, so its removal is also asked for twice.
    script_keys_.push_back(full);
  }

  LF_Err Command(int32_t command, void* extra = nullptr) {
    return qel::effect::DispatchCommand<RecordingEffect>(static_cast<uint32_t>(command), &in, &out, nullptr,
                                                         nullptr, extra);
  }

  std::vector<std::string> Operations() {
    const std::lock_guard lock(mutex_);
    // Takes the record and leaves it empty under one lock, so no line falls between reading and
    // clearing.
    return std::exchange(operations_, {});
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> operations_;
  std::vector<std::string> script_keys_;
  teskcore::debug::TraceSink previous_sink_;
};

}  // namespace vistrel::testing
