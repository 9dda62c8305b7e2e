// A GenericEffect that logs each operation it runs and, when told, fails
// in it. It lives in the tests and in the test module alike, so its script
// and its log go through the core library, which both share: the debug
// database says what to do, the trace category "RecordingEffect" (level 1)
// receives one line "RecordingEffect <operation>\r\n" per operation.
#pragma once

#include <string>

#include "qel/effect/GenericEffect.h"

namespace vistrel::testing {

// Debug-database keys of the script:
//   "RecordingEffect/<Operation>": "throw 514" (an integer), "bad_alloc",
//     "runtime_error" or "message" (writes "Shown." with flag 0x100);
//   "RecordingEffect/Report": "throw 7" makes both reports throw the integer
//     after acquiring nothing; otherwise they post their message;
//   "RecordingEffect/AddParam/<index>": a code AddParam returns;
//   "RecordingEffect/ParamCount": how many indices ParamsSetup adds (default 3).
inline constexpr const char* kRecordingCategory = "RecordingEffect";

class RecordingEffect : public qel::effect::GenericEffect {
 public:
  using GenericEffect::GenericEffect;

  void About() override { Run("About"); }
  void FrameSetup() override { Run("FrameSetup"); }
  void GlobalSetup() override { Run("GlobalSetup"); }
  void QueryDynamicFlags() override { Run("QueryDynamicFlags"); }
  void ParamsSetup() override;
  void GlobalSetdown() override { Run("GlobalSetdown"); }
  void SequenceSetup() override { Run("SequenceSetup"); }
  void SequenceResetup() override { Run("SequenceResetup"); }
  void SequenceFlatten() override { Run("SequenceFlatten"); }
  void GetFlattenedSequenceData() override { Run("GetFlattenedSequenceData"); }
  void DoDialog() override { Run("DoDialog"); }
  void UserChangedParam() override { Run("UserChangedParam"); }
  void UpdateParamsUI() override { Run("UpdateParamsUI"); }
  void SequenceSetdown() override { Run("SequenceSetdown"); }
  void IdlePoll() override { Run("IdlePoll"); }
  void Render() override { Run("Render"); }
  void SmartPreRender() override { Run("SmartPreRender"); }
  void SmartRender() override { Run("SmartRender"); }
  void ArbitraryCallback() override { Run("ArbitraryCallback"); }
  void NewContext() override { Run("NewContext"); }
  void Activate() override { Run("Activate"); }
  void DoClick() override { Run("DoClick"); }
  void Drag() override { Run("Drag"); }
  void Draw() override { Run("Draw"); }
  void Deactivate() override { Run("Deactivate"); }
  void CloseContext() override { Run("CloseContext"); }
  void Idle() override { Run("Idle"); }
  void AdjustCursor() override { Run("AdjustCursor"); }
  void KeyDown() override { Run("KeyDown"); }
  void MouseExited() override { Run("MouseExited"); }

  void ReportOutOfMemoryError() override;
  void ReportUnknownError() override;
  int32_t AddParam(int32_t index) override;

 private:
  void Run(const std::string& operation);
  void Report(const std::string& operation, const char* key);
};

}  // namespace vistrel::testing
