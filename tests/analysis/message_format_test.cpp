/*
 * Checks how messages are built from localised printf formats and fitted into the host's return
 * message. ConversionsOf reduces a format to its conversion letters, and ChooseFormat uses those
 * letters to decide between a translation and the default text held in its key.
 * WriteMessageWithText then fills in a name and shortens it so that the result stays within 255
 * bytes.
 */
#include "qel/analysis/src/MessageFormat.h"

#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace qel::analysis {
namespace {

int CountingSprintf(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const int written = std::vsprintf(buffer, format, args);
  va_end(args);
  return written;
}

// Flags, width, precision and length modifiers are dropped, so "%lld" gives "d". A "*" is kept
// because it takes an argument of its own, "%%" gives nothing, and a cut-off or unknown conversion
// gives "?".
TEST(MessageFormat, ConversionsOfFormats) {
  const std::pair<const char*, const char*> cases[] = {
      {"%d%% (frame %d%s of %d)", "ddsd"}, {"%s only works with video layers", "s"}, {"100%%", ""},
      {"%-08.3f and %lld", "fd"},          {"%*d", "*d"},                              {"cut %", "?"},
      {"%y", "?"},
  };
  for (const auto& [format, letters] : cases) EXPECT_EQ(ConversionsOf(format), letters) << format;
}

// A translation is used only if its letters equal the expected "s"; with "%s %s" the formatter
// would read an argument that was never passed. The default is the part of the key after the "=".
TEST(MessageFormat, ALocalisedFormatWithOtherConversionsFallsBackToTheDefault) {
  const std::string_view key = "$$$/Test/Layer=%s needs video";
  EXPECT_EQ(ChooseFormat("%s braucht Video", key, "s"), "%s braucht Video");
  EXPECT_EQ(ChooseFormat("%s braucht %s", key, "s"), "%s needs video");
  EXPECT_EQ(ChooseFormat("%d braucht", key, "s"), "%s needs video");
  EXPECT_EQ(ChooseFormat("kein Name", key, "s"), "%s needs video");
}

class ReturnMessageFormatting : public testing::Test {
 protected:
  void SetUp() override {
    utils_.ansi_sprintf = &CountingSprintf;
    in_.utils = &utils_;
  }
  LF_UtilityCallbacks utils_{};
  LF_InData in_{};
  LF_OutData out_{};
};

TEST_F(ReturnMessageFormatting, ALongNameIsCutToFitTheMessage) {
  const std::string name(300, 'n');
  WriteMessageWithText(in_, out_, "%s only works with video layers", name);
  const std::string message = out_.return_msg;
  EXPECT_EQ(message.size(), 255u);
  EXPECT_TRUE(message.ends_with(" only works with video layers"));
}

TEST_F(ReturnMessageFormatting, CutsNeverSplitAUtf8Sequence) {
  std::string name;
  for (int i = 0; i < 200; ++i) name += "\xC3\xA9";  // 400 bytes of two-byte letters
  name = "x" + name;  // so that byte 255 falls inside a letter
  // The "!" leaves 254 bytes for the name. After the "x" that is room for 126 letters and half of
  // another, and the half is dropped.
  WriteMessageWithText(in_, out_, "%s!", name);
  const std::string message = out_.return_msg;
  EXPECT_LE(message.size(), 255u);
  EXPECT_EQ(message.size(), 254u);  // "x", 126 letters and the "!"
  EXPECT_TRUE(message.ends_with("\xC3\xA9!"));
}

TEST_F(ReturnMessageFormatting, AShortMessageIsWrittenWhole) {
  WriteMessageWithText(in_, out_, "%s doesn\xE2\x80\x99t work with Time Remapping", "Vistrel");
  EXPECT_STREQ(out_.return_msg, "Vistrel doesn\xE2\x80\x99t work with Time Remapping");
}

}  // namespace
}  // namespace qel::analysis
