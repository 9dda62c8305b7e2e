// Targets: MixInData at most 15 ns per 4-byte piece (an identifier of 10^6
// deleted keys, two pieces each, under 30 ms) and at least 1.5 GB/s in bulk;
// decoding a 6 M-record results payload (128 MB of text) at 1.5 GB/s or more.

#include "teskcore/serialization/BinaryText.h"
#include "teskcore/utility/MixHash.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using teskcore::utility::HashValue;
using teskcore::utility::MixHash;

// A deleted-points identifier: the label, then frame and slot of each key as
// separate 4-byte pieces.
void BM_MixInData_DeletedKeys(benchmark::State& state) {
  const auto keys = static_cast<std::int64_t>(state.range(0));
  for (auto _ : state) {
    HashValue digest;
    MixHash::MixInData(digest, "DeletedTrackPoints", 18);
    for (std::int64_t key = 0; key < keys; ++key) {
      const std::int32_t frame = static_cast<std::int32_t>(key / 1000);
      const std::uint32_t slot = static_cast<std::uint32_t>(key % 1000);
      MixHash::MixInData(digest, &frame, sizeof frame);
      MixHash::MixInData(digest, &slot, sizeof slot);
    }
    benchmark::DoNotOptimize(digest);
  }
  state.counters["time_per_piece"] =
      benchmark::Counter(2.0 * static_cast<double>(keys),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixInData_DeletedKeys)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

void BM_MixInData_Bulk(benchmark::State& state) {
  const std::vector<std::uint8_t> data(static_cast<std::size_t>(state.range(0)), 0xA5);
  for (auto _ : state) {
    HashValue digest;
    MixHash::MixInData(digest, data.data(), data.size());
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_MixInData_Bulk)->Arg(1 << 20)->Arg(64 << 20);

// 6 M records of 16 bytes, as an analysis server sends them: 96 MB of data,
// 128 MB of text.
std::string ResultsPayload() {
  constexpr std::size_t kRecords = 6'000'000;
  std::vector<std::uint8_t> records(16 * kRecords);
  std::mt19937 random(42);
  for (std::size_t i = 0; i < kRecords; ++i) {
    const std::int32_t cell[4] = {static_cast<std::int32_t>(random() % 61440),
                                  static_cast<std::int32_t>(random() % 34560), 0, 0};
    for (int field = 0; field < 4; ++field) {
      for (int byte = 0; byte < 4; ++byte) {
        records[16 * i + 4 * field + byte] = static_cast<std::uint8_t>(cell[field] >> (8 * byte));
      }
    }
  }
  return teskcore::utility::EncodeBinaryDataToUTF8String(records);
}

void BM_DecodeResultsPayload(benchmark::State& state) {
  const std::string text = ResultsPayload();
  std::vector<std::uint8_t> bytes;
  for (auto _ : state) {
    const bool decoded = teskcore::utility::DecodeBinaryDataFromUTF8String(text, bytes);
    benchmark::DoNotOptimize(decoded);
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["text_MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_DecodeResultsPayload)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
