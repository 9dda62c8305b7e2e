// An analysis effect laid out as the camera tracker lays out its parameters
// and sequence data, with the base analysis state: the analysis-effect base's
// test double, answering with the base's own bodies where the tracker
// overrides them (the tracker itself is tested in tests/commands).
#pragma once

#include <cstdint>
#include <string>

#include "qel/analysis/effect/AnalysisEffect.h"

namespace vistrel::testing {

// Sequence-data header: version, flattened and uncompressed flags, the live
// state's address, the payload size.
struct TestSequenceHeader {
  std::uint32_t version;
  std::uint8_t flattened;
  std::uint8_t uncompressed;
  std::uint8_t pad[2];
  std::uint64_t state_address;
  std::uint64_t size;
  std::uint8_t reserved[8];
};
static_assert(sizeof(TestSequenceHeader) == 32);

inline constexpr std::uint32_t kTestSequenceVersion = 24;
inline constexpr std::int32_t kTestParamCount = 21;              // without experimental parameters
inline constexpr std::int32_t kTestParamCountExperimental = 61;  // with them

class TestAnalysisEffect : public qel::analysis::effect::AnalysisEffect {
 public:
  using AnalysisEffect::AnalysisEffect;

  void ParamsSetup() override;
  void SequenceSetup() override { SetupSequenceData(); }
  void SequenceSetdown() override { DisposeSequenceData(); }

  std::int32_t AddParam(std::int32_t index) override;
  float GetDefaultParamValue(std::int32_t value) override;
  qel::analysis::AnalysisState* GetAnalysisState() override;
  std::int32_t GetParamIndex(std::int32_t id) override;
  std::int32_t GetParamId(std::int32_t index) override;
  bool IsExperimentalParam(std::int32_t index) override { return index >= 21 && index <= 60; }
  void RestartAnalysis() override;
  void CreateAnalysisState(LF_Handle handle, bool flag) override;
  void NewSequenceDataHandle(std::uint64_t size) override;
  void DeleteAnalysisState(LF_Handle handle) override;
  // One cache for the process, as the global data keeps one per module.
  boost::shared_ptr<qel::analysis::effect::BannerImageCache> GetBannerImageCache() override;
  boost::shared_ptr<boost::mutex> GetBannerImageCacheMutex() override;
  static void ResetBannerImageCache();
  std::string GetCancelInfoText() override { return "Vistrel analysis canceled."; }
  void ReportOutOfMemoryError() override { Report("Vistrel out of memory on frame ", "."); }
  void ReportUnknownError() override { Report("unknown exception on frame ", " in Vistrel."); }

 private:
  void Report(const char* prefix, const char* suffix);
};

// The state address a sequence-data handle holds; none for a none handle.
qel::analysis::AnalysisState* StateOfHandle(const LF_InData* in_data, LF_Handle handle);

}  // namespace vistrel::testing
