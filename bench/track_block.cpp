// Targets (Release, one core): writing and reading the track block under
// 100 ms each; applying deleted points under 100 ms with 10^4 keys and under
// 150 ms with 10^6. Peak extra heap within 1.5 x the table, 1.0 x for the
// copy made while a second holder keeps the old table.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <memory>
#include <random>
#include <string>

#include "qel/analysis/src/AnalysisState.h"
#include "qel/analysis/src/DeletedTrackPoints.h"
#include "qel/analysis/src/TrackedFeatures.h"
#include "teskcore/filesupport/StringByteStream.h"

// Counting allocator: live and peak bytes of everything the process allocates.
namespace {
// g_live sums the sizes callers asked for, without the 16-byte headers. g_peak only rises in
// CountedAllocate, so a benchmark first stores the current g_live in it; peak minus that baseline
// is then the extra heap of the measured step alone.
std::atomic<std::int64_t> g_live{0};
std::atomic<std::int64_t> g_peak{0};

void* CountedAllocate(std::size_t size) {
  // The header keeps the size so that CountedFree can subtract exactly what was added here. A
  // request for 40 bytes takes 56 from malloc, adds 40 to g_live and returns the address 16 bytes
  // in; a 16-byte step keeps malloc's 16-byte alignment, which 8 would break.
  void* block = std::malloc(size + 16);
  if (block == nullptr) throw std::bad_alloc();
  *static_cast<std::size_t*>(block) = size;
  const std::int64_t live = g_live.fetch_add(static_cast<std::int64_t>(size)) + static_cast<std::int64_t>(size);
  std::int64_t peak = g_peak.load();
  // A failed exchange reloads `peak`, so the loop ends either when this value is stored or when
  // another thread has already recorded one at least as high.
  while (live > peak && !g_peak.compare_exchange_weak(peak, live)) {
  }
  return static_cast<char*>(block) + 16;
}

void CountedFree(void* pointer) {
  // Deleting null must do nothing; without this test the step back to the header would read an
  // invalid address.
  if (pointer == nullptr) return;
  void* block = static_cast<char*>(pointer) - 16;
  g_live.fetch_sub(static_cast<std::int64_t>(*static_cast<std::size_t*>(block)));
  std::free(block);
}
}  // namespace

// All of these forms must go through the same pair, because CountedFree expects the header that
// CountedAllocate writes. The sized deletes ignore their size argument and use the header's.
void* operator new(std::size_t size) { return CountedAllocate(size); }
void* operator new[](std::size_t size) { return CountedAllocate(size); }
void operator delete(void* pointer) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer) noexcept { CountedFree(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { CountedFree(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { CountedFree(pointer); }

namespace {

using qel::analysis::AllFeatures;
using qel::analysis::FeatureTable;
using Cell = solvix::tracking::tracking_feature<float>;

constexpr std::int32_t kSlots = 2000;
constexpr std::int32_t kFrames = 3000;
constexpr std::int32_t kFirstFrame = 0;
// The unit of the peak_extra_x_table counters: 2000 x 3000 cells, or 6 million, times the cell
// size.
constexpr double kTableBytes = double{kSlots} * kFrames * sizeof(Cell);

// Tracks of 10 to 300 frames separated by gaps of 0 to 20 empty frames.
AllFeatures MakeTable() {
  // The fixed seed gives every run with the same standard library the same tracks, so timings stay
  // comparable.
  std::mt19937 random(7);
  std::uniform_int_distribution<int> length(10, 300);
  std::uniform_int_distribution<int> gap(0, 20);
  AllFeatures table;
  table.NumFeatures = kSlots;
  table.NumFrames = kFrames;
  table.StartFrame = kFirstFrame;
  // Every cell starts with -1 in its third member. The loop below overwrites only cells inside
  // tracks, so the gaps keep that mark.
  table.features = boost::make_shared<FeatureTable>(std::size_t{kSlots} * kFrames, Cell{0, 0, -1, 0});
  for (std::int32_t slot = 0; slot < kSlots; ++slot) {
    std::int32_t row = gap(random);
    while (row < kFrames) {
      // The last track of a slot is cut at the table's end: from row 2950 a length of 120 ends at
      // 3000, not 3070.
      const std::int32_t end = std::min(kFrames, row + length(random));
      for (std::int32_t r = row; r < end; ++r) {
        // Cells lie frame by frame, so one slot's next frame is kSlots cells further on: row 2,
        // slot 5 is cell 4005.
        Cell& cell = (*table.features)[std::size_t(r) * kSlots + slot];
        // The third member is 1 on a track's first row and 0 on the rest, which keeps two tracks
        // apart even when the gap between them is 0.
        cell = Cell{slot * 0.5f + r * 0.01f, r * 0.25f, r == row ? 1 : 0, 0};
      }
      row = end + gap(random);
    }
  }
  return table;
}

// Built once, at first use, and shared by the benchmarks, so it must stay unchanged; a benchmark
// that edits a table makes its own copy of the cells.
const AllFeatures& Table() {
  static const AllFeatures table = MakeTable();
  return table;
}

const std::string& Block() {
  static const std::string block = [] {
    std::string bytes;
    teskcore::filesupport::OStringByteStream out(bytes);
    qel::analysis::WriteTrackedFeatures(qel::analysis::kFixedPointTrackFormat, out, Table());
    return bytes;
  }();
  return block;
}

void BM_WriteTrackedFeatures(benchmark::State& state) {
  const AllFeatures& table = Table();
  std::int64_t worst = 0;
  for (auto _ : state) {
    std::string bytes;
    // Taken after `bytes` exists and before the stream does, so the peak covers the stream, the
    // output text and the writer's working memory.
    const std::int64_t baseline = g_live.load();
    g_peak.store(baseline);
    teskcore::filesupport::OStringByteStream out(bytes);
    qel::analysis::WriteTrackedFeatures(qel::analysis::kFixedPointTrackFormat, out, table);
    // Keeps the worst iteration, so one costly pass is not hidden by later cheaper ones.
    worst = std::max(worst, g_peak.load() - baseline);
    benchmark::DoNotOptimize(bytes.data());
    // Freeing the block is not part of the write.
    state.PauseTiming();
    // Swapping with a temporary releases the buffer, which clear() need not do.
    std::string().swap(bytes);
    state.ResumeTiming();
  }
  state.counters["peak_extra_x_table"] = static_cast<double>(worst) / kTableBytes;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(Block().size()));
}
BENCHMARK(BM_WriteTrackedFeatures)->Unit(benchmark::kMillisecond);

void BM_ReadTrackedFeatures(benchmark::State& state) {
  const std::string& block = Block();
  std::int64_t worst = 0;
  for (auto _ : state) {
    // A new, empty table for each pass keeps the reader from starting with the cells of the pass
    // before.
    AllFeatures table;
    const std::int64_t baseline = g_live.load();
    g_peak.store(baseline);
    teskcore::filesupport::IStringByteStream in(block);
    qel::analysis::ReadTrackedFeatures(qel::analysis::kFixedPointTrackFormat, in, kFirstFrame, kFrames, kSlots, table);
    worst = std::max(worst, g_peak.load() - baseline);
    benchmark::DoNotOptimize(table.features->data());
    // Freeing the table is not part of the read.
    state.PauseTiming();
    table = AllFeatures{};
    state.ResumeTiming();
  }
  state.counters["peak_extra_x_table"] = static_cast<double>(worst) / kTableBytes;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(block.size()));
}
BENCHMARK(BM_ReadTrackedFeatures)->Unit(benchmark::kMillisecond);

// Keys spread over the table, most of them deep inside tracks, read back from
// their byte form as a project load does.
qel::analysis::effect::DeletedTrackPoints MakeKeys(std::int64_t count) {
  std::mt19937 random(11);
  std::uniform_int_distribution<std::int32_t> frame(kFirstFrame, kFirstFrame + kFrames - 1);
  std::uniform_int_distribution<std::uint32_t> slot(0, kSlots - 1);
  qel::analysis::effect::DeletedTrackPoints scattered;
  // Counts the keys held, not the draws, so a repeated draw that adds nothing only costs another
  // turn. The slot's parity picks the list, so no key can be in both.
  while (static_cast<std::int64_t>(scattered.GetUserDeleted().size() + scattered.GetAutoDeleted().size()) < count) {
    const qel::analysis::effect::TrackPointKey key{frame(random), slot(random)};
    if (key.slot % 2 == 0) {
      scattered.AddUserDeleted(key);
    } else {
      scattered.AddAutoDeleted(key);
    }
  }
  std::string bytes(scattered.GetFlatSize(), '\0');
  scattered.Flatten(bytes.data(), bytes.size());
  qel::analysis::effect::DeletedTrackPoints points;
  qel::analysis::effect::DeletedTrackPoints::Unflatten(static_cast<std::uint32_t>(bytes.size()), bytes.data(), points);
  return points;
}

// Reference: copying the table into a fresh vector, page faults included.
void BM_CopyTable(benchmark::State& state) {
  for (auto _ : state) {
    auto copy = boost::make_shared<FeatureTable>(*Table().features);
    benchmark::DoNotOptimize(copy->data());
    state.PauseTiming();
    copy.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CopyTable)->Unit(benchmark::kMillisecond);

// range(0): keys; range(1): 1 when a second holder keeps the table.
void BM_ApplyDeletedTrackPoints(benchmark::State& state) {
  const auto points = MakeKeys(state.range(0));
  const bool shared = state.range(1) != 0;
  std::int64_t worst = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto analysis_holder = std::make_unique<qel::analysis::AnalysisState>(1920, 1080, 1, 1);
    qel::analysis::AnalysisState& analysis = *analysis_holder;
    AllFeatures table = Table();
    // Assigning Table() shares its cells. This deep copy gives the pass its own, so that deleting
    // points cannot alter the table the other benchmarks use.
    table.features = boost::make_shared<FeatureTable>(*Table().features);
    analysis.SetFeatures(table);
    analysis.SetFirstAnalyzedFrame(kFirstFrame);
    // Drops the local handle before timing. Left in place, it would itself be a second holder, and
    // the runs with `shared` 0 would measure the shared case.
    table = AllFeatures{};
    boost::shared_ptr<FeatureTable> second_holder;
    if (shared) second_holder = analysis.GetFeatures().features;
    // Set-up allocations, the table copy among them, are already in this baseline and do not count
    // as extra.
    const std::int64_t baseline = g_live.load();
    g_peak.store(baseline);
    state.ResumeTiming();

    analysis.ApplyDeletedTrackPoints(points);

    state.PauseTiming();
    // Read before the holders are released, with the timer stopped so that freeing them is not
    // measured.
    worst = std::max(worst, g_peak.load() - baseline);
    second_holder.reset();
    analysis_holder.reset();
    state.ResumeTiming();
  }
  state.counters["peak_extra_x_table"] = static_cast<double>(worst) / kTableBytes;
}
BENCHMARK(BM_ApplyDeletedTrackPoints)
    ->ArgNames({"keys", "shared"})
    ->Args({10'000, 0})
    ->Args({10'000, 1})
    ->Args({1'000'000, 0})
    ->Args({1'000'000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace
