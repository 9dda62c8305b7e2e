// Sequence data through the host: new handles, flatten, the flattened copy
// and restore with their version, size and damage rules, the job check of a
// restored state, and the frame error reports.
#include <gtest/gtest.h>

#include <cstring>

#include "lumora/LF_Constants.h"
#include "plugin/effect/Vistrel/state/StateBinaryConverter.h"
#include "qel/analysis/src/AnalysisStateError.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "teskcore/config/ConfigError.h"
#include "tests/commands/commands_fixture.h"
#include "tests/support/state_fixture.h"

namespace vistrel::testing {
namespace {

using SequenceDataTest = CommandsTest;

// A recorded key may carry a default text after '=', which is cut off here; without '=' the whole
// key is kept, since substr accepts npos as a length. The errors are cleared after reading, so
// each call returns only what was reported since the last.
std::vector<std::string> ReportedKeys() {
  std::vector<std::string> keys;
  for (const auto& e : teskcore::config::GetRecordedErrors()) keys.push_back(e.key.substr(0, e.key.find('=')));
  teskcore::config::ClearRecordedErrors();
  return keys;
}

// A live handle is 32 bytes with a data length of 1, although it holds a pointer and no payload. A
// 1x1 layer gets a handle but a null state, and flatten and restore must both carry that null
// through: the flat form has length 0 and still 32 bytes.
TEST_F(SequenceDataTest, SetUpMakesALiveHandleWithAStateUnlessTheLayerIsOneByOne) {
  lumora::driver::Instance& instance = Apply(640, 360);
  const EffectSequenceData header = Header(instance);
  EXPECT_EQ(header.formatVersion, 24u);
  EXPECT_EQ(header.isFlat, 0);
  EXPECT_EQ(header.dataLength, 1u);
  EXPECT_EQ(HandleSize(instance.sequence_data), 32u);
  ASSERT_NE(State(instance), nullptr);
  EXPECT_TRUE(State(instance)->IsRestartRequested());

  lumora::driver::Instance& tiny = Apply(1, 1);
  EXPECT_EQ(State(tiny), nullptr);
  ASSERT_TRUE(driver->Flatten(tiny).Ok());
  EXPECT_EQ(Header(tiny).isFlat, 1);
  EXPECT_EQ(Header(tiny).dataLength, 0u);
  EXPECT_EQ(HandleSize(tiny.sequence_data), 32u);
  ASSERT_TRUE(driver->Restore(tiny).Ok());
  EXPECT_EQ(Header(tiny).isFlat, 0);
  EXPECT_EQ(State(tiny), nullptr);
}

// The failure has to reach the host in three ways at once: the error code, the flag and the
// message. The flags are compared whole, so no other flag may be set along with it.
TEST_F(SequenceDataTest, ARefusedHandleShowsEntryOneAndFailsWithMinus108) {
  lumora::driver::Instance& instance = Apply();
  host.Injector().Fail("new_handle", 1, 1);
  const lumora::driver::CommandResult r = driver->Run(instance, LF_Command_SEQUENCE_SETUP);
  EXPECT_EQ(r.error, -108);
  EXPECT_EQ(r.out_flags, 0x100);
  EXPECT_EQ(r.message, "Not enough memory to allocate tracking data.");
}

TEST_F(SequenceDataTest, FlattenStoresTheStateAndRestoreReadsItBack) {
  lumora::driver::Instance& instance = Apply(support::kFixtureWidth, support::kFixtureHeight);
  {
    auto r = Records(instance);
    // The state made by set-up is deleted before its pointer in the header is overwritten below;
    // otherwise nothing would refer to it any more and it would leak.
    r->effect->DeleteAnalysisState(instance.sequence_data);
  }
  // The fixture without its job, so the restore asks no server.
  auto fixture = support::MakeFixtureState(true, false);
  const VistrelState* expected_copy = fixture.get();
  {
    const LF_UtilityCallbacks* utils = host.Utils();
    auto* header = static_cast<EffectSequenceData*>(utils->lock_handle(instance.sequence_data));
    // The header keeps the state as a 64-bit integer. release() gives up the test's ownership, so
    // from here on the handle is responsible for the object.
    header->state = reinterpret_cast<std::uint64_t>(fixture.release());
    utils->unlock_handle(instance.sequence_data);
  }
  // A second instance whose state must not change.
  lumora::driver::Instance& other = Apply(320, 180);
  VistrelState* other_state = State(other);
  const auto other_change = other_state->GetChangeIdentifier();

  const std::string expected = support::BuildSavedBody(24, support::FixtureItems(true, false));
  // The second pass flattens the state that the first one restored. It therefore also shows that a
  // restored state writes exactly the same body as the original.
  for (const bool uncompressed : {false, true}) {
    host.GetSettings().store_uncompressed = uncompressed;
    ASSERT_TRUE(driver->Flatten(instance).Ok());
    const EffectSequenceData header = Header(instance);
    EXPECT_EQ(header.isFlat, 1);
    EXPECT_EQ(header.isUncompressed, uncompressed ? 1 : 0);
    EXPECT_EQ(header.state, 0u);
    const std::string payload = uncompressed ? expected : support::Compress(expected);
    ASSERT_EQ(header.dataLength, payload.size());
    // The payload starts at offset 24 and the handle is 31 bytes longer than the payload, so 7
    // bytes follow it: a payload of 100 bytes gives a handle of 131. Readers must go by dataLength
    // and not by the handle's size.
    EXPECT_EQ(HandleSize(instance.sequence_data), payload.size() + 31);
    const LF_UtilityCallbacks* utils = host.Utils();
    EXPECT_EQ(std::string(static_cast<const char*>(utils->lock_handle(instance.sequence_data)) + 24, payload.size()),
              payload);
    utils->unlock_handle(instance.sequence_data);
    teskcore::config::ClearRecordedErrors();
    ASSERT_TRUE(driver->Restore(instance).Ok());
    EXPECT_TRUE(ReportedKeys().empty());
    ASSERT_NE(State(instance), nullptr);
    auto reference = support::MakeFixtureState(true, false);
    support::ExpectSameSavedState(*reference, *State(instance));
  }
  (void)expected_copy;
  EXPECT_EQ(State(other), other_state);
  EXPECT_EQ(other_state->GetChangeIdentifier(), other_change);
}

TEST_F(SequenceDataTest, TheFlattenedCopyLeavesTheLiveStateWorking) {
  lumora::driver::Instance& instance = Apply();
  VistrelState* live = State(instance);
  live->SetCameraLayerId(5);
  LF_Handle flat = nullptr;
  // Unlike Flatten, this leaves the instance's own handle live and returns a second one, which the
  // caller has to dispose of. The copy's state word must be 0, since a live pointer in it would
  // refer to an object that the copy does not own.
  ASSERT_TRUE(driver->FlatCopy(instance, &flat).Ok());
  ASSERT_NE(flat, nullptr);
  EXPECT_EQ(State(instance), live);
  EXPECT_EQ(Header(instance).isFlat, 0);
  const LF_UtilityCallbacks* utils = host.Utils();
  EffectSequenceData header;
  std::memcpy(&header, utils->lock_handle(flat), sizeof header);
  utils->unlock_handle(flat);
  EXPECT_EQ(header.isFlat, 1);
  EXPECT_EQ(header.state, 0u);
  EXPECT_GT(header.dataLength, 0u);
  utils->dispose_handle(flat);
}

TEST_F(SequenceDataTest, OldNewMarkedLiveAndBrokenHandles) {
  lumora::driver::Instance& instance = Apply(support::kFixtureWidth, support::kFixtureHeight);
  const std::string body = support::BuildSavedBody(24, support::FixtureItems(false, false));
  struct Case {
    const char* name;
    std::string bytes;
    const char* reported;  // none when empty
    bool read;             // the payload's state, not a fresh one
  };
  std::string too_long = support::FlatHandleBytes(24, true, body);
  // A handle made by a flatten has 7 bytes after its payload, so a claim of 8 more is the smallest
  // that reaches past such a handle.
  const std::uint64_t claimed = body.size() + 8;
  std::memcpy(too_long.data() + 16, &claimed, 8);
  // A project's handle marked live, its state word pointing anywhere: it is
  // read as the flat data it is, and the word is never followed.
  std::string marked_live = support::FlatHandleBytes(24, true, body);
  // In the header the version is at byte 0, the flat mark at 4, the state word at 8, the data
  // length at 16 and the payload at 24. Clearing byte 4 makes the handle look live.
  marked_live[4] = 0;
  const std::uint64_t anywhere = 0x4141414141414141;
  std::memcpy(marked_live.data() + 8, &anywhere, 8);
  // These 32 bytes have the size and data length of a real live handle, but they come from
  // outside. The one byte of payload is no readable body, so the result is damage and a fresh
  // state.
  std::string live_without_payload = marked_live.substr(0, 24) + std::string(8, '\0');
  const std::uint64_t one = 1;
  std::memcpy(live_without_payload.data() + 16, &one, 8);
  // Versions 3 to 24 are accepted, and 2 and 25 lie just outside on either side. The strings with
  // embedded zero bytes need their explicit lengths, because a plain literal would end at the
  // first zero.
  const Case cases[] = {
      {"version 2", support::FlatHandleBytes(2, true, body), "$$$/Plugin/Vistrel/Error/VersionTooOld", false},
      {"version 25", support::FlatHandleBytes(25, true, body), "$$$/Plugin/Vistrel/Error/VersionTooNew", false},
      {"version 24", support::FlatHandleBytes(24, true, body), "", true},
      {"version 3", support::FlatHandleBytes(3, false, support::Compress(support::BuildSavedBody(
                                                           3, support::FixtureItems(false, false)))),
       "", true},
      // Below 13 the flag is ignored: the payload is inflated.
      {"version 12 flagged plain", support::FlatHandleBytes(12, true, support::Compress(support::BuildSavedBody(
                                                                          12, support::FixtureItems(false, false)))),
       "", true},
      {"payload past the handle", too_long, "$$$/Plugin/Vistrel/Error/BadSerializedData", false},
      {"shorter than a header", std::string("\x18\0\0\0\x01\0\0\0", 8) + std::string(8, '\0'),
       "$$$/Plugin/Vistrel/Error/BadSerializedData", false},
      {"marked live", marked_live, "", true},
      {"marked live as a live handle is", live_without_payload, "$$$/Plugin/Vistrel/Error/BadSerializedData", false},
      // Every byte of a short handle is data, the would-be state word too.
      {"16 bytes of 0x41", std::string(16, '\x41'), "$$$/Plugin/Vistrel/Error/BadSerializedData", false},
      {"4 bytes", std::string("\x18\0\0\0", 4), "$$$/Plugin/Vistrel/Error/BadSerializedData", false},
  };
  for (const Case& c : cases) {
    GiveHandle(instance, c.bytes);
    teskcore::config::ClearRecordedErrors();
    ASSERT_TRUE(driver->Restore(instance).Ok()) << c.name;
    const std::vector<std::string> keys = ReportedKeys();
    if (*c.reported == '\0') {
      EXPECT_TRUE(keys.empty()) << c.name;
    } else {
      EXPECT_EQ(keys, std::vector<std::string>{c.reported}) << c.name;
    }
    // Even a refused handle must leave the instance with a live, usable state; the frame count
    // tells a payload that was read, with 3 frames, from a fresh state with 0.
    ASSERT_NE(State(instance), nullptr) << c.name;
    EXPECT_EQ(Header(instance).isFlat, 0) << c.name;
    EXPECT_EQ(State(instance)->GetFrameCount(), c.read ? 3 : 0) << c.name;
  }
  // A live handle of the effect's own, as a failed flatten leaves it, is not read again.
  VistrelState* live = State(instance);
  const LF_Handle handle = instance.sequence_data;
  ASSERT_TRUE(driver->Restore(instance).Ok());
  EXPECT_EQ(instance.sequence_data, handle);
  EXPECT_EQ(State(instance), live);
  EXPECT_TRUE(ReportedKeys().empty());
}

// Only the job is dropped: the tracks stay, and the flag on the restore's result asks for the
// redraw. The reply must come from the restore itself, as no poll runs in between.
TEST_F(SequenceDataTest, ARestoredJobTheServerDoesNotKnowIsDroppedAndRedrawn) {
  lumora::driver::Instance& instance = Apply(support::kFixtureWidth, support::kFixtureHeight);
  const std::string body = support::BuildSavedBody(24, support::FixtureItems(true, true));
  GiveHandle(instance, support::FlatHandleBytes(24, true, body));
  const lumora::driver::CommandResult r = driver->Restore(instance);
  ASSERT_TRUE(r.Ok());
  EXPECT_EQ(r.out_flags & 0x400000, 0x400000);
  ASSERT_NE(State(instance), nullptr);
  EXPECT_EQ(State(instance)->GetJob(), nullptr);
  EXPECT_EQ(State(instance)->GetFrameCount(), 3);
}

TEST_F(SequenceDataTest, ARefusedHandleDuringRestoreLeaksNothing) {
  lumora::driver::Instance& instance = Apply(support::kFixtureWidth, support::kFixtureHeight);
  // The items have no job, so the refused allocation is the only thing that can go wrong here. The
  // failed restore must leave a null handle, not the old flat one.
  GiveHandle(instance,
                 support::FlatHandleBytes(24, true, support::BuildSavedBody(24, support::FixtureItems(true, false))));
  host.Injector().Fail("new_handle", 1, 1);
  const lumora::driver::CommandResult r = driver->Restore(instance);
  EXPECT_EQ(r.error, -108);
  EXPECT_EQ(instance.sequence_data, nullptr);
}

TEST_F(SequenceDataTest, FrameErrorsNameTheCurrentFrame) {
  lumora::driver::Instance& instance = Apply();
  UseFootage(instance.effect->layer_id);
  GiveTracks(instance, 250);
  instance.current_time = 17;  // frames of 1/25 s
  // Both reports write to the same return message, so the second replaces the first. The frame
  // follows from the current time, 17 steps of one frame each, and lies within the 250 tracked
  // frames.
  auto r = Records(instance);
  r->effect->ReportOutOfMemoryError();
  EXPECT_EQ(std::string(r->out.return_msg), "Vistrel out of memory on frame 17.");
  EXPECT_EQ(r->out.out_flags & 0x100, 0x100);
  r->effect->ReportUnknownError();
  EXPECT_EQ(std::string(r->out.return_msg), "unknown exception on frame 17 in Vistrel.");
  // The time stays at 17, but without tracks the report falls back to frame 0. New records are
  // fetched so that the earlier message cannot be mistaken for this one.
  State(instance)->SetFeatures({});
  auto none = Records(instance);
  none->effect->ReportOutOfMemoryError();
  EXPECT_EQ(std::string(none->out.return_msg), "Vistrel out of memory on frame 0.");
}

}  // namespace
}  // namespace vistrel::testing
