/*
 * Ties a host suite to an object's lifetime: construction either yields a usable suite pointer or
 * throws, and destruction gives the suite back.
 */
#include "qel/effect/SuiteScoper.h"

#include "lumora/LF_Constants.h"
#include "qel/effect/ReturnMessage.h"

namespace qel::effect {

SuiteHolder::SuiteHolder(const LF_InData* in_data, const char* name, int32_t version, LF_OutData* out_data,
                         const char* message)
    : name_(name), version_(version) {
  basic_ = in_data != nullptr ? in_data->basic_suite : nullptr;
  const void* suite = nullptr;
  // A missing basic suite or function counts as error 1 and takes the same path as a host refusal.
  const LF_Err error =
      basic_ != nullptr && basic_->AcquireSuite != nullptr ? basic_->AcquireSuite(name, version, &suite) : 1;
  if (error != 0 || suite == nullptr) {
    if (out_data != nullptr) ShowReturnMessage(in_data, out_data, message != nullptr ? message : kCannotAcquireSuite);
    // Throwing from the constructor means the destructor does not run, so a refused suite is not
    // released.
    throw static_cast<int32_t>(LF_Err_CANNOT_ACQUIRE_SUITE);
  }
  suite_ = suite;
}

SuiteHolder::~SuiteHolder() {
  if (suite_ == nullptr || basic_->ReleaseSuite == nullptr) return;
  // An exception leaving a destructor would end the program, above all during unwinding.
  try {
    basic_->ReleaseSuite(name_, version_);
  } catch (...) {
  }
}

}  // namespace qel::effect
