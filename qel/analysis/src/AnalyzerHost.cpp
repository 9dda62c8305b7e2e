/*
 * Wraps the host suite calls that an analysis job needs. Each function acquires its suite for the
 * length of the call and turns a host error code into an exception. A path from MakeTempProject
 * belongs to the caller, who later gives it to DeleteTempProject.
 */
#include "qel/analysis/src/AnalyzerHost.h"

#include "lumora/suites/AnalysisSuites.h"
#include "qel/effect/SuiteScoper.h"

namespace qel::analysis::host {

using qel::effect::SuiteScoper;
using qel::effect::ThrowIfError;

ManagerObject* AcquireConnectionManager(const LF_InData* in_data, LF_OutData* out_data, bool create) {
  const SuiteScoper<AnalysisServerHostSuite1> suite(in_data, ANALYSISSERVERHOSTSUITE1_NAME,
                                                    ANALYSISSERVERHOSTSUITE1_VERSION, out_data);
  void* manager = nullptr;
  // The pointer starts as null and goes back as null if the host succeeds without setting it, so
  // the caller has to test it.
  ThrowIfError(suite->get_connection_manager(create ? 1 : 0, &manager));
  // The host hands out its counted object as it is.
  return static_cast<ManagerObject*>(manager);
}

teskcore::utility::UTF16String MakeTempProject(const LF_InData* in_data, LF_OutData* out_data,
                                               const teskcore::utility::Guid& source) {
  const SuiteScoper<AnalysisHostSuite2> suite(in_data, ANALYSISHOSTSUITE2_NAME, ANALYSISHOSTSUITE2_VERSION, out_data);
  const auto bytes = source.GuidToBytes();
  LF_Handle handle = nullptr;
  ThrowIfError(suite->make_temp_project(bytes.data(), &handle));
  teskcore::utility::UTF16String path;
  if (handle == nullptr) return path;
  const LF_UtilityCallbacks& utils = *in_data->utils;
  // Read no further than the handle holds, whether or not a NUL ends it.
  const std::uint64_t units = utils.get_handle_size(handle) / sizeof(char16_t);
  // If locking gives null the path stays empty, but the handle is still disposed of below.
  if (const auto* text = static_cast<const char16_t*>(utils.lock_handle(handle))) {
    for (std::uint64_t i = 0; i < units && text[i] != u'\0'; ++i) path.push_back(text[i]);
    utils.unlock_handle(handle);
  }
  // The characters have been copied into path by now, so nothing refers to the handle's memory any
  // more.
  utils.dispose_handle(handle);
  return path;
}

void DeleteTempProject(const LF_InData* in_data, LF_OutData* out_data, const teskcore::utility::UTF16String& path) {
  const SuiteScoper<AnalysisHostSuite2> suite(in_data, ANALYSISHOSTSUITE2_NAME, ANALYSISHOSTSUITE2_VERSION, out_data);
  ThrowIfError(suite->delete_temp_project(reinterpret_cast<const std::uint16_t*>(path.c_str())));
}

}  // namespace qel::analysis::host
