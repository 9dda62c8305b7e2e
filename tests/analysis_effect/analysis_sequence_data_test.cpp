/*
 * Drives the effect's arbitrary-data callback through its selectors, then the life of the sequence
 * data, the checkout of the deleted points and the choice of compression. In the first part, Call
 * sets the selector and id, the callback answers through pointers placed in the extra, and Value
 * reaches the object behind a returned handle. Handles the callback gives out go back through
 * Dispose before the host's count is compared with 0. The sequence tests start from SetUp, which
 * leaves its handle in out.sequence_data. Errors armed on the host arrive as thrown int32_t codes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "qel/analysis/src/DeletedPointsKinds.h"
#include "teskcore/debug/DebugDatabase.h"
#include "tests/analysis_effect/analysis_fixture.h"

namespace vistrel::testing {
namespace {


using qel::analysis::effect::AnalysisEffect;
using qel::analysis::effect::DeletedTrackPoints;

class ArbitraryDataTest : public AnalysisEffectTest {
 protected:
  // Runs one arbitrary-data callback through the effect, as command 22.
  void Call(int32_t selector, LF_ArbitraryDataExtra& extra, int16_t id = 305) {
    // Both fields are written on each call, so a test can clear or reuse extra and fill in only
    // the parameters of its selector.
    extra.which_function = selector;
    extra.id = id;
    Effect(22, &extra)->ArbitraryCallback();
  }

  // The handle starts as null, so a callback that writes nothing through arb_out gives null here.
  LF_ArbitraryH New() {
    LF_ArbitraryDataExtra extra{};
    LF_ArbitraryH handle = nullptr;
    extra.u.new_func_params.arb_out = &handle;
    Call(0, extra);
    return handle;
  }

  // The handle's memory holds a pointer to the points, not the points themselves. Returning a
  // reference to that slot lets a test replace the pointer as well as change the object. The
  // reference must not be used once the handle is disposed.
  DeletedTrackPoints*& Value(LF_ArbitraryH handle) {
    auto** slot = static_cast<DeletedTrackPoints**>(in.utils->lock_handle(handle));
    in.utils->unlock_handle(handle);
    return *slot;
  }

  void Dispose(LF_ArbitraryH handle) {
    LF_ArbitraryDataExtra extra{};
    extra.u.dispose_func_params.arb = handle;
    Call(1, extra);
  }

  // Counts across the whole host, so a test that expects 0 must first dispose of each handle it
  // made.
  size_t HandlesAlive() { return host.Handles().Count(); }
};

TEST_F(ArbitraryDataTest, EverySelectorOnTheDeletedPoints) {
  const LF_ArbitraryH a = New();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(Value(a), nullptr);
  EXPECT_TRUE(Value(a)->IsEmpty());
  Value(a)->AddUserDeleted({3, 7});
  Value(a)->AddAutoDeleted({4, 1});

  LF_ArbitraryDataExtra extra{};
  LF_ArbitraryH copy = nullptr;
  extra.u.copy_func_params.source = a;
  extra.u.copy_func_params.destination_out = &copy;
  Call(2, extra);
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(*Value(copy) == *Value(a));
  // Equal contents at different addresses: the copy has its own object, so both handles can be
  // disposed of at the end.
  EXPECT_NE(Value(copy), Value(a));

  uint32_t size = 0;
  extra = {};
  extra.u.flat_size_func_params.arb = a;
  extra.u.flat_size_func_params.flat_size_out = &size;
  Call(3, extra);
  EXPECT_EQ(size, 24u);  // user key, marker, auto key

  // The size query has to come first, because its answer sets both the buffer and buffer_size.
  // Selector 5 then reads the same bytes back.
  std::vector<uint8_t> bytes(size);
  extra = {};
  extra.u.flatten_func_params.arb = a;
  extra.u.flatten_func_params.buffer_size = size;
  extra.u.flatten_func_params.flat_data = bytes.data();
  Call(4, extra);

  LF_ArbitraryH restored = nullptr;
  extra = {};
  extra.u.unflatten_func_params.buffer_size = size;
  extra.u.unflatten_func_params.flat_data = bytes.data();
  extra.u.unflatten_func_params.arb_out = &restored;
  Call(5, extra);
  EXPECT_TRUE(*Value(restored) == *Value(a));

  const LF_ArbitraryH other = New();
  LF_ArbitraryH between = nullptr;
  extra = {};
  extra.u.interp_func_params.left = other;
  extra.u.interp_func_params.right = a;
  // The left value is empty and the right one holds two keys. A time this close to the right shows
  // that the nearer side is not what gets picked.
  extra.u.interp_func_params.t = 0.9;
  extra.u.interp_func_params.interpolated_out = &between;
  Call(6, extra);
  EXPECT_TRUE(Value(between)->IsEmpty());  // the left value, whatever the time

  int32_t result = -1;
  extra = {};
  extra.u.compare_func_params.first = a;
  extra.u.compare_func_params.second = restored;
  extra.u.compare_func_params.result_out = &result;
  Call(7, extra);
  EXPECT_EQ(result, 0);
  // The rest of extra is kept from the call before. The restored value gave 0 for equal, while the
  // empty one gives 3.
  extra.u.compare_func_params.second = other;
  Call(7, extra);
  EXPECT_EQ(result, 3);

  // Print size, print and scan do nothing and succeed.
  const size_t calls = log().Entries().size();
  for (int32_t selector : {8, 9, 10, 11}) {
    extra = {};
    EXPECT_NO_THROW(Call(selector, extra));
  }
  // An unchanged entry count means that none of the four selectors made a host call that is
  // logged.
  EXPECT_EQ(log().Entries().size(), calls);

  for (LF_ArbitraryH h : {a, copy, restored, other, between}) Dispose(h);
  EXPECT_EQ(HandlesAlive(), 0u);
}

// With id 304 instead of 305 the output stays null and the host is not asked for a handle, so the
// id is tested before anything is allocated.
TEST_F(ArbitraryDataTest, OtherRegistrationIdsAreIgnored) {
  LF_ArbitraryDataExtra extra{};
  LF_ArbitraryH handle = nullptr;
  extra.u.new_func_params.arb_out = &handle;
  Call(0, extra, 304);
  EXPECT_EQ(handle, nullptr);
  EXPECT_EQ(log().Count("new_handle"), 0u);
}

TEST_F(ArbitraryDataTest, EmptiedPointerReadsAsEmptyValue) {
  const LF_ArbitraryH a = New();
  const LF_ArbitraryH b = New();
  Value(b)->AddUserDeleted({1, 1});
  delete Value(a);
  // The object is already deleted, so the slot must be nulled or the later calls would follow a
  // dangling pointer.
  Value(a) = nullptr;

  int32_t result = -1;
  LF_ArbitraryDataExtra extra{};
  extra.u.compare_func_params.first = a;
  extra.u.compare_func_params.second = b;
  extra.u.compare_func_params.result_out = &result;
  Call(7, extra);
  // The empty side comes first here and second in the test above, and both give 3, so the code
  // does not tell which side holds more.
  EXPECT_EQ(result, 3);

  // Starts at 99 so that the expected 0 can only come from the callback.
  uint32_t size = 99;
  extra = {};
  extra.u.flat_size_func_params.arb = a;
  extra.u.flat_size_func_params.flat_size_out = &size;
  Call(3, extra);
  EXPECT_EQ(size, 0u);

  LF_ArbitraryH copy = nullptr;
  extra = {};
  extra.u.copy_func_params.source = a;
  extra.u.copy_func_params.destination_out = &copy;
  Call(2, extra);
  EXPECT_TRUE(Value(copy)->IsEmpty());

  Dispose(a);  // only disposes the handle
  Dispose(b);
  Dispose(copy);
  EXPECT_EQ(HandlesAlive(), 0u);
}

TEST_F(ArbitraryDataTest, HostFailuresGiveTheirCodes) {
  // The first matching call fails with 1, yet 4 is caught: the effect throws its own code instead
  // of passing on the host's.
  host.Injector().Fail("new_handle 8", 1, 1);
  try {
    New();
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 4);
  }

  // This time the handle exists before the lock fails. New cannot return it, so the final count of
  // 0 shows that the callback released it.
  host.Injector().Fail("callback lock_handle", 1, 1);
  try {
    New();
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 4);
  }

  const LF_ArbitraryH a = New();
  host.Injector().Fail("callback lock_handle", 1, 1);
  try {
    Dispose(a);
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 3);
  }
  // The failed attempt left the handle alive, and the injected error is used up, so this second
  // attempt releases it.
  Dispose(a);
  EXPECT_EQ(HandlesAlive(), 0u);
}

// --- Sequence data.

TEST_F(AnalysisEffectTest, SetupMakesStateWithRestartRequested) {
  qel::analysis::AnalysisState* state = SetUp();
  ASSERT_NE(state, nullptr);
  EXPECT_TRUE(state->IsRestartRequested());
  auto* header = static_cast<TestSequenceHeader*>(in.utils->lock_handle(out.sequence_data));
  EXPECT_EQ(header->version, kTestSequenceVersion);
  EXPECT_EQ(header->size, 1u);
  in.utils->unlock_handle(out.sequence_data);
}

// A handle is made even when there is no state, so a non-null handle does not prove that a state
// exists.
TEST_F(AnalysisEffectTest, OneByOneLayerHasDataButNoState) {
  EXPECT_EQ(SetUp(false), nullptr);
  EXPECT_NE(out.sequence_data, nullptr);
  EXPECT_EQ(Effect()->GetAnalysisStatus(0), 0);
}

TEST_F(AnalysisEffectTest, SetdownWithoutJobOnlyDisposesTheHandle) {
  SetUp();
  // Kept aside because setdown clears both in and out, and the host is still asked about the old
  // value.
  const LF_Handle handle = out.sequence_data;
  Effect(8)->SequenceSetdown();
  EXPECT_EQ(out.sequence_data, nullptr);
  EXPECT_EQ(in.sequence_data, nullptr);
  EXPECT_FALSE(host.Handles().Known(handle));
  EXPECT_EQ(log().Count("callback dispose_handle"), 1u);
  EXPECT_EQ(Message(), "");
}

TEST_F(AnalysisEffectTest, ResetReplacesHandleAndState) {
  SetUp();
  const size_t handles = host.Handles().Count();
  const size_t disposed = log().Count("callback dispose_handle");
  Effect()->ResetSequenceData(false);
  EXPECT_NE(out.sequence_data, nullptr);
  EXPECT_EQ(log().Count("callback dispose_handle"), disposed + 1);
  EXPECT_EQ(host.Handles().Count(), handles);
  EXPECT_NE(StateOfHandle(&in, out.sequence_data), nullptr);
  // The old handle is gone, so in has to follow out before it is read again.
  in.sequence_data = out.sequence_data;
}

// --- Checkout of the deleted points.

TEST_F(AnalysisEffectTest, DeletedPointsMatchTheSolvedIdentifier) {
  qel::analysis::AnalysisState* state = SetUp();
  // The host's value is the parameter's default until the user changes it.
  Param(20).u.arbitrary.value = Param(20).u.arbitrary.default_value;
  auto** slot = static_cast<DeletedTrackPoints**>(in.utils->lock_handle(Param(20).u.arbitrary.value));
  (*slot)->AddUserDeleted({2, 5});
  // Taken after the key is added, so it identifies the points as they now stand; the state matches
  // only once it holds this value.
  const teskcore::utility::Guid id = (*slot)->GetIdentifier();
  in.utils->unlock_handle(Param(20).u.arbitrary.value);

  EXPECT_FALSE(Effect()->DeletedTrackPointsMatchState(*state));
  state->SetDeletedPointsIdentifiers(qel::analysis::kDeletedPointsSolved, id);
  EXPECT_TRUE(Effect()->DeletedTrackPointsMatchState(*state));
  EXPECT_EQ(log().Count("checkout 20"), log().Count("checkin"));

  // No value handle: nothing to compare, so it matches.
  Param(20).u.arbitrary.value = nullptr;
  EXPECT_TRUE(Effect()->DeletedTrackPointsMatchState(*state));
}

// --- Compression of flattened state.

struct CompressionCase {
  const char* always;
  const char* never;
  bool host_uncompressed;
  bool expected;  // true: stored uncompressed
  bool asks_host;
};

class CompressionTest : public AnalysisEffectTest, public ::testing::WithParamInterface<CompressionCase> {
 protected:
  // The database is shared by the whole process, so entries left behind would decide later cases
  // too.
  ~CompressionTest() override {
    teskcore::debug::DebugDatabase::Instance().RemoveEntry("AnalysisDataIsAlwaysCompressed");
    teskcore::debug::DebugDatabase::Instance().RemoveEntry("AnalysisDataIsNeverCompressed");
  }
};

TEST_P(CompressionTest, DebugKeysThenHost) {
  const CompressionCase& c = GetParam();
  auto& database = teskcore::debug::DebugDatabase::Instance();
  if (c.always) database.SetEntry("AnalysisDataIsAlwaysCompressed", c.always);
  if (c.never) database.SetEntry("AnalysisDataIsNeverCompressed", c.never);
  host.GetSettings().store_uncompressed = c.host_uncompressed;
  EXPECT_EQ(Effect()->ChooseDataCompression(), c.expected);
  EXPECT_EQ(Acquires("Analysis Host Suite 2") > 0, c.asks_host);
}

// The always key wins over the never key, and either one set to "true" settles the choice without
// the host. "True" and "1" do not count as set, so the third case follows the host, as does the
// last, which has no keys.
INSTANTIATE_TEST_SUITE_P(Keys, CompressionTest,
                         ::testing::Values(CompressionCase{"true", "true", true, false, false},
                                           CompressionCase{nullptr, "true", false, true, false},
                                           CompressionCase{"True", "1", true, true, true},
                                           CompressionCase{nullptr, nullptr, false, false, true}),
                         [](const auto& param_info) { return "Case" + std::to_string(param_info.index); });

TEST_F(AnalysisEffectTest, RefusedHostSuiteFailsCompressionChoice) {
  host.Refuse("Analysis Host Suite", 2);
  try {
    Effect()->ChooseDataCompression();
    FAIL() << "no error";
  } catch (int32_t code) {
    EXPECT_EQ(code, 13);
  }
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
}

}  // namespace
}  // namespace vistrel::testing
