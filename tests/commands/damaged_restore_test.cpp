// Restores of damaged saved states, seeded and repeatable (the seed and the
// mutation are printed on failure): whatever the bytes, the restore through
// the host never crashes, leaks or lets an exception out, allocates no block
// above four times the payload and 64 MiB, leaves the other instance and the
// deleted points alone, and ends in either the state the bytes describe or a
// fresh state with exactly one message.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "plugin/effect/Vistrel/state/StateBinaryConverter.h"
#include "teskcore/config/ConfigError.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/heap_meter.h"
#include "tests/support/state_fixture.h"

namespace vistrel::testing {
namespace {

using support::BuildSavedBody;
using support::Compress;
using support::FixtureItems;

// The smallest count that reaches the total: 6 * 3334 is 20,004, while 6 * 3333 is 19,998.
constexpr int kMutationsPerSeed = 3334;  // six seeds: 20,000 mutations

// One undamaged starting point: the format version to write, which optional items the body has,
// and whether the payload is stored plain or compressed.
struct Seed {
  const char* name;
  std::uint32_t version;
  bool solved;
  bool job;
  bool uncompressed;
};

const Seed kSeeds[] = {
    {"PlainV24Solved", 24, true, true, true},      {"CompressedV24Solved", 24, true, true, false},
    {"PlainV24Unsolved", 24, false, false, true},  {"CompressedV24Unsolved", 24, false, false, false},
    {"CompressedV11", 11, true, false, false},     {"PlainV15", 15, true, true, true},
};

// A write that would pass the end is dropped whole. The first `size` bytes of the value are used,
// so on a little-endian machine a four-byte write of 2^63 stores 0.
void PutAt(std::string& bytes, std::size_t offset, const void* value, std::size_t size) {
  if (offset + size <= bytes.size()) std::memcpy(bytes.data() + offset, value, size);
}

class DamagedRestoreTest : public CommandsTest, public ::testing::WithParamInterface<Seed> {
 protected:
  // One damaged handle's bytes and what was done to them.
  std::string Mutate(std::mt19937& rng, std::string* description) {
    const Seed& seed = GetParam();
    // Filled in by BuildSavedBody with the places of the body's sections, which the record count
    // case below needs.
    support::BodyLayout layout;
    std::string body = BuildSavedBody(static_cast<std::int32_t>(seed.version), FixtureItems(seed.solved, seed.job),
                                      &layout);
    // Returns an index from 0 to n - 1, and 0 when n is 0, so that an empty payload does not cause
    // a division by zero.
    const auto pick = [&rng](std::size_t n) { return static_cast<std::size_t>(rng() % std::max<std::size_t>(n, 1)); };
    // Edge values for counts and lengths: zero, all bits set, the largest int32, the top bit
    // alone, and all of the low 32 bits.
    const std::uint64_t kValues[] = {0, ~std::uint64_t{0}, 0x7FFFFFFF, std::uint64_t{1} << 63, 0xFFFFFFFF};
    std::string payload;
    std::uint32_t version = seed.version;
    bool uncompressed = seed.uncompressed;
    // Kinds 5 to 8 change the body before compression, 0 to 4 damage the finished payload, and 9
    // to 11 falsify what the header says about it. Kinds 0 and 1 both flip bits; for versions
    // other than 24 the body kinds turn into flips too, so there half of the draws are flips.
    int kind = static_cast<int>(rng() % 12);
    // Counts and lengths inside the body exist at known places only in format 24.
    if (seed.version != 24 && kind >= 5 && kind <= 8) kind = 0;
    const std::uint64_t value = kValues[pick(5)];
    switch (kind) {
      case 5:  // item 3, the frame count
        PutAt(body, 20, &value, 4);
        *description = "frames " + std::to_string(value);
        break;
      case 6:  // item 4, the slots per frame
        PutAt(body, 24, &value, 8);
        *description = "slots " + std::to_string(value);
        break;
      case 7:  // the camera or point count
        // Picks one of two sections and overwrites the eight bytes that start four past its
        // offset. An unsolved seed is left unchanged here, so it restores an intact body.
        if (seed.solved) PutAt(body, layout.tag_offsets[3 + pick(2)] + 4, &value, 8);
        *description = "record count " + std::to_string(value);
        break;
      case 8:  // the job input's length
        PutAt(body, 32, &value, 4);
        *description = "string length " + std::to_string(value);
        break;
      default:
        break;
    }
    // Compressing after the body changes lets a false count survive decompression and reach the
    // reader. Damage done further down hits the compressed stream itself.
    payload = uncompressed ? body : Compress(body);
    switch (kind) {
      case 0:
      case 1: {  // flips
        const int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips && !payload.empty(); ++i) payload[pick(payload.size())] ^= static_cast<char>(1 << (rng() % 8));
        *description = std::to_string(flips) + " flips";
        break;
      }
      case 2: {  // a random run
        const std::size_t at = pick(payload.size());
        // The run stops at the end of the payload: with 100 bytes and a start of 90, at most 10
        // are overwritten. An empty payload gives a run of 0.
        const std::size_t n = std::min<std::size_t>(1 + pick(40), payload.size() - at);
        for (std::size_t i = 0; i < n; ++i) payload[at + i] = static_cast<char>(rng());
        *description = "run at " + std::to_string(at);
        break;
      }
      case 3:  // a cut
        // The new length is below the old one, so at least one byte goes, and it may be 0, which
        // leaves a header without data.
        payload.resize(pick(payload.size()));
        *description = "cut at " + std::to_string(payload.size());
        break;
      case 4: {  // an insertion or a duplicated section
        const std::size_t at = pick(payload.size());
        if (rng() % 2 == 0) {
          payload.insert(at, std::string(1 + pick(16), static_cast<char>(rng())));
          *description = "insertion at " + std::to_string(at);
        } else {
          const std::size_t from = pick(payload.size());
          // substr copies first, so inserting a payload into itself is well defined, and it
          // shortens a section that would run past the end.
          payload.insert(at, payload.substr(from, 1 + pick(64)));
          *description = "duplicate at " + std::to_string(at);
        }
        break;
      }
      case 9:
        // Gives 0 to 30, which takes in versions below 3 and above 24, the ends of the range
        // accepted further down.
        version = static_cast<std::uint32_t>(pick(31));
        *description = "version " + std::to_string(version);
        break;
      case 10:
        // The payload stays as it was and just the flag changes, so plain bytes are announced as
        // compressed or the reverse.
        uncompressed = !uncompressed;
        *description = "uncompressed flag";
        break;
      default:
        break;
    }
    std::string bytes = support::FlatHandleBytes(version, uncompressed, payload);
    if (kind == 11) {
      // Claims between 1 and 1000 bytes more than the payload has. The length is the eight-byte
      // field at offset 16, the same one the test reads back.
      const std::uint64_t claimed = payload.size() + 1 + pick(1000);
      std::memcpy(bytes.data() + 16, &claimed, 8);
      *description = "data length past the handle";
    }
    return bytes;
  }
};

TEST_P(DamagedRestoreTest, EndsInTheDescribedStateOrAFreshOneWithOneMessage) {
  // Both references are used until the end of the test, so the driver's instances must keep their
  // addresses when another is added.
  lumora::driver::Instance& other = Apply(320, 180);
  VistrelState* other_state = State(other);
  const teskcore::utility::Guid other_change = other_state->GetChangeIdentifier();
  lumora::driver::Instance& instance = Apply(support::kFixtureWidth, support::kFixtureHeight);
  const LF_ParamDef& points = instance.effect->params[20].def;
  // The parameter's handle stores a pointer to the object and not the object itself, hence the
  // double indirection.
  const auto deleted_identifier = [&] {
    const LF_UtilityCallbacks* utils = host.Utils();
    auto* value = *static_cast<qel::analysis::effect::DeletedTrackPoints**>(utils->lock_handle(points.u.arbitrary.value));
    const auto id = value->GetIdentifier();
    utils->unlock_handle(points.u.arbitrary.value);
    return id;
  };
  const auto deleted_before = deleted_identifier();

  // Mixing in the name gives each seed its own sequence. Unsigned arithmetic wraps in a defined
  // way, and the cast to unsigned char keeps the result independent of whether char is signed.
  std::uint32_t seed = 20260101u;
  for (const char* c = GetParam().name; *c != '\0'; ++c) seed = seed * 31u + static_cast<unsigned char>(*c);
  std::mt19937 rng(seed);
  for (int m = 0; m < kMutationsPerSeed; ++m) {
    std::string what;
    // The generator runs on across mutations, so repeating mutation m means running all those
    // before it as well.
    const std::string bytes = Mutate(rng, &what);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", mutation " + std::to_string(m) + ": " + what);
    GiveHandle(instance, bytes);

    // Cleared after GiveHandle, so the errors and the heap peak cover the restore alone and not
    // the disposal of the previous state or the making of the new handle.
    teskcore::config::ClearRecordedErrors();
    support::ResetHeapPeak();
    const lumora::driver::CommandResult result = driver->Restore(instance);
    ASSERT_TRUE(result.Ok()) << result.error;
    const std::int64_t payload_bytes = static_cast<std::int64_t>(bytes.size()) - 31;
    // For a handle of 1,031 bytes the payload is 1,000, and the limit is 4,000 + 67,108,864 =
    // 67,112,864 bytes.
    ASSERT_LE(support::LargestHeapRequest(), 4 * payload_bytes + (std::int64_t{64} << 20));
    const auto errors = teskcore::config::GetRecordedErrors();
    ASSERT_LE(errors.size(), 1u);
    VistrelState* state = State(instance);
    std::uint64_t data_length = 0;
    // The header fields are read from the damaged bytes and not from the seed, because the
    // mutation may have changed them.
    std::memcpy(&data_length, bytes.data() + 16, 8);
    const std::int32_t version = static_cast<std::int32_t>(static_cast<std::uint8_t>(bytes[0]));
    // A length of zero under a supported version is a valid save without a state, so neither a
    // state nor a message is expected. A cut down to nothing can lead here.
    if (errors.empty() && data_length == 0 && version >= 3 && version <= 24) {
      EXPECT_EQ(state, nullptr);  // a saved instance without a state
      continue;
    }
    ASSERT_NE(state, nullptr);
    if (errors.empty()) {
      // Read as it stands: written again, it reads back the same, positions
      // within the format's single-precision rounding; a second time exactly.
      const auto rewritten = [](const VistrelState& from) {
        std::string again;
        StateBinaryConverter::WriteState(24, from, true, again);
        auto to = std::make_unique<VistrelState>(support::kFixtureWidth, support::kFixtureHeight, 1, 1);
        // The result tests false when the read succeeds.
        EXPECT_FALSE(StateBinaryConverter::TryReadState(
            24, RestoreContext{support::kFixtureWidth, support::kFixtureHeight, nullptr, nullptr}, again, true, *to));
        return to;
      };
      const auto once = rewritten(*state);
      support::ExpectSameSavedState(*state, *once, 1.0f / 32.0f);
      support::ExpectSameSavedState(*once, *rewritten(*once));
    } else {
      const std::string& key = errors[0].key;
      // rfind with position 0 is a prefix test: it can match only at the start of the key.
      EXPECT_TRUE(key.rfind("$$$/Plugin/Vistrel/Error/", 0) == 0 ||
                  key.rfind("$$$/Plugin/AnalysisState/Error/SizeMismatch", 0) == 0)
          << key;
      EXPECT_EQ(state->GetFrameCount(), 0);
      EXPECT_EQ(state->GetJob(), nullptr);
      EXPECT_EQ(state->GetCameras(), nullptr);
      EXPECT_EQ(state->GetStoredSolveStatus(), 0);
      EXPECT_EQ(state->GetCameraLayerId(), 0u);
    }
    // A fatal failure inside a called helper returns from that helper only. This check stops the
    // loop after it, so the trace names the first mutation that failed.
    if (HasFatalFailure()) return;
  }
  // Checked once after all the mutations: neither the other instance's state object nor its change
  // identifier may differ, nor the identifier of the deleted points.
  EXPECT_EQ(State(other), other_state);
  EXPECT_EQ(other_state->GetChangeIdentifier(), other_change);
  EXPECT_EQ(deleted_identifier(), deleted_before);
}

// The seed's name becomes part of the test name, so it may hold only letters and digits.
INSTANTIATE_TEST_SUITE_P(Seeds, DamagedRestoreTest, ::testing::ValuesIn(kSeeds),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vistrel::testing
