// Scoped holders of host parameters and handles for one command.
#pragma once

#include <memory>

#include "lumora/LF_Records.h"

namespace qel::analysis::effect {

// A parameter taken out of the host; returned (checked in) when destroyed.
class ScParamCheckout {
 public:
  // Checks the parameter of `index` out at the command's current time; a
  // refusal is thrown as its integer code.
  ScParamCheckout(const LF_InData* in_data, int32_t index);
  // Never throws: the check-in's result is ignored.
  ~ScParamCheckout();
  ScParamCheckout(const ScParamCheckout&) = delete;
  ScParamCheckout& operator=(const ScParamCheckout&) = delete;

  const LF_ParamDef& Def() const { return *def_; }

 private:
  std::unique_ptr<LF_ParamDef> def_;
  bool checked_out_ = false;
  const LF_InData* in_data_;
};

// A host handle locked for the holder's life; a none handle locks nothing.
class ScopedHandleLock {
 public:
  ScopedHandleLock() = default;
  ScopedHandleLock(const LF_InData* in_data, LF_Handle handle);
  // Never throws.
  ~ScopedHandleLock();
  ScopedHandleLock(ScopedHandleLock&& other) noexcept;
  ScopedHandleLock& operator=(ScopedHandleLock&& other) noexcept;
  ScopedHandleLock(const ScopedHandleLock&) = delete;
  ScopedHandleLock& operator=(const ScopedHandleLock&) = delete;

  void* Data() const { return data_; }
  LF_Handle Handle() const { return handle_; }

 private:
  void Unlock() noexcept;

  void* data_ = nullptr;
  LF_Handle handle_ = nullptr;
  const LF_InData* in_data_ = nullptr;
};

}  // namespace qel::analysis::effect
