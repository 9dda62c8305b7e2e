// A host suite held for the scope of one operation.
#pragma once

#include <cstdint>

#include "lumora/LF_Records.h"

namespace qel::effect {

// Acquires the suite by name and version when made and releases it by the
// same name and version when destroyed. A refused acquisition sets flag
// 0x100, writes `message` (default "Not able to acquire QXFX Suite.") when
// there is an output record, then throws 13. The name must outlive the
// holder (a literal).
class SuiteHolder {
 public:
  SuiteHolder(const LF_InData* in_data, const char* name, int32_t version, LF_OutData* out_data = nullptr,
              const char* message = nullptr);
  // Never throws: the release's result is ignored.
  ~SuiteHolder();
  SuiteHolder(const SuiteHolder&) = delete;
  SuiteHolder& operator=(const SuiteHolder&) = delete;

  const void* Get() const { return suite_; }

 private:
  const void* suite_ = nullptr;
  const LF_BasicSuite* basic_ = nullptr;
  const char* name_;
  int32_t version_;
};

// The same, typed by the suite's function table.
template <class Suite>
class SuiteScoper : public SuiteHolder {
 public:
  using SuiteHolder::SuiteHolder;
  const Suite* operator->() const { return static_cast<const Suite*>(Get()); }
  const Suite& operator*() const { return *static_cast<const Suite*>(Get()); }
};

// Throws a non-zero host result as the integer it is.
inline void ThrowIfError(LF_Err error) {
  if (error != 0) throw static_cast<int32_t>(error);
}

}  // namespace qel::effect
