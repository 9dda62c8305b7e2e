// The tracker's saved state read back from any payload, of any readable
// format, plain or compressed: nothing escapes the restore, and a state it
// accepts writes a payload that reads back to a state writing the same
// payload again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>

#include <boost/make_shared.hpp>

#include "plugin/effect/Vistrel/state/StateBinaryConverter.h"
#include "tests/fuzz/fuzz_check.h"

using vistrel::RestoreContext;
using vistrel::StateBinaryConverter;
using vistrel::VistrelState;

namespace {

// A state as an analysis and a solve leave it: tracks, cameras and points.
void FillSolvedState(VistrelState& state) {
  qel::analysis::AllFeatures features;
  features.NumFeatures = 2;
  features.NumFrames = 3;
  features.StartFrame = 0;
  *features.features = {{10.0f, 20.0f, 1, 0}, {30.5f, 40.25f, 1, 0}, {11.0f, 21.0f, 0, 0},
                        {31.5f, 41.25f, 0, 0}, {12.0f, 22.0f, 0, 0}, {0.0f, 0.0f, -1, 0}};
  state.SetFeatures(features);
  state.SetFirstAnalyzedFrame(0);
  state.SetSourceSize(640, 480);
  auto cameras = boost::make_shared<vistrel::CameraTransformMap>();
  for (std::uint64_t f = 0; f < 3; ++f) (*cameras)[f] = {0.0, 0.0, 0.0, 0.1 * f, 0.2, 0.3, 1500.0};
  state.SetCameras(cameras);
  auto points = boost::make_shared<vistrel::ScenePointVector>();
  points->push_back({0.5, -0.25, 2.0, 0, 3, 0});
  state.SetScenePoints(points);
}

// Seeds: the payloads of a fresh and of a solved state, plain and
// compressed, each after its format byte and its plain flag.
void WriteSeeds(const std::string& dir) {
  VistrelState fresh(640, 480, 1, 1);
  VistrelState solved(640, 480, 1, 1);
  FillSolvedState(solved);
  int n = 0;
  for (const VistrelState* state : {&fresh, &solved}) {
    for (const bool plain : {true, false}) {
      std::string payload;
      const bool written_plain = StateBinaryConverter::WriteState(24, *state, plain, payload);
      std::ofstream out(dir + "/state-" + std::to_string(n++), std::ios::binary);
      out.put(static_cast<char>(24 - 3)).put(written_plain ? 1 : 0) << payload;
    }
  }
}

}  // namespace

// With VISTREL_FUZZ_WRITE_SEEDS set to a folder, writes the seeds there and
// ends.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("VISTREL_FUZZ_WRITE_SEEDS")) {
    WriteSeeds(dir);
    std::exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::int32_t version = 3 + data[0] % 22;
  const bool plain = (data[1] & 1) != 0;
  const std::string_view payload(reinterpret_cast<const char*>(data) + 2, size - 2);
  RestoreContext context;
  context.layer_width = 640;
  context.layer_height = 480;

  VistrelState state(640, 480, 1, 1);
  if (StateBinaryConverter::TryReadState(version, context, payload, plain, state)) return 0;

  std::string written;
  StateBinaryConverter::WriteState(24, state, true, written);
  VistrelState again(640, 480, 1, 1);
  FUZZ_CHECK(!StateBinaryConverter::TryReadState(24, context, written, true, again));
  std::string rewritten;
  StateBinaryConverter::WriteState(24, again, true, rewritten);
  FUZZ_CHECK(rewritten == written);
  return 0;
}
