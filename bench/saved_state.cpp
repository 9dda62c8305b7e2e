// Targets (Release, one core): plain flatten and plain restore within 150 ms
// each; compressed flatten within 150 ms plus a one-shot level-1 compress2 of
// the same body, compressed restore within 150 ms plus a one-shot uncompress
// of its payload; a compressed flatten's peak heap growth within twice the
// payload and 16 MiB. Medians of 5.
//
// Workload: 2,000 slots x 3,000 frames, tracks of 10 to 300 frames with gaps
// (about 75 % of the cells occupied), 3,000 solved cameras, 20,000 points and
// a job, flattened and restored through commands 7 and 6.
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "host/Driver.h"
#include "lumora/host/Host.h"
#include "plugin/effect/Vistrel/state/SequenceHeader.h"
#include "plugin/effect/Vistrel/state/VistrelState.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "tests/support/heap_meter.h"
#include "tests/support/vistrel_module.h"

namespace {

using Clock = std::chrono::steady_clock;
using Cell = solvix::tracking::tracking_feature<float>;

constexpr std::int32_t kSlots = 2000;
constexpr std::int32_t kFrames = 3000;
constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;
constexpr int kRuns = 5;

double Milliseconds(Clock::time_point begin, Clock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - begin).count();
}

// Works on its own copy, so the caller's order is kept. Five values give index 2, the true middle;
// an even count would give the upper of the two middle values. The vector must not be empty.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Tracks wander a few pixels a frame and are followed by gaps of 0 to 100
// frames.
std::unique_ptr<vistrel::VistrelState> MakeState() {
  // The seed is fixed, so repeated runs of one build measure the same state. Tracks and points
  // below draw from this one generator in turn; an added or moved draw changes what is drawn after
  // it, and with it the compressed size.
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> length(10, 300);
  std::uniform_int_distribution<int> gap(0, 100);
  std::uniform_real_distribution<float> step(-2.0f, 2.0f);
  std::uniform_real_distribution<float> place(0.0f, 1.0f);
  auto state = std::make_unique<vistrel::VistrelState>(kWidth, kHeight, 1, 1);
  qel::analysis::AllFeatures table;
  table.NumFeatures = kSlots;
  table.NumFrames = kFrames;
  // Cells lie row by row, one row per frame: frame r of slot s is at r * 2000 + s, so frame 2 of
  // slot 5 is cell 4,005 of 6,000,000. Each starts with -1 in its third member, which stays in the
  // gaps between tracks.
  table.features = boost::make_shared<qel::analysis::FeatureTable>(std::size_t{kSlots} * kFrames, Cell{0, 0, -1, 0});
  for (std::int32_t slot = 0; slot < kSlots; ++slot) {
    std::int32_t row = gap(rng);
    while (row < kFrames) {
      // The end is clipped to the table: 300 frames from row 2,900 stop at 3,000, not 3,200. The
      // next row is then at least 3,000, which ends the slot.
      const std::int32_t end = std::min(kFrames, row + length(rng));
      float x = place(rng) * kWidth, y = place(rng) * kHeight;
      // The third member is 1 on a track's first frame and 0 on the rest. After a gap of 0 the
      // next track starts on the very next row, and this 1 marks the boundary.
      for (std::int32_t r = row; r < end; ++r) {
        x += step(rng);
        y += step(rng);
        (*table.features)[std::size_t(r) * kSlots + slot] = Cell{x, y, r == row ? 1 : 0, 0};
      }
      row = end + gap(rng);
    }
  }
  state->SetFeatures(table);
  state->SetFeatureCapacity(kSlots);
  qel::analysis::JobInputParameters input;
  input.ProjectPath = u"/tmp/vistrel/bench.qxp";
  input.FieldType = 0;
  // 3,000/25 divided by the step of 1/25 gives 3,000 steps, one for each row of the table.
  input.Duration = boost::rational<std::int64_t>(kFrames, 25);
  input.StepTime = boost::rational<std::int64_t>(1, 25);
  state->SetJobInput(input);
  qel::analysis::AnalyzerRecord record;
  record.job_input = input;
  // The values fill the selector by position, so their order must stay that of its fields. The
  // first repeats the table's slot count.
  record.selector = {kSlots, 4, 7, 7, 12, 0.01f, 1.0f, 6000.0f, true, 0.1f, 15.0f};
  state->SetJob(qel::analysis::AnalyzerServer::CreateFromRecord(record));
  state->SetSolveStatus(2);
  auto cameras = boost::make_shared<vistrel::CameraTransformMap>();
  // The keys run from 0 to 2,999, one per table row, so this bound has to follow kFrames. Although
  // f is unsigned, the double factor converts it before multiplying: f = 1,000 gives -2.0 for the
  // second value.
  for (std::uint64_t f = 0; f < 3000; ++f) {
    (*cameras)[f] = {0.001 * f, -0.002 * f, 0.5, 0.01 * f, 0.2, -0.1, 1500.0 + 0.01 * f};
  }
  state->SetCameras(cameras);
  auto points = boost::make_shared<vistrel::ScenePointVector>();
  for (std::int32_t i = 0; i < 20000; ++i) {
    // Braced values are evaluated left to right, which fixes the order of the three draws. Point
    // 4,321 gets frames 1,321 and 1,371 and slot 321.
    points->push_back({place(rng) * 2.0 - 1.0, place(rng) - 0.5, 2.0 + place(rng), i % kFrames, i % kFrames + 50,
                       static_cast<std::uint64_t>(i % kSlots)});
  }
  state->SetScenePoints(points);
  state->SetReprojectionErrors(0.4, 2.5);
  state->SetSolveMethodUsed(5);
  return state;
}

// Expects a handle that Flatten has filled: the payload starts 24 bytes into the block and is
// dataLength bytes long. It is copied out before the unlock, since the pointer is used only while
// the handle is locked.
std::string PayloadOf(const lumora::host::Host& host, LF_Handle handle) {
  const LF_UtilityCallbacks* utils = const_cast<lumora::host::Host&>(host).Utils();
  const auto* header = static_cast<const vistrel::EffectSequenceData*>(utils->lock_handle(handle));
  std::string payload(reinterpret_cast<const char*>(header) + 24, static_cast<std::size_t>(header->dataLength));
  utils->unlock_handle(handle);
  return payload;
}

}  // namespace

int main() {
  lumora::host::Host host;
  const auto module = vistrel::support::InProcessVistrelModule();
  // Declared after the host and the module it refers to, so it is destroyed before them.
  lumora::driver::Driver driver(host, *module);
  if (!driver.GlobalSetup().Ok()) return 1;
  lumora::host::Layer layer;
  layer.name = u"Shot";
  layer.width = kWidth;
  layer.height = kHeight;
  lumora::driver::Instance& instance = driver.Apply(host.Comp().AddLayer(layer).id);
  {
    const LF_UtilityCallbacks* utils = host.Utils();
    auto* header = static_cast<vistrel::EffectSequenceData*>(utils->lock_handle(instance.sequence_data));
    // The header owns its state through an integer field. The one made by Apply is deleted first,
    // since overwriting the field would leak it; release() then hands the new state over, so that
    // no unique_ptr deletes it as well.
    delete reinterpret_cast<vistrel::VistrelState*>(header->state);
    header->state = reinterpret_cast<std::uint64_t>(MakeState().release());
    utils->unlock_handle(instance.sequence_data);
  }

  std::vector<double> times[4];  // plain flatten, plain restore, compressed flatten, compressed restore
  std::int64_t peak_extra = 0;
  std::string body, compressed;
  for (int run = 0; run < kRuns; ++run) {
    // Plain and compressed alternate within a run, so a slow spell of the machine touches both.
    // Each Flatten is followed by a Restore, which gives the next Flatten a live state to work on.
    for (const bool uncompressed : {true, false}) {
      host.GetSettings().store_uncompressed = uncompressed;
      host.Log().Clear();
      // Taken after the log is cleared and before the clock starts, so neither step counts in the
      // flatten's time.
      const std::int64_t baseline = vistrel::support::ResetHeapPeak();
      const auto t0 = Clock::now();
      if (!driver.Flatten(instance).Ok()) return 1;
      const auto t1 = Clock::now();
      // Read before PayloadOf runs, whose copy of the payload would otherwise count as growth of
      // the flatten. The largest of the five runs is kept, not their median.
      if (!uncompressed) peak_extra = std::max(peak_extra, vistrel::support::HeapPeak() - baseline);
      if (run == 0) (uncompressed ? body : compressed) = PayloadOf(host, instance.sequence_data);
      const auto t2 = Clock::now();
      if (!driver.Restore(instance).Ok()) return 1;
      const auto t3 = Clock::now();
      // Plain runs fill entries 0 and 1, compressed runs 2 and 3, in the order flatten, restore.
      times[uncompressed ? 0 : 2].push_back(Milliseconds(t0, t1));
      times[uncompressed ? 1 : 3].push_back(Milliseconds(t2, t3));
    }
  }

  std::vector<double> compress_ms, uncompress_ms;
  for (int run = 0; run < kRuns; ++run) {
    // compress2 reads size as the room in out and overwrites it with the length written.
    // compressBound is the worst case for this body, so the output fits even if nothing shrinks.
    uLongf size = compressBound(static_cast<uLong>(body.size()));
    std::vector<Bytef> out(size);
    const auto t0 = Clock::now();
    compress2(out.data(), &size, reinterpret_cast<const Bytef*>(body.data()), static_cast<uLong>(body.size()), 1);
    const auto t1 = Clock::now();
    compress_ms.push_back(Milliseconds(t0, t1));
    // The plain body's length is the room uncompress needs, as both payloads come from the same
    // state.
    uLongf restored = static_cast<uLongf>(body.size());
    std::vector<Bytef> plain(restored);
    const auto t2 = Clock::now();
    uncompress(plain.data(), &restored, reinterpret_cast<const Bytef*>(compressed.data()),
               static_cast<uLong>(compressed.size()));
    const auto t3 = Clock::now();
    uncompress_ms.push_back(Milliseconds(t2, t3));
    // Equal bytes show that the plug-in and the one-shot call did the same compression work, which
    // makes their times comparable.
    if (size != compressed.size() || std::memcmp(out.data(), compressed.data(), size) != 0) {
      std::printf("the compressed payload is not zlib's one-shot stream\n");
      return 1;
    }
  }
  driver.Remove(instance);
  driver.GlobalSetdown();

  const double plain_flatten = Median(times[0]), plain_restore = Median(times[1]);
  const double compressed_flatten = Median(times[2]), compressed_restore = Median(times[3]);
  const double zlib_compress = Median(compress_ms), zlib_uncompress = Median(uncompress_ms);
  // A compressed payload of 10,000,000 bytes allows 20,000,000 + 16,777,216 = 36,777,216 bytes of
  // growth.
  const double peak_limit = 2.0 * static_cast<double>(compressed.size()) + 16.0 * 1024 * 1024;
  const bool met = plain_flatten <= 150.0 && plain_restore <= 150.0 &&
                   compressed_flatten <= 150.0 + zlib_compress && compressed_restore <= 150.0 + zlib_uncompress &&
                   static_cast<double>(peak_extra) <= peak_limit;
  std::printf("body %zu bytes, compressed payload %zu bytes\n", body.size(), compressed.size());
  std::printf("plain flatten %.1f ms, plain restore %.1f ms\n", plain_flatten, plain_restore);
  std::printf("compressed flatten %.1f ms (zlib one-shot %.1f), compressed restore %.1f ms (zlib one-shot %.1f)\n",
              compressed_flatten, zlib_compress, compressed_restore, zlib_uncompress);
  std::printf("compressed flatten peak heap growth %lld bytes (limit %.0f)\n", static_cast<long long>(peak_extra),
              peak_limit);
  std::printf(
      "{\"body_bytes\":%zu,\"compressed_bytes\":%zu,\"plain_flatten_ms\":%.1f,\"plain_restore_ms\":%.1f,"
      "\"compressed_flatten_ms\":%.1f,\"compressed_restore_ms\":%.1f,\"zlib_compress_ms\":%.1f,"
      "\"zlib_uncompress_ms\":%.1f,\"peak_extra_bytes\":%lld,\"targets_met\":%s}\n",
      body.size(), compressed.size(), plain_flatten, plain_restore, compressed_flatten, compressed_restore,
      zlib_compress, zlib_uncompress, static_cast<long long>(peak_extra), met ? "true" : "false");
  // A missed target does not change the exit status; it shows in targets_met. Status 1 means a
  // failed call or a differing stream.
  return 0;
}
