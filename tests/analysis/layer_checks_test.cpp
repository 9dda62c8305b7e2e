// The job input read from the effect's layer through the host stand-in.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lumora/host/Host.h"
#include "lumora/suites/CompositionSuites.h"
#include "qel/analysis/src/AnalyzerServer.h"
#include "qel/analysis/src/FrameRanges.h"
#include "lumora/host/Settings.h"

#include <boost/weak_ptr.hpp>

namespace qel::analysis {
namespace {

using lumora::host::FootageItem;
using lumora::host::Layer;

// Bits that Build adds to the layer's flags to switch on the two layer features the strict check
// refuses.
constexpr std::int32_t kCollapse = 0x80;
constexpr std::int32_t kTimeRemap = 0x400;

// Fixture that sets up a host with one layer and one effect, then reads the job input through it.
// The name, in point, duration and offset members are copied by Build, so a test has to set them
// before that call. Read needs Build first, because Build fills the suite, effect reference and
// callbacks in in_.
class LayerChecks : public testing::Test {
 protected:
  // A layer with a moving footage item and the effect applied to it.
  void Build(std::int32_t layer_flags, bool with_item, FootageItem item = {}) {
    // Item id 0 stays in place when no item is wanted, which is how the tests make a layer without
    // a source.
    std::int32_t item_id = 0;
    if (with_item) {
      item.name = u"clip";
      item_id = host_.Comp().AddItem(item).id;
    }
    Layer layer;
    layer.name = u"Layer 1";
    // Or-ed in, so that the flags a new Layer starts with are kept.
    layer.flags |= layer_flags;
    layer.item_id = item_id;
    layer.in_point = in_point_;
    layer.duration = duration_;
    layer.time_offset = offset_;
    const std::int32_t layer_id = host_.Comp().AddLayer(layer).id;
    lumora::host::EffectInstance& effect = host_.AddEffect(layer_id);
    effect.display_name = effect_name_;
    in_.basic_suite = host_.BasicSuite();
    in_.effect_ref = host_.RefOf(effect);
    in_.utils = host_.Utils();
  }

  // The thrown code, 0 when the input was read.
  int Read(bool relax, JobInputParameters* input = nullptr) {
    // GetJobInputFromLayer reports a refusal by throwing an int. An exception of another type is
    // not caught here and fails the test that called Read.
    try {
      const JobInputParameters read = AnalyzerServer::GetJobInputFromLayer(&in_, &out_, relax);
      if (input) *input = read;
      return 0;
    } catch (int code) {
      return code;
    }
  }

  lumora::host::Host host_;
  LF_InData in_{};
  LF_OutData out_{};
  std::u16string effect_name_ = u"Vistrel";
  lumora::host::Rational in_point_{0};
  lumora::host::Rational duration_{10};
  lumora::host::Rational offset_{0};
};

// One row of the rejection table: how the layer is built, whether the check is relaxed, and the
// message expected.
struct RejectionCase {
  const char* name;
  std::int32_t layer_flags;
  bool with_item;
  bool still;
  bool relax;
  const char* message;  // empty when the layer passes

  // GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the
  // raw bytes of the struct.
  friend void PrintTo(const RejectionCase& c, std::ostream* out) { *out << c.name; }
};

class LayerRejections : public LayerChecks, public testing::WithParamInterface<RejectionCase> {};

TEST_P(LayerRejections, MessageCodeAndFlag) {
  const RejectionCase& c = GetParam();
  FootageItem item;
  // A frame duration of zero is what makes the footage item a still.
  if (c.still) item.frame_duration = 0;
  Build(c.layer_flags, c.with_item, item);
  const int code = Read(c.relax);
  // A layer that passes must leave bit 0x100 of out_flags clear. A refusal has three visible
  // effects that belong together: the thrown 514, that bit, and the text in return_msg.
  if (*c.message == '\0') {
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out_.out_flags & 0x100, 0);
    return;
  }
  EXPECT_EQ(code, 514);
  EXPECT_EQ(out_.out_flags & 0x100, 0x100);
  EXPECT_STREQ(out_.return_msg, c.message);
}

// The rows fix the order and reach of the checks. With both flags set, the Collapse
// Transformations message wins, so that check has to come before the one for Time Remapping.
// Relaxing lets both flags and a still through, but a layer without an item is refused either way.
// The row names become test names, so they must be unique and hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, LayerRejections,
    testing::Values(
        RejectionCase{"Usable", 0, true, false, false, ""},
        RejectionCase{"CollapseBeatsTimeRemap", kCollapse | kTimeRemap, true, false, false,
                      "Vistrel analysis doesn\xE2\x80\x99t work with Collapse Transformations"},
        RejectionCase{"TimeRemap", kTimeRemap, true, false, false, "Vistrel doesn\xE2\x80\x99t work with Time Remapping"},
        RejectionCase{"RelaxedPassesCollapseAndRemap", kCollapse | kTimeRemap, true, false, true, ""},
        RejectionCase{"NoItem", 0, false, false, false, "Vistrel only works with video layers"},
        RejectionCase{"NoItemEvenRelaxed", 0, false, false, true, "Vistrel only works with video layers"},
        RejectionCase{"Still", 0, true, true, false, "Vistrel analysis only works on moving footage."},
        RejectionCase{"StillRelaxed", 0, true, true, true, ""}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// The name is cut and the sentence after it survives: the ending takes 29 bytes, so 226 of the 300
// letters remain in a message of 255.
TEST_F(LayerChecks, ALongEffectNameIsCutToTheReturnMessage) {
  effect_name_ = std::u16string(300, u'n');
  Build(0, false);
  EXPECT_EQ(Read(false), 514);
  const std::string message = out_.return_msg;
  EXPECT_EQ(message.size(), 255u);
  EXPECT_TRUE(message.ends_with(" only works with video layers"));
}

// A relaxed read can return a StepTime of zero, so code that turns times into frame numbers has to
// expect the boost::bad_rational shown here.
TEST_F(LayerChecks, ARelaxedStillHasAZeroStepAndNoFrames) {
  FootageItem still;
  still.frame_duration = 0;
  Build(0, true, still);
  JobInputParameters input;
  ASSERT_EQ(Read(true, &input), 0);
  EXPECT_EQ(input.StepTime, RationalTime(0));
  try {
    (void)FloorDivide(input.StartTime, input.StepTime);
    FAIL() << "no exception";
  } catch (const boost::bad_rational& error) {
    EXPECT_STREQ(error.what(), "bad rational: zero denominator");
  }
}

TEST_F(LayerChecks, RangeSourceAndFields) {
  FootageItem item;
  item.frame_duration = {1, 25};
  // The two words sit at byte offsets 6 and 10, which are not aligned for a 32-bit integer, hence
  // memcpy. With both set to 1 the field type comes out as 2.
  const std::int32_t interlaced = 1, order = 1;
  std::memcpy(item.interpretation.bytes + 6, &interlaced, 4);
  std::memcpy(item.interpretation.bytes + 10, &order, 4);
  in_point_ = 2;
  duration_ = 3;
  offset_ = 1;  // layer time = composition time - 1
  Build(0, true, item);
  JobInputParameters input;
  ASSERT_EQ(Read(false, &input), 0);
  EXPECT_EQ(input.FieldType, 2);
  // The start is in layer time: in point 2 minus offset 1. The duration is not affected by the
  // offset.
  EXPECT_EQ(input.StartTime, RationalTime(1));
  EXPECT_EQ(input.Duration, RationalTime(3));
  EXPECT_EQ(input.StepTime, RationalTime(1, 25));
  EXPECT_TRUE(input.ProjectPath.empty());
  EXPECT_NE(input.SourceID.Data1, 0u);
  EXPECT_EQ(input.SourceID.Data2, 0);
  // With a field type set, a sample lasts half a frame: 1/25 becomes 1/50.
  EXPECT_EQ(GetSampleDuration(input), RationalTime(1, 50));
}

// In point 0 minus offset 2 puts the start at -2 and the end at -2 + 4 = 2. Raising the start to 0
// has to keep the end where it is, so the duration shrinks from 4 to 2.
TEST_F(LayerChecks, ANegativeStartBecomesZero) {
  in_point_ = 0;
  duration_ = 4;
  offset_ = 2;  // the layer's own time starts 2 s before the composition's
  Build(0, true);
  JobInputParameters input;
  ASSERT_EQ(Read(false, &input), 0);
  EXPECT_EQ(input.StartTime, RationalTime(0));
  EXPECT_EQ(input.Duration, RationalTime(2));
  EXPECT_EQ(input.FieldType, 0);
}

// The word at offset 6 is 1, as in the field test above, yet a non-zero word at offset 28 makes
// the field type 0.
TEST_F(LayerChecks, AWordAt28KeepsWholeFrames) {
  FootageItem item;
  const std::int32_t interlaced = 1, blocked = 5;
  std::memcpy(item.interpretation.bytes + 6, &interlaced, 4);
  std::memcpy(item.interpretation.bytes + 28, &blocked, 4);
  Build(0, true, item);
  JobInputParameters input;
  ASSERT_EQ(Read(false, &input), 0);
  EXPECT_EQ(input.FieldType, 0);
}

}  // namespace
}  // namespace qel::analysis

// The source-identity question through the host stand-in.
#include "qel/analysis/src/AsyncGuidRequest.h"

namespace qel::analysis {
namespace {

using lumora::host::IdentityMode;

// Asks the host for the identity of the layer's source under each of its answering modes. SetUp
// builds a usable layer and gives the host the bytes 1 to 16 as its answer; as they all differ, a
// byte in the wrong place changes the Guid.
class IdentityRequests : public LayerChecks {
 protected:
  void SetUp() override {
    Build(0, true);
    for (std::uint8_t i = 0; i < 16; ++i) host_.GetSettings().identity[i] = static_cast<std::uint8_t>(i + 1);
  }
  teskcore::utility::Guid Expected() {
    return teskcore::utility::Guid::GuidFromBytes(host_.GetSettings().identity);
  }
};

// In the host's default mode the answer arrives inside Create, so the request is already complete
// when the caller first sees it. The log count shows that the host was asked once.
TEST_F(IdentityRequests, AnsweredBeforeCreateReturns) {
  const auto request = AsyncGuidRequest::Create(&in_, &out_, 0, 10);
  EXPECT_TRUE(request->IsCompleted());
  EXPECT_EQ(request->GetIdentity(), Expected());
  EXPECT_EQ(host_.Log().Count("LF QX Private Effect Suite 5 fn5"), 1u);
}

TEST_F(IdentityRequests, AnsweredLaterFromAHostThread) {
  host_.GetSettings().identity_mode = IdentityMode::kThreaded;
  const auto request = AsyncGuidRequest::Create(&in_, &out_, {1, 2}, 10);
  // Must come before the checks: until the host's thread has ended, the request may still be
  // unanswered.
  host_.JoinIdentityThreads();  // bounded: the host's thread answers and ends
  EXPECT_TRUE(request->IsCompleted());
  EXPECT_FALSE(request->IsFailed());
  EXPECT_EQ(request->GetIdentity(), Expected());
}

// An error in the answer is kept in the request, which fails and holds a nil identity; Create
// itself does not throw.
TEST_F(IdentityRequests, AnErrorAnswerFails) {
  host_.GetSettings().identity_mode = IdentityMode::kError;
  const auto request = AsyncGuidRequest::Create(&in_, &out_, 0, 10);
  EXPECT_TRUE(request->IsFailed());
  EXPECT_TRUE(request->GetIdentity().IsNil());
}

// When the host refuses the call itself, no request comes back: Create throws the host's own code
// as an int.
TEST_F(IdentityRequests, ARefusalThrowsTheHostsCode) {
  host_.GetSettings().identity_mode = IdentityMode::kRefused;
  host_.GetSettings().identity_error = 9;
  try {
    AsyncGuidRequest::Create(&in_, &out_, 0, 10);
    FAIL() << "no exception";
  } catch (int code) {
    EXPECT_EQ(code, 9);
  }
}

TEST_F(IdentityRequests, ADroppedRequestDiesWhenTheHostAnswers) {
  host_.GetSettings().identity_mode = IdentityMode::kDeferred;
  // Only a weak pointer is kept, so the pointer that Create returned is gone after this statement.
  // The request must still live until the host answers, since the answer has to reach it, and must
  // be released once that has happened.
  boost::weak_ptr<AsyncGuidRequest> watched = AsyncGuidRequest::Create(&in_, &out_, 0, 10);
  EXPECT_FALSE(watched.expired());
  host_.DeliverIdentities();
  EXPECT_TRUE(watched.expired());
}

}  // namespace
}  // namespace qel::analysis
