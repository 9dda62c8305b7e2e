/*
 * Acquires and releases host suites by return code, writing the message itself on failure. The
 * Pennix pair applies these calls to a fixed table of four suites. Nothing is released
 * automatically, so callers must balance each successful acquisition themselves.
 */
#include "qel/effect/SuiteHelpers.h"

#include "lumora/LF_Constants.h"
#include "lumora/suites/PennixSuites.h"
#include "qel/effect/ReturnMessage.h"

namespace qel::effect {
namespace {

struct SuiteName {
  const char* name;
  int32_t version;
};

// The order must match the places array in AcquirePennixSuites, which is walked with the same
// index.
constexpr SuiteName kPennixSuites[4] = {
    {PENNIX_DRAWSUITE1_NAME, PENNIX_DRAWSUITE1_VERSION},
    {PENNIX_SUPPLIERSUITE1_NAME, PENNIX_SUPPLIERSUITE1_VERSION},
    {PENNIX_SURFACESUITE2_NAME, PENNIX_SURFACESUITE2_VERSION},
    {PENNIX_PATHSUITE1_NAME, PENNIX_PATHSUITE1_VERSION},
};

const LF_BasicSuite* BasicOf(const LF_InData* in_data) { return in_data != nullptr ? in_data->basic_suite : nullptr; }

}  // namespace

LF_Err AcquireSuite(const LF_InData* in_data, LF_OutData* out_data, const char* name, int32_t version,
                    const char* message, const void** suite) {
  const LF_BasicSuite* basic = BasicOf(in_data);
  if (basic != nullptr && suite != nullptr) {
    // The host's return code is ignored and the pointer decides, so *suite must be null on entry;
    // a leftover value would count as success.
    basic->AcquireSuite(name, version, suite);
    if (*suite != nullptr) return LF_Err_NONE;
  }
  // Also reached without a basic suite or a place to store the result.
  ShowReturnMessage(in_data, out_data, message != nullptr ? message : kCannotAcquireSuite);
  return LF_Err_SUITE_HELPER;
}

LF_Err ReleaseSuite(const LF_InData* in_data, LF_OutData* out_data, const char* name, int32_t version,
                    const char* message) {
  if (const LF_BasicSuite* basic = BasicOf(in_data)) {
    // The host's result is dropped, so 0 means the release was requested, not that the host
    // accepted it.
    basic->ReleaseSuite(name, version);
    return LF_Err_NONE;
  }
  ShowReturnMessage(in_data, out_data, message != nullptr ? message : kCannotReleaseSuite);
  return LF_Err_SUITE_HELPER;
}

LF_Err AcquirePennixSuites(const LF_InData* in_data, LF_OutData* out_data, PennixSuites* suites) {
  if (suites == nullptr) {
    ShowReturnMessage(in_data, out_data, kNullPennixSuites);
    return LF_Err_LAYER_REJECTED;
  }
  const void** places[4] = {&suites->draw, &suites->supplier, &suites->surface, &suites->path};
  for (int i = 0; i < 4; ++i) {
    // Stopping here undoes nothing: if the third suite is refused, the first two stay acquired and
    // their pointers stay in the record.
    if (AcquireSuite(in_data, out_data, kPennixSuites[i].name, kPennixSuites[i].version, nullptr, places[i]) != 0) {
      return LF_Err_SUITE_HELPER;
    }
  }
  return LF_Err_NONE;
}

LF_Err ReleasePennixSuites(const LF_InData* in_data, LF_OutData* out_data) {
  // A failed release does not stop the loop, though it still writes its message and flag.
  for (const SuiteName& suite : kPennixSuites) ReleaseSuite(in_data, out_data, suite.name, suite.version, nullptr);
  return LF_Err_NONE;
}

}  // namespace qel::effect
