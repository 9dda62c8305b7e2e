#include "qel/effect/SuiteHelpers.h"

#include "lumora/PF_Constants.h"
#include "lumora/suites/PennixSuites.h"
#include "qel/effect/ReturnMessage.h"

namespace qel::effect {
namespace {

struct SuiteName {
  const char* name;
  int32_t version;
};

constexpr SuiteName kPennixSuites[4] = {
    {PENNIX_DRAWSUITE1_NAME, PENNIX_DRAWSUITE1_VERSION},
    {PENNIX_SUPPLIERSUITE1_NAME, PENNIX_SUPPLIERSUITE1_VERSION},
    {PENNIX_SURFACESUITE2_NAME, PENNIX_SURFACESUITE2_VERSION},
    {PENNIX_PATHSUITE1_NAME, PENNIX_PATHSUITE1_VERSION},
};

const SPBasicSuite* BasicOf(const PF_InData* in_data) { return in_data != nullptr ? in_data->pica_basicP : nullptr; }

}  // namespace

PF_Err AcquireSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                    const char* message, const void** suite) {
  const SPBasicSuite* basic = BasicOf(in_data);
  if (basic != nullptr && suite != nullptr) {
    basic->AcquireSuite(name, version, suite);
    if (*suite != nullptr) return PF_Err_NONE;
  }
  ShowReturnMessage(in_data, out_data, message != nullptr ? message : kCannotAcquireSuite);
  return PF_Err_SUITE_HELPER;
}

PF_Err ReleaseSuite(const PF_InData* in_data, PF_OutData* out_data, const char* name, int32_t version,
                    const char* message) {
  if (const SPBasicSuite* basic = BasicOf(in_data)) {
    basic->ReleaseSuite(name, version);
    return PF_Err_NONE;
  }
  ShowReturnMessage(in_data, out_data, message != nullptr ? message : kCannotReleaseSuite);
  return PF_Err_SUITE_HELPER;
}

PF_Err AcquirePennixSuites(const PF_InData* in_data, PF_OutData* out_data, PennixSuites* suites) {
  if (suites == nullptr) {
    ShowReturnMessage(in_data, out_data, kNullPennixSuites);
    return PF_Err_LAYER_REJECTED;
  }
  const void** places[4] = {&suites->draw, &suites->supplier, &suites->surface, &suites->path};
  for (int i = 0; i < 4; ++i) {
    if (AcquireSuite(in_data, out_data, kPennixSuites[i].name, kPennixSuites[i].version, nullptr, places[i]) != 0) {
      return PF_Err_SUITE_HELPER;
    }
  }
  return PF_Err_NONE;
}

PF_Err ReleasePennixSuites(const PF_InData* in_data, PF_OutData* out_data) {
  for (const SuiteName& suite : kPennixSuites) ReleaseSuite(in_data, out_data, suite.name, suite.version, nullptr);
  return PF_Err_NONE;
}

}  // namespace qel::effect
