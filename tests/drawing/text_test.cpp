// Text in the interface fonts: measured from the face's advances and
// kerning, drawn from its outlines, antialiased like every other fill, and
// the font files found or refused plainly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "RasterCanvas.h"
#include "pennix/FontFace.h"
#include "pennix/InterfaceFonts.h"
#include "pennix/RecordingSurface.h"
#include "tests/support/png_image.h"

namespace {

namespace fs = std::filesystem;
using drawing_test::kOpaqueWhite;
using drawing_test::RasterCanvas;
using teskui::pennix::Color;
using teskui::pennix::FontP;
using teskui::pennix::kAlignCentre;
using teskui::pennix::kAlignLeft;
using teskui::pennix::kAlignRight;
using teskui::pennix::Point;
using teskcore::utility::UTF16String;

constexpr char16_t kRegular[] = u"Pennix Sans";
constexpr char16_t kBold[] = u"Pennix Sans Bold";

// The smallest pixel box holding every pixel with any coverage.
struct Ink {
  int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
};

// Gives no value for a blank canvas, so callers assert on the result before using it. A single
// inked pixel at (3, 4) yields the box 3, 4, 4, 5.
std::optional<Ink> InkOf(const RasterCanvas& canvas) {
  std::optional<Ink> ink;
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      if (canvas.Alpha(x, y) == 0) continue;
      // The first inked pixel seeds the box. Starting from the zero defaults instead would pin
      // left and top at 0, because the minimum could never rise.
      if (!ink) ink = Ink{x, y, x + 1, y + 1};
      ink->left = std::min(ink->left, x);
      ink->top = std::min(ink->top, y);
      ink->right = std::max(ink->right, x + 1);
      ink->bottom = std::max(ink->bottom, y + 1);
    }
  }
  return ink;
}

// Pairs a canvas with calls that measure and draw on it, creating a new font from the canvas's
// supplier each time. Measuring needs no room for the text, so the small default canvas will do
// for it.
struct Writer {
  explicit Writer(int w = 8, int h = 8) : canvas(w, h) {}
  // A length of -1 takes the whole text; otherwise only that many UTF-16 units from the start
  // count.
  float Measure(const UTF16String& text, float size = 20.0f, const char16_t* name = kRegular, int length = -1) const {
    const FontP font(canvas.supplier->CreateFont(name, 0, size));
    return canvas.surface->MeasureText(*font, text, length);
  }
  void Draw(const UTF16String& text, float size, Point origin, int alignment = kAlignLeft,
            const Color& color = kOpaqueWhite) {
    const FontP font(canvas.supplier->CreateFont(kRegular, 0, size));
    canvas.surface->DrawText(text, *font, *canvas.Brush(color), origin, alignment, 0, 0);
  }
  RasterCanvas canvas;
};

TEST(TextMeasure, TheAdvanceGrowsWithEveryCharacterAndWithTheSize) {
  const Writer w;
  const UTF16String text = u"Vistrel Tip: click";
  EXPECT_EQ(w.Measure(u""), 0.0f);
  // Starting at 1 compares the first character with the empty prefix. Strict growth means that
  // spaces have an advance too, and that no kerning pair here takes back a whole character.
  for (std::size_t n = 1; n <= text.size(); ++n) {
    EXPECT_GT(w.Measure(text, 20.0f, kRegular, static_cast<int>(n)),
              w.Measure(text, 20.0f, kRegular, static_cast<int>(n - 1)))
        << n;
  }
  // The text has 18 units, so a length of 99 must be cut to the end of the text.
  EXPECT_EQ(w.Measure(text, 20.0f, kRegular, 99), w.Measure(text));
  EXPECT_EQ(w.Measure(text, 20.0f, kRegular, static_cast<int>(text.size())), w.Measure(text));
  // Unhinted advances: the same text at twice the size is twice as long.
  EXPECT_NEAR(w.Measure(text, 40.0f), 2.0f * w.Measure(text, 20.0f), 1e-3f);
  // 7.5 / 20 = 0.375. A size that is not whole would show up any rounding of advances to pixels.
  EXPECT_NEAR(w.Measure(text, 7.5f), 0.375f * w.Measure(text, 20.0f), 1e-3f);
}

TEST(TextMeasure, GlyphsHaveTheirOwnWidthsAndPairsKern) {
  const Writer w;
  EXPECT_GT(w.Measure(u"W"), 2.0f * w.Measure(u"i"));
  EXPECT_GT(w.Measure(u"mmmm"), w.Measure(u"iiii"));
  // A length of 1 ends before the V, so the pair's kerning must not be applied to the A alone.
  EXPECT_EQ(w.Measure(u"AV", 20.0f, kRegular, 1), w.Measure(u"A"));
  EXPECT_LT(w.Measure(u"AV"), w.Measure(u"A") + w.Measure(u"V"));  // V tucks under A
  EXPECT_EQ(w.Measure(u"HH"), 2.0f * w.Measure(u"H"));             // no kerning for a plain pair
}

TEST(TextMeasure, TheBoldFaceIsWiderAndAnyOtherNameIsTheRegularOne) {
  const Writer w;
  EXPECT_GT(w.Measure(u"Analysis", 20.0f, kBold), w.Measure(u"Analysis", 20.0f, kRegular) * 1.05f);
  // An unknown name is not an error: it measures exactly as the regular face does.
  EXPECT_EQ(w.Measure(u"Analysis", 20.0f, u"Some Other Face"), w.Measure(u"Analysis", 20.0f, kRegular));
}

TEST(TextMeasure, ASurrogatePairIsOneCharacterAndALoneHalfIsTheReplacement) {
  const Writer w;
  const UTF16String text = u"a\U0001F600b";  // a, two units, b
  ASSERT_EQ(text.size(), 4u);
  // Two units end between the halves of the pair. The cut half adds no width here, unlike the lone
  // half below, which is part of the text itself and measures as U+FFFD.
  EXPECT_EQ(w.Measure(text, 20.0f, kRegular, 2), w.Measure(u"a"));  // the pair is cut: left out
  EXPECT_GT(w.Measure(text, 20.0f, kRegular, 3), w.Measure(u"a"));
  const UTF16String lone(1, char16_t{0xD800});
  EXPECT_GT(w.Measure(lone), 0.0f);
  EXPECT_EQ(w.Measure(lone), w.Measure(u"\uFFFD"));
}

TEST(TextMeasure, AscentAndDescentAreTheFacesAtTheFontSize) {
  const Writer w;
  const FontP small(w.canvas.supplier->CreateFont(kRegular, 0, 20.0f));
  const FontP large(w.canvas.supplier->CreateFont(kRegular, 0, 50.0f));
  EXPECT_GT(small->GetDescent(), 0.0f);
  EXPECT_GT(small->GetAscent(), 3.0f * small->GetDescent());
  // 50 / 20 = 2.5: both metrics scale linearly with the size, with no rounding to whole pixels.
  EXPECT_FLOAT_EQ(large->GetAscent(), 2.5f * small->GetAscent());
  EXPECT_FLOAT_EQ(large->GetDescent(), 2.5f * small->GetDescent());
  EXPECT_FLOAT_EQ(small->GetSize(), 20.0f);
}

TEST(TextMeasure, TheRecordingBackEndMeasuresAsTheRasterOne) {
  const Writer raster;
  auto log = std::make_shared<teskui::pennix::RecordingLog>();
  const teskui::pennix::SupplierP recording(teskui::pennix::CreateRecordingSupplier(log));
  const teskui::pennix::SurfaceP surface(recording->CreateScratchSurface(4, 4));
  const FontP font(recording->CreateFont(kRegular, 0, 14.0f));
  // Exact equality, not a tolerance: the two back ends have to agree to the last bit on the same
  // text, font and size.
  EXPECT_EQ(surface->MeasureText(*font, u"No depth", -1), raster.Measure(u"No depth", 14.0f));
  // The width is logged with the operation as well as returned, and measuring must be the last
  // operation in the log.
  EXPECT_EQ(log->Ops().back().measured, raster.Measure(u"No depth", 14.0f));
}

// Baseline on a pixel edge, so a glyph standing on it leaves the row below clear.
constexpr Point kOrigin{20.0f, 50.0f};
constexpr float kSize = 32.0f;

TEST(TextDrawing, InkStaysInsideTheAdvanceAndTheFontsLine) {
  Writer w(240, 80);
  const UTF16String text = u"Tiptoe, gently";
  w.Draw(text, kSize, kOrigin);
  const std::optional<Ink> ink = InkOf(w.canvas);
  ASSERT_TRUE(ink);
  const FontP font(w.canvas.supplier->CreateFont(kRegular, 0, kSize));
  const float advance = w.Measure(text, kSize);
  // The box counts pixels with the faintest coverage, so an antialiased edge may reach one pixel
  // past the exact outline. The other bounds allow the same pixel.
  EXPECT_GE(ink->left, kOrigin.x - 1);
  EXPECT_LE(ink->right, kOrigin.x + advance + 1);
  // A lower limit as well, since text that broke off after a few letters would pass every other
  // horizontal check.
  EXPECT_GT(ink->right, kOrigin.x + 0.9f * advance);
  EXPECT_GE(ink->top, kOrigin.y - font->GetAscent() - 1);
  EXPECT_LE(ink->bottom, kOrigin.y + font->GetDescent() + 1);
  // 0.15 × 32 = 4.8, so ink must reach past y = 54.8, below the baseline at 50.
  EXPECT_GT(ink->bottom, kOrigin.y + 0.15f * kSize);  // g, p and y hang below the baseline
}

TEST(TextDrawing, CapitalsStandOnTheBaselineAndReachMostOfTheAscent) {
  Writer w(120, 80);
  w.Draw(u"HEH", kSize, kOrigin);
  const std::optional<Ink> ink = InkOf(w.canvas);
  ASSERT_TRUE(ink);
  const FontP font(w.canvas.supplier->CreateFont(kRegular, 0, kSize));
  // bottom is exclusive, so 50 means that the last inked row is 49, just above the baseline. This
  // holds exactly because the baseline lies on a pixel edge; at a fraction, row 50 would be partly
  // covered.
  EXPECT_EQ(ink->bottom, static_cast<int>(kOrigin.y));
  // 0.6 × 32 = 19.2, so the capitals must begin above y = 30.8, yet below the ascent line checked
  // next.
  EXPECT_LT(ink->top, kOrigin.y - 0.6f * kSize);
  EXPECT_GT(ink->top, kOrigin.y - font->GetAscent());
  EXPECT_EQ(w.canvas.Alpha(static_cast<int>(kOrigin.x) + 5, static_cast<int>(kOrigin.y) - 1), 255);  // H's stem
}

TEST(TextDrawing, LettersHaveTheirShapesAntialiased) {
  Writer w(100, 100);
  w.Draw(u"O", 80.0f, {10.0f, 85.0f});
  const std::optional<Ink> ink = InkOf(w.canvas);
  ASSERT_TRUE(ink);
  // The middle of the inked box, rather than a fixed position, finds the O's counter whatever the
  // face's side bearings are.
  const int cx = (ink->left + ink->right) / 2;
  const int cy = (ink->top + ink->bottom) / 2;
  EXPECT_EQ(w.canvas.Alpha(cx, cy), 0);  // the counter is open
  int opaque_left = 0, opaque_right = 0, partial = 0;
  for (int x = ink->left; x < ink->right; ++x) {
    // The middle row crosses the bowl once on each side of the centre. The comparison adds 0 or 1
    // to the count of the side x is on, so a bowl missing on one side cannot hide behind the
    // other.
    const int a = w.canvas.Alpha(x, cy);
    (x < cx ? opaque_left : opaque_right) += a == 255;
  }
  for (int y = ink->top; y < ink->bottom; ++y) {
    for (int x = ink->left; x < ink->right; ++x) partial += w.canvas.Alpha(x, y) > 0 && w.canvas.Alpha(x, y) < 255;
  }
  EXPECT_GT(opaque_left, 3);  // the bowl on both sides
  EXPECT_GT(opaque_right, 3);
  EXPECT_GT(partial, 40);  // the curves' edges are blended, not stepped
  // Different letters, different pixels.
  Writer c(100, 100);
  c.Draw(u"C", 80.0f, {10.0f, 85.0f});
  EXPECT_NE(c.canvas.pixels, w.canvas.pixels);
}

TEST(TextDrawing, AlignmentPlacesTheLineAboutTheOrigin) {
  const UTF16String text = u"Solving";
  const Point origin{150.0f, 40.0f};
  // Indexed by the alignment constants themselves, so each of them has to lie in 0 to 2.
  std::optional<Ink> ink[3];
  for (int alignment : {kAlignLeft, kAlignCentre, kAlignRight}) {
    Writer w(300, 60);
    w.Draw(text, 24.0f, origin, alignment);
    ink[alignment] = InkOf(w.canvas);
    ASSERT_TRUE(ink[alignment]) << alignment;
  }
  const float width = Writer().Measure(text, 24.0f);
  for (int alignment : {kAlignCentre, kAlignRight}) {
    const float shift = alignment == kAlignCentre ? 0.5f * width : width;
    // The shift is seldom a whole number of pixels, so the box edges may round differently by one.
    // Alignment never moves the line vertically, hence the exact comparison of the tops.
    EXPECT_NEAR(ink[alignment]->left, ink[kAlignLeft]->left - shift, 1.0) << alignment;
    EXPECT_NEAR(ink[alignment]->right, ink[kAlignLeft]->right - shift, 1.0) << alignment;
    EXPECT_EQ(ink[alignment]->top, ink[kAlignLeft]->top);
  }
  EXPECT_LE(ink[kAlignRight]->right, origin.x + 1);
  EXPECT_GE(ink[kAlignLeft]->left, origin.x - 1);
}

TEST(TextDrawing, TheSurfaceTransformScalesTheGlyphsLikeALargerSize) {
  Writer scaled(200, 80);
  // Doubling turns size 12 into 24 and the origin (10, 25) into (20, 50), which are the values the
  // second canvas uses directly.
  scaled.canvas.surface->Transform(teskui::pennix::Affine::Scaling(2.0, 2.0));
  scaled.Draw(u"Track", 12.0f, {10.0f, 25.0f});
  Writer larger(200, 80);
  larger.Draw(u"Track", 24.0f, {20.0f, 50.0f});
  // Two blank canvases would also match, so there has to be ink before the comparison means
  // anything.
  ASSERT_TRUE(InkOf(larger.canvas));
  int worst = 0;
  for (std::size_t i = 0; i < larger.canvas.pixels.size(); ++i) {
    // Keeps the largest difference in any single channel, so one misplaced pixel fails the test
    // where an average would bury it.
    worst = std::max(worst, std::abs(scaled.canvas.pixels[i] - larger.canvas.pixels[i]));
  }
  EXPECT_LE(worst, 2);
}

TEST(TextDrawing, TextTakesTheBrushColourAndKeepsToTheClip) {
  Writer w(200, 60);
  const teskui::pennix::PathP clip = w.canvas.Path();
  clip->MoveTo({0, 0});
  clip->LineTo({60, 0});
  clip->LineTo({60, 60});
  clip->LineTo({0, 60});
  clip->Close();
  w.canvas.surface->ClipToPath(*clip, teskui::pennix::kFillNonZero);
  // Ten capitals at size 32 run well past x = 60, so the clip has something to cut. Ink beyond 55
  // then shows that the clip ended the line, not the text.
  w.Draw(u"HHHHHHHHHH", 32.0f, {5.0f, 45.0f}, kAlignLeft, {1.0f, 0.5f, 0.0f, 1.0f});
  const std::optional<Ink> ink = InkOf(w.canvas);
  ASSERT_TRUE(ink);
  EXPECT_LE(ink->right, 60);
  EXPECT_GT(ink->right, 55);
  int x = 0;
  while (x < 60 && w.canvas.Alpha(x, 40) != 255) ++x;  // into the first H's left stem
  // If no opaque pixel is found, x stops at 60 and fails here, before the pixel is read. Only a
  // fully covered pixel shows the brush's plain colour; a blended edge would have lower values.
  ASSERT_LT(x, 20);
  const std::uint8_t* stem = w.canvas.Pixel(x, 40);
  EXPECT_EQ(stem[1], 255);
  // 0.5 × 255 = 127.5, which may round either way.
  EXPECT_NEAR(stem[2], 128, 1);
  EXPECT_EQ(stem[3], 0);
}

// The text a person reads, as a picture: the sizes the panel's label, the
// tips and the banners use, both faces, the three alignments, a colour with
// alpha and a turned line. Regenerate with VISTREL_UPDATE_GOLDEN=1.
TEST(TextDrawing, LinesOfEverySizeReadAsTheGoldenShows) {
  RasterCanvas canvas(360, 190);
  // The opaque background leaves every pixel with full alpha, also under the translucent line,
  // which the copy into the image below relies on.
  canvas.surface->PaintRect({0, 0, 360, 190}, {0.12f, 0.13f, 0.16f, 1.0f});
  const auto line = [&](const UTF16String& text, const char16_t* name, float size, Point origin, int alignment,
                        const Color& color) {
    const FontP font(canvas.supplier->CreateFont(name, 0, size));
    canvas.surface->DrawText(text, *font, *canvas.Brush(color), origin, alignment, 0, 0);
  };
  line(u"Analyzing in background (step 1 of 2) at ten", kRegular, 10.0f, {8, 16}, kAlignLeft, kOpaqueWhite);
  line(u"No depth from a tripod pan solve", kRegular, 14.0f, {8, 36}, kAlignLeft, kOpaqueWhite);
  line(u"Vistrel Tip: click and drag", kBold, 14.0f, {8, 56}, kAlignLeft, {1.0f, 0.85f, 0.3f, 1.0f});
  line(u"Solving 42% \u2014 d\u00e9j\u00e0 vu", kRegular, 20.0f, {352, 84}, kAlignRight, {0.5f, 0.9f, 1.0f, 0.7f});
  line(u"AVATAR Wij centred", kRegular, 24.0f, {180, 116}, kAlignCentre, kOpaqueWhite);
  canvas.surface->SaveState();
  const double turn = -8.0 * std::numbers::pi / 180.0;
  // The line is drawn at (0, 0), so it turns about its own start, and the translation then puts
  // that start at (20, 170). Saving and restoring around it keeps the turn from later drawing.
  canvas.surface->Transform({std::cos(turn), std::sin(turn), -std::sin(turn), std::cos(turn), 20.0, 170.0});
  line(u"A turned line keeps its shape", kRegular, 18.0f, {0, 0}, kAlignLeft, {0.6f, 1.0f, 0.6f, 1.0f});
  canvas.surface->RestoreState();

  vistrel::testing::RgbaImage image;
  image.width = canvas.width;
  image.height = canvas.height;
  for (int y = 0; y < canvas.height; ++y) {
    for (int x = 0; x < canvas.width; ++x) {
      const std::uint8_t* argb = canvas.Pixel(x, y);  // opaque, so premultiplied is straight
      // Moves alpha from the first byte to the last, as the image stores red, green, blue, alpha.
      image.rgba.insert(image.rgba.end(), {argb[1], argb[2], argb[3], argb[0]});
    }
  }
  EXPECT_TRUE(vistrel::testing::CompareToGolden(image, std::string(VISTREL_DRAWING_GOLDEN_DIR) + "/text_lines.png", 2));
}

// Several render threads set text at once; each sees the glyphs one thread
// alone would.
TEST(TextDrawing, ThreadsMeasureAtOnce) {
  UTF16String cyrillic;
  for (char16_t c = 0x410; c < 0x450; ++c) cyrillic.push_back(c);  // not measured before
  // Sized before the threads start, so each writes its own element and the vector never
  // reallocates under them.
  std::vector<float> measured(6, 0.0f);
  {
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < measured.size(); ++t) {
      // t is captured by value because the loop goes on changing it. The rest is captured by
      // reference, which holds because all threads are joined before those variables go.
      threads.emplace_back([&, t] {
        UTF16String mine = cyrillic;
        // The starts lie 9 apart, from 0 to 45 of the 64 letters, so the threads meet the letters
        // in different orders and each is likely to be first at some of them.
        std::rotate(mine.begin(), mine.begin() + static_cast<std::ptrdiff_t>(t * 9), mine.end());
        float total = 0.0f;
        // One letter per string leaves out kerning, so the total does not depend on the order
        // except for float rounding. That rounding is why the final comparison has a tolerance.
        for (char16_t c : mine) total += Writer().Measure(UTF16String(1, c));
        measured[t] = total;
      });
    }
    for (std::thread& t : threads) t.join();
  }
  float alone = 0.0f;
  for (char16_t c : cyrillic) alone += Writer().Measure(UTF16String(1, c));
  for (float m : measured) EXPECT_NEAR(m, alone, 1e-3f);
}

// VISTREL_FONT_DIR set for one scope.
class FontFolder {
 public:
  // Changes the environment of the whole process, so it should be used only while no other thread
  // reads it. Nested scopes work, as each puts back what it found.
  explicit FontFolder(const fs::path& folder) {
    // Copied into a string at once, because the pointer from getenv may not survive the setenv
    // that follows.
    if (const char* old = std::getenv("VISTREL_FONT_DIR")) old_ = old;
    setenv("VISTREL_FONT_DIR", folder.c_str(), 1);
  }
  ~FontFolder() {
    if (old_) {
      setenv("VISTREL_FONT_DIR", old_->c_str(), 1);
    } else {
      // A variable that was not set is removed again, since an empty value is not the same as
      // none.
      unsetenv("VISTREL_FONT_DIR");
    }
  }
  // A copy would restore the old setting a second time, possibly in the middle of another scope.
  FontFolder(const FontFolder&) = delete;
  FontFolder& operator=(const FontFolder&) = delete;

 private:
  std::optional<std::string> old_;
};

// Returns the message of a font file error, or an empty string when the supplier is created. Any
// other exception passes through and fails the test.
std::string FontErrorOfASupplier() {
  try {
    teskui::pennix::CreateRasterSupplier();
  } catch (const teskui::pennix::FontFileError& e) {
    return e.what();
  }
  return {};
}

TEST(FontFiles, AMissingOrDamagedFontStopsTheSupplierWithHowToMendIt) {
  const fs::path folder = fs::path(testing::TempDir()) / "pennix_fonts_missing";
  // Clears what an interrupted run may have left, since a font file still there would spoil the
  // missing-file case.
  fs::remove_all(folder);
  fs::create_directories(folder);
  {
    // The inner block ends this setting before the last check, which has to see the earlier folder
    // again.
    const FontFolder use(folder);
    const std::string missing = FontErrorOfASupplier();
    EXPECT_NE(missing.find((folder / "DejaVuSans.ttf").string()), std::string::npos) << missing;
    EXPECT_NE(missing.find("fonts-dejavu-core"), std::string::npos) << missing;
    EXPECT_NE(missing.find("VISTREL_FONT_DIR"), std::string::npos) << missing;

    // The temporary stream closes at the end of the statement, so the bytes are in the file before
    // the supplier reads it.
    std::ofstream(folder / "DejaVuSans.ttf") << "not a font";
    const std::string damaged = FontErrorOfASupplier();
    EXPECT_NE(damaged.find("not an outline font"), std::string::npos) << damaged;
  }
  EXPECT_EQ(FontErrorOfASupplier(), "");  // the default folder again
  fs::remove_all(folder);
}

TEST(FontFiles, TheFolderSettingIsWhereTheFacesAreRead) {
  const fs::path folder = fs::path(testing::TempDir()) / "pennix_fonts_copied";
  fs::remove_all(folder);
  fs::create_directories(folder);
  const fs::path system = teskui::pennix::kDefaultFontFolder;
  for (const char* file : {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"}) fs::copy_file(system / file, folder / file);
  // Has to be measured before the folder setting changes, as it is the width that the copied face
  // must reproduce.
  const float from_system = Writer().Measure(u"Analyze", 20.0f, kBold);
  const FontFolder use(folder);
  EXPECT_EQ(teskui::pennix::GetFontFolder(), folder.string());
  // The copies are identical to the originals, so equal widths alone could not tell which folder
  // was read; the path can.
  EXPECT_EQ(teskui::pennix::GetInterfaceFace(kBold).GetPath(), (folder / "DejaVuSans-Bold.ttf").string());
  EXPECT_EQ(Writer().Measure(u"Analyze", 20.0f, kBold), from_system);
}

}  // namespace
