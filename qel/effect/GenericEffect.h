// The effect object of one host command: the six records the host passed,
// and the host commands and panel events as virtual operations that do
// nothing unless a derived effect gives them a body.
#pragma once

#include <cstdint>

#include "lumora/LF_Records.h"

namespace qel::effect {

class GenericEffect {
 public:
  GenericEffect(uint32_t command, LF_InData* in_data, LF_OutData* out_data, LF_ParamDef** params,
                LF_LayerWorld* output, void* extra)
      : command_(command), in_data_(in_data), out_data_(out_data), params_(params), output_(output), extra_(extra) {}
  virtual ~GenericEffect() = default;
  GenericEffect(const GenericEffect&) = delete;
  GenericEffect& operator=(const GenericEffect&) = delete;

  // Host commands, in the order of the virtual table. Failures are thrown
  // (an integer host code, or any exception); the entry turns them into the
  // command's result.
  virtual void About() {}
  virtual void FrameSetup() {}
  virtual void GlobalSetup() {}
  virtual void QueryDynamicFlags() {}
  virtual void ParamsSetup() {}
  virtual void GlobalSetdown() {}
  virtual void SequenceSetup() {}
  virtual void SequenceResetup() {}
  virtual void SequenceFlatten() {}
  virtual void GetFlattenedSequenceData() {}
  virtual void DoDialog() {}
  virtual void UserChangedParam() {}
  virtual void UpdateParamsUI() {}
  virtual void SequenceSetdown() {}
  virtual void IdlePoll() {}
  virtual void Render() {}
  virtual void SmartPreRender() {}
  virtual void SmartRender() {}
  virtual void ArbitraryCallback() {}

  // Panel events of command 15.
  virtual void NewContext() {}
  virtual void Activate() {}
  virtual void DoClick() {}
  virtual void Drag() {}
  virtual void Draw() {}
  virtual void Deactivate() {}
  virtual void CloseContext() {}
  virtual void Idle() {}
  virtual void AdjustCursor() {}
  virtual void KeyDown() {}
  virtual void MouseExited() {}
  // Calls the operation of the event record's type (the extra block); types
  // 8 and above 11 call nothing.
  virtual void HandleEvent();

  // Called by the entry when an operation threw std::bad_alloc, or anything
  // but an integer; they post their message and may throw themselves.
  virtual void ReportOutOfMemoryError() = 0;
  virtual void ReportUnknownError() = 0;

  // Adds the parameter of one index; 0 for success, else a host code.
  virtual int32_t AddParam(int32_t index) = 0;

  // AddParam for every index in [from, to), ascending; the first non-zero
  // result is thrown and ends the loop, leaving the parameters before it in
  // place and the parameter count as it was. Afterwards the count is
  // to - from.
  void AddParamRange(int32_t from, int32_t to);

  uint32_t GetCommand() const { return command_; }
  LF_InData* GetInData() const { return in_data_; }
  LF_OutData* GetOutData() const { return out_data_; }
  LF_ParamDef** GetParams() const { return params_; }
  LF_LayerWorld* GetOutput() const { return output_; }
  void* GetExtra() const { return extra_; }

 private:
  uint32_t command_;
  LF_InData* in_data_;
  LF_OutData* out_data_;
  LF_ParamDef** params_;
  LF_LayerWorld* output_;
  void* extra_;
};

}  // namespace qel::effect
