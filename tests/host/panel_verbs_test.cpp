// lumora-host's panel verbs: the picture of a panel (the frame at the view,
// the effect's drawing moved with it), the words for modifier keys and keys,
// and a clear error for every verb given bad arguments.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <stdexcept>
#include <string>

#include "host/Footage.h"
#include "host/InterfaceLibraries.h"
#include "host/PanelInput.h"
#include "host/PanelPicture.h"
#include "lumora/LF_Constants.h"
#include "pennix/Suppliers.h"
#include "teskui/ui/PointerEvent.h"
#include "teskui/ui/UIState.h"
#include "tests/host/trivial_script.h"

namespace lumora::testing {
namespace {

namespace px = teskui::pennix;
using driver::Image;
using driver::PanelPicture;
using driver::PanelView;

// A layer's frame whose pixel (x, y) has red x/10 and green y/10.
Image Frame(int32_t width, int32_t height) {
  // Pixels are pushed row by row, in the order alpha, red, green, blue. Each one encodes its own
  // place, so (3, 1) holds red 0.3 and green 0.1, and blue stays 0 for the drawing test to use.
  Image image;
  image.width = width;
  image.height = height;
  for (int32_t y = 0; y < height; ++y)
    for (int32_t x = 0; x < width; ++x) image.pixels.push_back({1.0f, x / 10.0f, y / 10.0f, 0.0f});
  return image;
}

// Red and green of a picture pixel, in tenths.
std::pair<int, int> Tenths(const Image& picture, int32_t x, int32_t y) {
  const LF_PixelFloat& p = picture.At(x, y);
  // Rounding instead of truncating keeps a float such as 0.29999 from reading as 2 tenths.
  return {static_cast<int>(std::lround(p.red * 10)), static_cast<int>(std::lround(p.green * 10))};
}

// Recognises the panel's own background, which shows wherever no frame pixel covers it. Frame
// pixels can't be mistaken for it: their blue is 0, so equal channels would make them black, not
// 0.2.
bool Grey(const Image& picture, int32_t x, int32_t y) {
  const LF_PixelFloat& p = picture.At(x, y);
  return std::abs(p.red - 0.2f) < 0.01f && p.red == p.green && p.green == p.blue && p.alpha == 1.0f;
}

TEST(PanelPicture, ShowsTheFrameAtTheZoomWithTheOffsetAsItsMargin) {
  PanelView view;
  view.zoom = 2.0;
  view.offset_x = 3;
  view.offset_y = 1;
  // The arguments after the frame are its origin, the downsample factor, and the layer's width and
  // height.
  const PanelPicture panel(Frame(4, 2), {0, 0}, 1, 4, 2, view);
  // The offset is a margin on both sides: 4 * 2 + 2 * 3 = 14 wide and 2 * 2 + 2 * 1 = 6 high.
  ASSERT_EQ(panel.Width(), 14);
  ASSERT_EQ(panel.Height(), 6);
  const Image picture = panel.Pixels();
  // A picture pixel maps back by taking off the offset and dividing by the zoom, rounding down:
  // (10, 4) gives (7 / 2, 3 / 2), the frame's (3, 1).
  EXPECT_EQ(Tenths(picture, 3, 1), std::make_pair(0, 0));
  EXPECT_EQ(Tenths(picture, 4, 2), std::make_pair(0, 0));
  EXPECT_EQ(Tenths(picture, 5, 1), std::make_pair(1, 0));
  EXPECT_EQ(Tenths(picture, 10, 4), std::make_pair(3, 1));
  // The frame covers columns 3 to 10 and rows 1 to 4. The first four points lie just outside its
  // left, top, right and bottom edges, and the last is the picture's far corner.
  for (const auto& [x, y] : {std::pair{2, 1}, {3, 0}, {11, 4}, {10, 5}, {13, 5}}) EXPECT_TRUE(Grey(picture, x, y)) << x << "," << y;
  // The area is the whole picture in the effect's coordinates, whose zero is the layer's corner:
  // from -3 to 14 - 3 = 11 across, and from -1 to 6 - 1 = 5 down.
  EXPECT_EQ(panel.Area().left, -3);
  EXPECT_EQ(panel.Area().top, -1);
  EXPECT_EQ(panel.Area().right, 11);
  EXPECT_EQ(panel.Area().bottom, 5);
}

TEST(PanelPicture, ADownsampledOrPartialFrameCoversItsPartOfTheLayer) {
  // Half-size pixels from layer column 2 on: layer (2, 0) and (3, 1) are
  // the frame's (0, 0); columns 0 and 1 show the panel; transparency too.
  Image frame = Frame(2, 1);
  // At factor 2 this second pixel stands for layer columns 4 and 5.
  frame.pixels[1].alpha = 0.0f;
  // The origin {1, 0} counts in frame pixels, so it is multiplied by the factor 2 to give layer
  // column 2. Two pixels from there reach column 5, which is why column 6 is past the frame.
  const PanelPicture panel(frame, {1, 0}, 2, 8, 2, PanelView{});
  const Image picture = panel.Pixels();
  EXPECT_EQ(Tenths(picture, 2, 0), std::make_pair(0, 0));
  EXPECT_EQ(Tenths(picture, 3, 1), std::make_pair(0, 0));
  EXPECT_TRUE(Grey(picture, 1, 0));
  EXPECT_TRUE(Grey(picture, 4, 0));  // the transparent pixel
  EXPECT_TRUE(Grey(picture, 6, 0));  // past the frame
}

TEST(PanelPicture, WhatTheEffectDrawsMovesWithTheOffsetAndItsTextsAreKept) {
  PanelView view;
  view.offset_x = 2;
  view.offset_y = 1;
  PanelPicture panel(Frame(4, 4), {0, 0}, 1, 4, 4, view);
  const auto supplier = px::CreateRasterSupplier();
  const auto path = supplier->CreatePath();
  // A 2x2 square at the effect's origin. With the offset (2, 1) it should cover picture columns 2
  // and 3 and rows 1 and 2.
  path->MoveTo({0, 0});
  path->LineTo({2, 0});
  path->LineTo({2, 2});
  path->LineTo({0, 2});
  path->Close();
  panel.Surface()->Fill(*path, *supplier->CreateBrush({0, 0, 1, 1}), px::kFillNonZero);
  // The text is white, so where it overlaps the blue square the blue channel still reads 1.
  panel.Surface()->DrawText(u"No depth", *supplier->CreateFont(u"Pennix Sans", 0, 8), *supplier->CreateBrush({1, 1, 1, 1}),
                            {0, 0}, px::kAlignLeft, 0, 0);
  const Image picture = panel.Pixels();
  EXPECT_EQ(picture.At(2, 1).blue, 1.0f);
  EXPECT_EQ(picture.At(3, 2).blue, 1.0f);
  // Just past the square's lower right corner, where the frame's own pixel with blue 0 shows
  // through.
  EXPECT_EQ(picture.At(4, 3).blue, 0.0f);
  EXPECT_TRUE(Grey(picture, 1, 1));
  EXPECT_EQ(panel.Texts(), std::vector<std::string>{"No depth"});
  // The offset is applied without appearing in the surface's transform, so an effect that reads or
  // builds on the transform sees no trace of it.
  EXPECT_TRUE(panel.Surface()->GetTransform().IsIdentity());  // the effect's own coordinates
}

TEST(PanelPicture, APanelWithoutPixelsIsRefused) {
  PanelView view;
  // A negative offset shrinks the picture: 4 + 2 * -3 = -2 columns.
  view.offset_x = -3;
  EXPECT_THROW(PanelPicture(Frame(4, 2), {0, 0}, 1, 4, 2, view), std::runtime_error);
  // Back to the defaults, so that the zero zoom alone causes the second refusal.
  view = PanelView{};
  view.zoom = 0.0;
  EXPECT_THROW(PanelPicture(Frame(4, 2), {0, 0}, 1, 4, 2, view), std::runtime_error);
}

TEST(PanelInput, ModifierWordsSetTheEventsBitsAndTheLibrarysKeys) {
  // Words add up in one Modifiers value: each call sets its bits and keeps those already there.
  driver::Modifiers m;
  EXPECT_TRUE(driver::AddModifier("shift", m));
  EXPECT_EQ(m.event_bits, LF_Modifier_SHIFT);
  EXPECT_EQ(m.keys, teskui::ui::kModKeyShift);
  EXPECT_TRUE(driver::AddModifier("command", m));
  EXPECT_EQ(m.event_bits, LF_Modifier_SHIFT | LF_Modifier_COMMAND);
  // The event tells command from control, but the library has one key for both: each of them sets
  // kModKeyControl. This makes the two mappings differ, so one can't be derived from the other.
  EXPECT_EQ(m.keys, teskui::ui::kModKeyShift | teskui::ui::kModKeyControl);
  driver::Modifiers alone;
  EXPECT_TRUE(driver::AddModifier("option", alone));
  EXPECT_TRUE(driver::AddModifier("control", alone));
  EXPECT_EQ(alone.event_bits, LF_Modifier_OPTION | LF_Modifier_CONTROL);
  EXPECT_EQ(alone.keys, teskui::ui::kModKeyAlt | teskui::ui::kModKeyControl);
  // Words are matched with their case, and a raw bit value is not accepted in place of a word.
  EXPECT_FALSE(driver::AddModifier("Shift", alone));
  EXPECT_FALSE(driver::AddModifier("0x200", alone));

  EXPECT_EQ(driver::KeyCode("backspace"), LF_Key_BACKSPACE);
  EXPECT_EQ(driver::KeyCode("delete"), LF_Key_DELETE);
  EXPECT_EQ(driver::KeyCode("8"), 8);
  // Codes may be decimal or hexadecimal: 0x23 is 2 * 16 + 3 = 35.
  EXPECT_EQ(driver::KeyCode("0x23"), 35);
  // Refused are an empty word, an unknown name, a negative number, trailing characters, and a
  // number too large for 32 bits.
  for (const char* bad : {"", "escape", "-1", "8x", "99999999999"}) EXPECT_THROW(driver::KeyCode(bad), std::runtime_error) << bad;
  // A cursor with a known name prints it with its number; another prints the number alone.
  EXPECT_EQ(driver::CursorName(LF_Cursor_MOVE), "move (75)");
  EXPECT_EQ(driver::CursorName(5), "5");
}

TEST(PanelVerbs, TheTrivialEffectGetsEveryPanelEventAndCommand) {
  std::string out;
  // The script's last line checks the commands sent so far, in order. The 0 belongs to "about", as
  // its output below shows, and the closing run of 15 is the event command that the panel verbs
  // send.
  ASSERT_EQ(RunTrivialScript("footage 16 8 10 25\napply\nabout\ndialog\nflags\nactivate\nactivate layer\n"
                             "move 3 4 shift\nleave\nclick 4 4 command right double\nkey backspace option\n"
                             "idle-event\ndeactivate\nclose\nclose layer\nexpect commands 1 4 5 0 9 18 15 15 15 15 15 15 15 "
                             "15 15 15 15 15 15\n",
                             out),
            0)
      << out;
  EXPECT_NE(out.find("about: command 0 -> 0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("  flags 0x"), std::string::npos) << out;
  EXPECT_NE(out.find("move 3,4: command 15 -> 0\n  cursor: the host's own\n"), std::string::npos) << out;
}

// An effect that tells in its return message what each pointer and key
// event brought: the position, the event's modifier bits and the keys the
// interface library reports held. It asks for drag events at a press, and
// shows the move cursor over the panel while command is held.
LF_Err PointerEntry(int32_t command, LF_InData*, LF_OutData* out, LF_ParamDef**, LF_LayerWorld*, void* extra) {
  if (command != LF_Command_EVENT) return LF_Err_NONE;
  auto* event = static_cast<LF_EventExtra*>(extra);
  // Read while the event is being handled, since the held keys belong to that event: the script's
  // last move has no modifier and must report 0 again.
  const int keys = teskui::ui::GetCurrentModKeys().Value();
  char* message = out->return_msg;
  const size_t size = sizeof out->return_msg;
  switch (event->event_type) {
    case LF_Event_ADJUST_CURSOR: {
      const LF_AdjustCursorEventInfo& c = event->u.adjust_cursor;
      // Writing set_cursor is the effect's answer to the host. Left alone, the host reports its
      // own cursor.
      if (c.modifiers & LF_Modifier_COMMAND) event->u.adjust_cursor.set_cursor = LF_Cursor_MOVE;
      std::snprintf(message, size, "cursor %d %d mods 0x%x keys %d", c.screen_point.h, c.screen_point.v, c.modifiers, keys);
      break;
    }
    case LF_Event_CLICK:
      // Asking for drags at the press is what brings the release to the effect: even a click
      // without movement is followed by one drag event with last_time set.
      event->u.click.send_drag = 1;
      std::snprintf(message, size, "click %d %d mods 0x%x keys %d", event->u.click.screen_point.h,
                    event->u.click.screen_point.v, event->u.click.modifiers, keys);
      break;
    case LF_Event_DRAG:
      // Stops the drag events at the last one. Drag events use the same u.click member as clicks.
      if (event->u.click.last_time) event->u.click.send_drag = 0;
      std::snprintf(message, size, "drag %d %d mods 0x%x last %d keys %d", event->u.click.screen_point.h,
                    event->u.click.screen_point.v, event->u.click.modifiers, event->u.click.last_time, keys);
      break;
    case LF_Event_KEYDOWN: std::snprintf(message, size, "key %d keys %d", event->u.key_down.keycode, keys); break;
    default: break;
  }
  return LF_Err_NONE;
}

LF_Err PointerRegistration(void* host, LF_RegisterCallback callback, void*, void*) {
  return callback(host, "$$$/Pointer=Pointer", "ZNTR Pointer", "$$$/Category=Test", "PointerEntry", 0x65464b54, 13, 17, 9);
}

TEST(PanelVerbs, PointerAndKeyEventsCarryTheirPositionsModifiersAndHeldKeys) {
  host::Host host;
  driver::InterfaceLibraries libraries(host);
  std::string error;
  const auto module = driver::Module::FromPointers(&PointerRegistration, &PointerEntry, &error);
  ASSERT_NE(module, nullptr) << error;
  driver::Driver d(host, *module);
  libraries.Attach(d);
  driver::ScriptOptions options;
  // Gives the script runner the libraries as well.
  options.libraries = &libraries;
  // Script positions are panel pixels; the effect's start at the layer's
  // corner, 10 and 5 pixels in.
  std::istringstream script(
      "footage 16 8 10 25\napply\nview zoom 2 offset 10 5\nmove 30 25 shift\nclick 30 25 command\n"
      "drag 10 5 30 5 steps 2 option\nkey delete control\nmove 12 6\n");
  std::ostringstream out;
  ASSERT_EQ(driver::RunScript(d, script, out, options), 0) << out.str();
  const std::string text = out.str();
  // Each text is searched for anywhere in the output, so their order isn't checked. A click gives
  // three events: a move to the place, the press, and the release as a last drag.
  for (const char* line : {
           "move 30,25: command 15 -> 0 \"cursor 20 20 mods 0x200 keys 2\"\n  cursor: the host's own\n",
           "click move 30,25: command 15 -> 0 \"cursor 20 20 mods 0x800 keys 4\"\n  cursor: move (75)\n",
           "click press 30,25: command 15 -> 0 \"click 20 20 mods 0x800 keys 4\"\n",
           "click release 30,25: command 15 -> 0 \"drag 20 20 mods 0x800 last 1 keys 4\"\n",
           "drag press 10,5: command 15 -> 0 \"click 0 0 mods 0x1000 keys 1\"\n",
           "drag 20,5: command 15 -> 0 \"drag 10 0 mods 0x1000 last 0 keys 1\"\n",
           "drag release 30,5: command 15 -> 0 \"drag 20 0 mods 0x1000 last 1 keys 1\"\n",
           "key: command 15 -> 0 \"key 35 keys 4\"\n",
           "move 12,6: command 15 -> 0 \"cursor 2 1 mods 0x0 keys 0\"\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
}

struct BadLine {
  const char* line;
  const char* error;
};

class BadPanelArguments : public ::testing::TestWithParam<BadLine> {};

TEST_P(BadPanelArguments, FailTheLineAndSayWhatTheVerbTakes) {
  std::string out;
  EXPECT_EQ(RunTrivialScript(std::string("footage 16 8 10 25\napply\n") + GetParam().line + "\n", out), 1);
  EXPECT_NE(out.find(std::string("fail: line 3: ") + GetParam().error), std::string::npos) << out;
}

// Without a name generator the cases are numbered in this order, so inserting one renumbers those
// after it. Not all lines are malformed: the two complete draw lines fail because this script has
// no drawing library, and "close" because no context was opened.
INSTANTIATE_TEST_SUITE_P(
    EachVerb, BadPanelArguments,
    ::testing::Values(
        BadLine{"view", "view zoom Z [offset X Y]"}, BadLine{"view zoom", "missing zoom (view zoom Z [offset X Y])"},
        BadLine{"view zoom -1", "the zoom must be positive"}, BadLine{"view zoom 2 offset 3", "missing offset y ("},
        BadLine{"view zoom 2 pan 1 1", "unexpected \"pan\" (view zoom"},
        BadLine{"layer", "layer move X Y [scale S]"}, BadLine{"layer move 1", "missing y (layer move X Y"},
        BadLine{"layer move 1 2 scale 0", "the scale must be positive"},
        BadLine{"layer move 1 2 turn 3", "unexpected \"turn\" (layer move"},
        BadLine{"draw", "draw comp|layer FILE.png [FRAME]"}, BadLine{"draw side x.png", "draw comp|layer FILE.png [FRAME]"},
        BadLine{"draw comp x.png later", "bad number \"later\" (draw comp|layer"},
        BadLine{"draw comp x.png 3 4", "unexpected \"4\" (draw comp|layer"},
        BadLine{"draw comp x.png", "draw needs the drawing library"}, BadLine{"move", "missing x (move X Y"},
        BadLine{"move 3 y", "bad number \"y\" (move X Y"}, BadLine{"move 3 4 hyper", "unknown word \"hyper\" (move X Y"},
        BadLine{"click 3 4 middle", "unknown word \"middle\" (click X Y"}, BadLine{"leave 3", "unexpected \"3\" (leave)"},
        BadLine{"drag 1 2", "a drag needs a start and an end (drag X0 Y0 X1 Y1"},
        BadLine{"drag 1 2 3", "missing y (drag X0 Y0 X1 Y1"},
        BadLine{"drag 1 2 3 4 steps 0", "a drag takes at least one step"},
        BadLine{"drag 1 2 3 4 sideways", "bad number \"sideways\" (drag X0"},
        BadLine{"drag 1 2 3 4 draw", "missing file name (drag X0"},
        BadLine{"drag 1 2 3 4 draw x.png", "draw needs the drawing library"},
        BadLine{"key", "missing key (key backspace|delete|CODE"}, BadLine{"key escape", "unknown key \"escape\""},
        BadLine{"key delete hyper", "unknown modifier \"hyper\" (key backspace"},
        BadLine{"about 1", "unexpected \"1\" (about)"}, BadLine{"dialog now", "unexpected \"now\" (dialog)"},
        BadLine{"flags all", "unexpected \"all\" (flags)"}, BadLine{"activate both", "activate [comp|layer]"},
        BadLine{"idle-event comp 2", "unexpected \"2\" (idle-event [comp|layer])"},
        BadLine{"deactivate side", "deactivate [comp|layer]"}, BadLine{"close", "the comp panel has no context open"},
        BadLine{"close layer x", "unexpected \"x\" (close [comp|layer])"}));

}  // namespace
}  // namespace lumora::testing
