// Suite holders, the error convention, the return-code helpers and the
// small layer and panel helpers.
#include <gtest/gtest.h>

#include <initializer_list>
#include <limits>
#include <string>

#include "lumora/LF_Constants.h"
#include "lumora/suites/EffectSuites.h"
#include "qel/effect/LayerGeometry.h"
#include "qel/effect/Localization.h"
#include "qel/effect/PanelHelpers.h"
#include "qel/effect/ReturnMessage.h"
#include "qel/effect/SuiteHelpers.h"
#include "qel/effect/SuiteScoper.h"
#include "tests/effect/host_fixture.h"

namespace vistrel::testing {
namespace {

using qel::effect::SuiteScoper;

// The framework's small helpers are called directly with the fixture's records, and their two ways
// of failing are told apart. Suite holders and some panel helpers throw an int32_t, which
// ThrownCode turns into a value to compare; the acquire and release functions return a code
// instead. Either way, a refused suite leaves a message and the 0x100 flag in the output record,
// if there is one. The layer scale, frame scale, debug switch and localization tests need no host.
class SuiteTest : public EffectHostTest {};

// Gives 0 when nothing is thrown, so it suits only codes other than zero. An exception of another
// type passes through and fails the test.
int32_t ThrownCode(const std::function<void()>& f) {
  try {
    f();
  } catch (int32_t code) {
    return code;
  }
  return 0;
}

TEST_F(SuiteTest, ARefusedSuiteShowsItsMessageAndThrowsThirteen) {
  host.Refuse(LF_WORLDSUITE2_NAME, 2);
  EXPECT_EQ(ThrownCode([&] { SuiteScoper<LF_WorldSuite2> s(&in, LF_WORLDSUITE2_NAME, 2, &out); }), 13);
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  EXPECT_EQ(out.out_flags, 0x100);

  // A fresh record, so that the text checked below cannot be left over from the first refusal.
  LF_OutData other{};
  EXPECT_EQ(ThrownCode([&] { SuiteScoper<LF_WorldSuite2> s(&in, LF_WORLDSUITE2_NAME, 2, &other, "No worlds."); }),
            13);
  EXPECT_EQ(std::string(other.return_msg), "No worlds.");

  // Without an output record only the code says what happened.
  EXPECT_EQ(ThrownCode([&] { SuiteScoper<LF_WorldSuite2> s(&in, LF_WORLDSUITE2_NAME, 2); }), 13);
  // Three acquisitions were refused, and none may be followed by a release, since there was
  // nothing to give back.
  EXPECT_EQ(Releases("LF World Suite 2"), 0u);
}

TEST_F(SuiteTest, EverySuiteAcquiredIsReleasedAlsoWhenTheOperationThrows) {
  EXPECT_EQ(ThrownCode([&] {
              SuiteScoper<LF_WorldSuite2> a(&in, LF_WORLDSUITE2_NAME, 2, &out);
              SuiteScoper<LF_QXAppSuite6> b(&in, LF_QXAPPSUITE6_NAME, 6, &out);
              // Thrown while both holders are alive, so the releases counted below come from their
              // destructors as the stack unwinds.
              throw int32_t{42};
            }),
            42);
  EXPECT_EQ(Acquires("LF World Suite 2"), 1u);
  EXPECT_EQ(Releases("LF World Suite 2"), 1u);
  EXPECT_EQ(Releases("LF QX App Suite 6"), 1u);
  EXPECT_TRUE(host.GetLedger().Outstanding({lumora::host::LedgerKind::kSuite}).empty());
}

TEST_F(SuiteTest, AFailingReleaseIsIgnored) {
  // The release runs in a destructor, where an escaping exception would end the program; the 99
  // must therefore be swallowed.
  host.Injector().Fail("release LF World Suite 2", 1, 99);
  EXPECT_NO_THROW({ SuiteScoper<LF_WorldSuite2> s(&in, LF_WORLDSUITE2_NAME, 2, &out); });
}

TEST_F(SuiteTest, TheMessageIsNeverAFormatAndIsCutToTheBuffer) {
  // Used as a format, %s and %n would each look for an argument that was never passed. The text
  // must come out letter for letter.
  qel::effect::ShowReturnMessage(&in, &out, "100%s done %n");
  EXPECT_EQ(Message(), "100%s done %n");
  // 400 characters are cut to 255, which leaves the last byte of the buffer for the NUL.
  const std::string long_text(400, 'x');
  qel::effect::WriteReturnMessage(&in, &out, long_text);
  EXPECT_EQ(Message(), std::string(255, 'x'));
}

// Byte 255 is the last the message holds: a character that would straddle it
// is dropped whole, one that ends on it is kept, with and without the host's
// print callback.
TEST_F(SuiteTest, TheCutNeverSplitsAUtf8Character) {
  // A row puts `lead_bytes` single-byte characters before `character`; `kept` is the length
  // expected after the cut.
  struct cut_case {
    std::size_t lead_bytes;
    std::string character;
    std::size_t kept;
  };
  const cut_case cases[] = {
      {254, "\xC3\xA9", 254},          // é over bytes 255 and 256
      {253, "\xE2\x80\x99", 253},      // ’ over bytes 254 to 256
      {252, "\xF0\x9F\x8E\xA5", 252},  // a four-byte character over 253 to 256
      {253, "\xC3\xA9", 255},          // é ends on byte 255
      {252, "\xE2\x80\x99", 255},
      {255, "\xC3\xA9", 255},          // é starts past the cut
  };
  for (const bool with_callback : {true, false}) {
    LF_InData plain = in;
    // Without the callbacks the message has to be written another way, and both ways must cut at
    // the same place.
    plain.utils = nullptr;
    for (const cut_case& c : cases) {
      // The added "tail" makes every text longer than 255 bytes, 259 at the least (253 + 2 + 4),
      // so each row really is cut. With 253 bytes and a three-byte character, the character would
      // end on byte 256, so 253 bytes remain.
      const std::string text = std::string(c.lead_bytes, 'x') + c.character + "tail";
      qel::effect::WriteReturnMessage(with_callback ? &in : &plain, &out, text);
      EXPECT_EQ(Message(), text.substr(0, c.kept)) << c.lead_bytes << " " << with_callback;
    }
  }
  // The limit falls inside the only character, so nothing is left. A limit beyond the end, as in
  // the next line, leaves the text whole.
  EXPECT_EQ(qel::effect::CutUTF8("\xC3\xA9", 1), "");
  EXPECT_EQ(qel::effect::CutUTF8("ab", 5), "ab");
}

TEST_F(SuiteTest, ReturnCodeHelpersWriteTheirMessages) {
  const void* suite = nullptr;
  // The null before `&suite` stands for the message; the default text is used in its place, as the
  // refusal below shows.
  EXPECT_EQ(qel::effect::AcquireSuite(&in, &out, LF_QXAPPSUITE6_NAME, 6, nullptr, &suite), 0);
  EXPECT_NE(suite, nullptr);
  EXPECT_EQ(qel::effect::ReleaseSuite(&in, &out, LF_QXAPPSUITE6_NAME, 6, nullptr), 0);
  EXPECT_EQ(out.out_flags, 0);

  host.Refuse(LF_QXAPPSUITE6_NAME, 6);
  suite = nullptr;
  // The same refusal that makes a holder throw 13 is returned as 516 here, so callers must not mix
  // up the two codes.
  EXPECT_EQ(qel::effect::AcquireSuite(&in, &out, LF_QXAPPSUITE6_NAME, 6, nullptr, &suite), 516);
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  EXPECT_EQ(out.out_flags, 0x100);

  LF_InData no_basic = in;
  // Without a basic suite there is nothing to release through, and this too is answered with 516
  // and a message of its own.
  no_basic.basic_suite = nullptr;
  LF_OutData other{};
  EXPECT_EQ(qel::effect::ReleaseSuite(&no_basic, &other, LF_QXAPPSUITE6_NAME, 6, nullptr), 516);
  EXPECT_EQ(std::string(other.return_msg), "Not able to release QXFX Suite.");
  EXPECT_EQ(other.out_flags, 0x100);
}

TEST_F(SuiteTest, PennixGroupAcquiresFourInOrderAndStopsAtARefusal) {
  // A null destination is answered with 514 before any suite is taken: the counts of one further
  // down leave no room for an acquisition here.
  EXPECT_EQ(qel::effect::AcquirePennixSuites(&in, &out, nullptr), 514);
  EXPECT_EQ(Message(), "NULL suite pointer passed to QXFX_AcquirePennixSuites");
  EXPECT_EQ(out.out_flags, 0x100);

  out = LF_OutData{};
  qel::effect::PennixSuites suites;
  EXPECT_EQ(qel::effect::AcquirePennixSuites(&in, &out, &suites), 0);
  EXPECT_NE(suites.path, nullptr);
  // Takes no PennixSuites, as the four are released by name and version; the pointers in `suites`
  // must not be used afterwards.
  EXPECT_EQ(qel::effect::ReleasePennixSuites(&in, &out), 0);
  for (const char* name : {"PENNIX Draw Suite 1", "PENNIX Supplier Suite 1", "PENNIX Surface Suite 2",
                           "PENNIX Path Suite 1"}) {
    EXPECT_EQ(Acquires(name), 1u) << name;
    EXPECT_EQ(Releases(name), 1u) << name;
  }

  // Third in the order draw, supplier, surface, path. The supplier pointer is therefore already
  // set when the refusal comes, and the path pointer is still null.
  host.Refuse("PENNIX Surface Suite", 2);
  qel::effect::PennixSuites partial;
  EXPECT_EQ(qel::effect::AcquirePennixSuites(&in, &out, &partial), 516);
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  EXPECT_NE(partial.supplier, nullptr);
  EXPECT_EQ(partial.path, nullptr);
  EXPECT_EQ(Acquires("PENNIX Path Suite 1"), 1u);  // never tried after the refusal
}

// The first four numbers go into the call as position and size; `expected` holds the edges that
// come out.
struct RectCase {
  int32_t x, y, width, height;
  LF_Rect expected;
};

class InvalidateRectTest : public EffectHostTest, public ::testing::WithParamInterface<RectCase> {};

TEST_P(InvalidateRectTest, EdgesAreClampedAfterAdding) {
  const RectCase c = GetParam();
  LF_ContextRecord context{};
  qel::effect::InvalidateContextRect(&in, &out, &context, c.x, c.y, c.width, c.height);
  // Fatal, because the next line reads the first element.
  ASSERT_EQ(host.Trace().redraw_rects.size(), 1u);
  const LF_Rect r = host.Trace().redraw_rects[0];
  EXPECT_EQ(r.left, c.expected.left);
  EXPECT_EQ(r.top, c.expected.top);
  EXPECT_EQ(r.right, c.expected.right);
  EXPECT_EQ(r.bottom, c.expected.bottom);
}

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
// In the second row the right edge is -30000 + 100 = -29900, which becomes -20000; clamping before
// adding would give -19900. In the third, the sum of two maximums does not fit 32 bits, so it has
// to be formed in a wider type before it is cut to 20000. The last row gives 25000, cut to 20000,
// and -5 + 5 = 0.
INSTANTIATE_TEST_SUITE_P(Rects, InvalidateRectTest,
                         ::testing::Values(RectCase{10, 20, 30, 40, {10, 20, 40, 60}},
                                           RectCase{-30000, 0, 100, 10, {-20000, 0, -20000, 10}},
                                           RectCase{kMax, kMax, kMax, kMax, {20000, 20000, 20000, 20000}},
                                           RectCase{0, -5, 25000, 5, {0, -5, 20000, 0}}),
                         [](const auto& param_info) { return "rect" + std::to_string(param_info.index); });

TEST_F(SuiteTest, AFailingRedrawIsThrown) {
  // fn8 is the redraw call. Its 77 is thrown on unchanged, and the suite is still released on the
  // way out.
  host.Injector().Fail("LF QX App Suite 6 fn8", 1, 77);
  LF_ContextRecord context{};
  EXPECT_EQ(ThrownCode([&] { qel::effect::InvalidateContextRect(&in, &out, &context, 0, 0, 1, 1); }), 77);
  EXPECT_EQ(Releases("LF QX App Suite 6"), 1u);
}

TEST_F(SuiteTest, ADrawingReferenceNeverThrows) {
  LF_ContextRecord context{};
  // Only the address of this object is compared, so it needs nothing behind it.
  teskui::pennix::Pennix pennix(nullptr, nullptr);
  host.hooks.drawing_reference = [&](LF_ContextH) -> void* { return &pennix; };
  EXPECT_EQ(qel::effect::GetContextDrawingReference(&in, &out, &context), &pennix);

  // A failing call gives null and leaves the output record alone, while the refused suite further
  // down gives null as well but keeps the message and flag written on the way.
  host.Injector().Fail("LF Effect Custom UI Suite 1 fn0", 1, 5);
  EXPECT_EQ(qel::effect::GetContextDrawingReference(&in, &out, &context), nullptr);
  EXPECT_EQ(out.out_flags, 0);

  host.Refuse(LF_EFFECTCUSTOMUISUITE1_NAME, 1);
  EXPECT_EQ(qel::effect::GetContextDrawingReference(&in, &out, &context), nullptr);
  EXPECT_EQ(Message(), "Not able to acquire QXFX Suite.");
  EXPECT_EQ(out.out_flags, 0x100);
}

// `num` over `den` is the pixel aspect ratio; the numerator is signed, so a ratio may be negative.
struct AspectCase {
  int32_t width;
  int32_t num;
  uint32_t den;
  float expected;
};

class PixelAspectTest : public ::testing::TestWithParam<AspectCase> {};

TEST_P(PixelAspectTest, RoundsTheAspectWidthAndNeverGivesZero) {
  const AspectCase c = GetParam();
  LF_InData in{};
  in.width = c.width;
  in.pixel_aspect_ratio = {c.num, c.den};
  EXPECT_FLOAT_EQ(qel::effect::GetPixelAspectScale(&in), c.expected);
}

// The width times the ratio is rounded and then divided by the width: 100 at -3/2 gives -150, and
// -150 / 100 is -1.5. A negative width is thus kept, and only a rounded result of 0 is raised to
// 1.
INSTANTIATE_TEST_SUITE_P(Layers, PixelAspectTest,
                         ::testing::Values(AspectCase{1920, 1, 1, 1.0f},
                                           AspectCase{720, 10, 11, 655.0f / 720.0f},  // 654.55 rounds to 655
                                           AspectCase{1, 2, 5, 1.0f},                 // 0.4 -> 0 -> 1
                                           AspectCase{0, 1, 1, 1.0f},                 // no division by zero
                                           AspectCase{100, -3, 2, -1.5f}),
                         [](const auto& param_info) { return "layer" + std::to_string(param_info.index); });

// Scales a 16.16 point by the first two numbers behind `refcon` and answers with the third as its
// error code. The shift of x by 7 would spoil a scale taken from one mapped point; it cancels only
// in the difference of two.
LF_Err MapLinear(void* refcon, LF_ContextH, LF_FixedPoint* point) {
  const auto* scale = static_cast<const double*>(refcon);
  point->x = static_cast<LF_Fixed>(point->x * scale[0] + 0x10000 * 7);
  point->y = static_cast<LF_Fixed>(point->y * scale[1]);
  return scale[2] != 0.0 ? static_cast<LF_Err>(scale[2]) : LF_Err_NONE;
}

TEST(FrameToSourceScale, IsOneOverTheMappedUnit) {
  double scale[3] = {0.5, 0.25, 0};
  LF_EventExtra event{};
  event.callbacks.refcon = scale;
  event.callbacks.frame_to_source = &MapLinear;
  const auto [sx, sy] = qel::effect::GetFrameToSourceScale(event);
  // In x, 0 and 1 map to 7 and 7.5, a distance of 0.5, and 1 / 0.5 is 2. In y the distance is
  // 0.25, which gives 4.
  EXPECT_FLOAT_EQ(sx, 2.0f);
  EXPECT_FLOAT_EQ(sy, 4.0f);

  // The distance is now 0, and the scale falls back to 1 where the division would have no result.
  scale[0] = 0.0;  // every point maps to one place
  EXPECT_FLOAT_EQ(qel::effect::GetFrameToSourceScale(event).first, 1.0f);

  scale[2] = 9;
  EXPECT_EQ(ThrownCode([&] { qel::effect::GetFrameToSourceScale(event); }), 9);
}

TEST(DebugDatabaseBool, OnlyTheExactTextTrueIsTrue) {
  // The database is shared by the whole process, so the key is one of the test's own and is
  // removed again below.
  auto& db = teskcore::debug::DebugDatabase::Instance();
  const std::string key = "EffectTest.Switch";
  struct Case {
    const char* text;
    bool default_value;
    bool expected;
  };
  // An entry decides on its own, whatever the default: only "true" is true.
  for (const Case& c : std::initializer_list<Case>{{"true", false, true},
                                                    {"true", true, true},
                                                    {"false", false, false},
                                                    {"false", true, false},
                                                    {"True", false, false},
                                                    {"True", true, false},
                                                    {"1", true, false},
                                                    {"true ", true, false},
                                                    {"yes", true, false},
                                                    {"", true, false}}) {
    // Replaces the text of the row before. The rows with a default of true show that an unknown
    // text switches off and does not fall back to the default.
    db.SetEntry(key, c.text);
    EXPECT_EQ(qel::effect::ReadDebugDatabaseBool(db, key, c.default_value), c.expected)
        << '"' << c.text << "\" with default " << c.default_value;
  }
  // No entry: the default.
  db.RemoveEntry(key);
  EXPECT_TRUE(qel::effect::ReadDebugDatabaseBool(db, key, true));
  EXPECT_FALSE(qel::effect::ReadDebugDatabaseBool(db, key, false));
}

TEST(LocalizeString, GivesTheDefaultText) {
  // The text after the equals sign is the default; the key before it must not show up in the
  // result, which is UTF-16.
  EXPECT_EQ(qel::effect::LocalizeString("$$$/QX/Vistrel/LStr/0004=Vistrel analysis canceled."),
            u"Vistrel analysis canceled.");
}

}  // namespace
}  // namespace vistrel::testing
