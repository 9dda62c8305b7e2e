/*
 * Logs each operation and then acts on the script entry of the same name, which can post a message
 * or throw. The logging comes first, so an operation that throws still leaves its trace line. The
 * two report methods share one script entry, while other operations look up their own.
 */
#include "tests/support/recording_effect.h"

#include <new>
#include <stdexcept>

#include "qel/effect/Localization.h"
#include "qel/effect/ReturnMessage.h"
#include "teskcore/debug/DebugDatabase.h"
#include "teskcore/debug/Trace.h"
#include "teskcore/utility/ReplaceInString.h"

namespace vistrel::testing {
namespace {

std::string Entry(const std::string& key) {
  return teskcore::debug::DebugDatabase::Instance().GetEntry(std::string(kRecordingCategory) + "/" + key, "");
}

void Log(const std::string& operation) {
  if (teskcore::debug::TraceEnabled(kRecordingCategory, 1, true)) {
    teskcore::debug::Trace(std::string(kRecordingCategory) + " " + operation + "\r\n");
  }
}

void ThrowIfScripted(const std::string& action) {
  // For "throw 514" the prefix is six characters long, so the rest parses as 514. The cast fixes
  // the thrown type, because a handler matches an integer exception by its exact type.
  if (action.rfind("throw ", 0) == 0) throw static_cast<int32_t>(std::stoi(action.substr(6)));
  if (action == "bad_alloc") throw std::bad_alloc();
  if (action == "runtime_error") throw std::runtime_error("scripted failure");
}

}  // namespace

void RecordingEffect::Run(const std::string& operation) {
  Log(operation);
  const std::string action = Entry(operation);
  if (action == "message") {
    qel::effect::ShowReturnMessage(GetInData(), GetOutData(), "Shown.");
    return;
  }
  ThrowIfScripted(action);
}

void RecordingEffect::ParamsSetup() {
  // A scripted throw here leaves before any parameter is added.
  Run("ParamsSetup");
  const std::string count = Entry("ParamCount");
  AddParamRange(0, count.empty() ? 3 : std::stoi(count));
}

int32_t RecordingEffect::AddParam(int32_t index) {
  Log("AddParam " + std::to_string(index));
  // A scripted code returns at once, so the host is not asked to add this parameter.
  if (const std::string code = Entry("AddParam/" + std::to_string(index)); !code.empty()) return std::stoi(code);
  LF_ParamDef def{};
  def.param_type = LF_Param_FLOAT_SLIDER;
  // Ids start at 1: index 0 gets id 1.
  def.head.id = index + 1;
  const std::string name = "Param " + std::to_string(index);
  // copy writes no terminator; the zeroed struct and the byte held back supply it.
  name.copy(def.name, sizeof def.name - 1);
  return GetInData()->host.add_param(GetInData()->effect_ref, -1, &def);
}

void RecordingEffect::Report(const std::string& operation, const char* key) {
  Log(operation);
  // Thrown before the text is built, so nothing has been posted by then.
  ThrowIfScripted(Entry("Report"));
  const auto text = teskcore::utility::ReplaceInString(qel::effect::LocalizeString(key), {u"0"});
  qel::effect::PostHostMessage(GetInData(), GetOutData(), text);
}

void RecordingEffect::ReportOutOfMemoryError() {
  Report("ReportOutOfMemoryError", "$$$/QX/Vistrel/OutOfMemoryError=Vistrel out of memory on frame @0.");
}

void RecordingEffect::ReportUnknownError() {
  Report("ReportUnknownError", "$$$/QX/Vistrel/GenericError=unknown exception on frame @0 in Vistrel.");
}

}  // namespace vistrel::testing
