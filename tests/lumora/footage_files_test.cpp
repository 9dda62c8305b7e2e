// Footage on disk: sequence patterns, decoding, the frame cache, the
// temporary project, and the host's file-backed footage layers.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "host/Footage.h"
#include "lumora/footage/CachedFootage.h"
#include "lumora/footage/FootageFile.h"
#include "lumora/footage/SequencePattern.h"
#include "lumora/footage/TemporaryProject.h"
#include "lumora/host/HostText.h"
#include "lumora/host/Images.h"
#include "lumora/suites/AnalysisSuites.h"
#include "tests/lumora/HostFixture.h"

namespace lumora {
namespace {

namespace fs = std::filesystem;
using footage::CachedFootage;
using footage::FootageFile;
using footage::SequencePattern;
using footage::TemporaryProject;

// Owns a folder for one test and removes it with its contents at the end. Pass it by reference:
// the destructor of a copy would delete the folder while the original is still in use.
class TempDir {
 public:
  TempDir() {
    std::random_device random;
    // The random suffix keeps test processes that run at the same time out of each other's
    // folders.
    path_ = fs::temp_directory_path() / ("vistrel-footage-files-" + std::to_string(random()));
    fs::create_directories(path_);
  }
  ~TempDir() {
    std::error_code ignored;
    // The overload with an error code does not throw on a failed removal, which matters because an
    // exception leaving a destructor ends the program.
    fs::remove_all(path_, ignored);
  }
  const fs::path& path() const { return path_; }
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }

 private:
  fs::path path_;
};

// A colour frame that differs from frame to frame and pixel to pixel.
cv::Mat TestFrame(int index, int width = 24, int height = 16) {
  // Blue encodes the frame, green the column and red the row, so a swapped channel, axis or frame
  // shows up. The values must fit in 8 bits: at the default size the largest are 9 * 23 = 207 and
  // 14 * 15 = 210, while a column past 28 would wrap around.
  cv::Mat frame(height, width, CV_8UC3);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      frame.at<cv::Vec3b>(y, x) = cv::Vec3b(static_cast<std::uint8_t>(10 * index), static_cast<std::uint8_t>(9 * x),
                                            static_cast<std::uint8_t>(14 * y));
  return frame;
}

bool Same(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because cv::norm needs matching matrices; the largest
  // difference being 0 then means equal pixels.
  return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// frame_0003.png .. frame_0007.png
void WriteSequence(const TempDir& dir, int first = 3, int count = 5) {
  // The content follows i and the file name follows first + i: by default frame_0003.png holds
  // TestFrame(0). PNG is lossless, so tests may compare decoded pixels exactly.
  for (int i = 0; i < count; ++i)
    ASSERT_TRUE(cv::imwrite(dir / SequencePattern{"frame_", ".png", 4}.Name(first + i), TestFrame(i)));
}

TEST(SequencePatternTest, ParsesOneIntegerConversionAndNothingElse) {
  struct Case {
    const char* text;
    bool ok;
    const char* prefix;
    int width;
    const char* suffix;
  };
  // Accepted are %d, reported as width 0, and a zero-padded width such as %04d. A width without
  // the zero, a zero without a width, another conversion, a second one or a lone percent sign is
  // refused, and %% is not taken as an escape.
  const Case cases[] = {
      {"shot/frame_%04d.png", true, "shot/frame_", 4, ".png"},
      {"%d.tif", true, "", 0, ".tif"},
      {"a%09db", true, "a", 9, "b"},
      {"clip.mov", false, "", 0, ""},
      {"frame_%%d.png", false, "", 0, ""},
      {"frame_%5d.png", false, "", 0, ""},
      {"frame_%04x.png", false, "", 0, ""},
      {"frame_%0d.png", false, "", 0, ""},
      {"frame_%d_%d.png", false, "", 0, ""},
      {"frame_%", false, "", 0, ""},
  };
  for (const Case& c : cases) {
    const auto pattern = SequencePattern::Parse(c.text);
    ASSERT_EQ(pattern.has_value(), c.ok) << c.text;
    // A refused text has no pattern to read, so its remaining columns are only fillers.
    if (!pattern) continue;
    EXPECT_EQ(pattern->prefix, c.prefix) << c.text;
    EXPECT_EQ(pattern->width, c.width) << c.text;
    EXPECT_EQ(pattern->suffix, c.suffix) << c.text;
  }
  const SequencePattern padded{"f_", ".png", 4};
  EXPECT_EQ(padded.Name(7), "f_0007.png");
  // The width is a minimum: a longer number is written in full, not cut.
  EXPECT_EQ(padded.Name(12345), "f_12345.png");
  EXPECT_EQ((SequencePattern{"f_", ".png", 0}.Name(7)), "f_7.png");
}

TEST(SequencePatternTest, SpansTheFirstAndLastIndexOnDiskAndCountsTheGaps) {
  const TempDir dir;
  WriteSequence(dir);
  const auto pattern = *SequencePattern::Parse(dir / "frame_%04d.png");
  const auto whole = footage::FindSequence(pattern);
  EXPECT_EQ(whole.first_index, 3);
  EXPECT_EQ(whole.frames, 5);
  EXPECT_EQ(whole.missing, 0);
  // Not of the pattern: another padding, another suffix, a folder; then two
  // frames past a gap.
  std::ofstream(dir / "frame_008.png") << "x";
  // Files count by name alone, so the single letter inside is no obstacle here; decoding is a
  // separate step.
  std::ofstream(dir / "frame_0002.jpg") << "x";
  fs::create_directory(dir.path() / "frame_0001.png");
  std::ofstream(dir / "frame_0009.png") << "x";
  std::ofstream(dir / "frame_0011.png") << "x";
  const auto extent = footage::FindSequence(pattern);
  EXPECT_EQ(extent.first_index, 3);
  // The numbers now run from 3 to 11, which makes 11 - 3 + 1 = 9 frames. 8 and 10 are absent, and
  // first_missing gives the number used on disk, not a position in the sequence.
  EXPECT_EQ(extent.frames, 9);
  EXPECT_EQ(extent.missing, 2);
  EXPECT_EQ(extent.first_missing, 8);
  EXPECT_EQ(footage::FindSequence(*SequencePattern::Parse(dir / "other_%04d.png")).frames, 0);
  // A folder that does not exist gives an empty result, like a pattern without matches, and not an
  // exception.
  EXPECT_EQ(footage::FindSequence(*SequencePattern::Parse(dir / "missing/frame_%04d.png")).frames, 0);
}

TEST(FootageFileTest, ASequenceDecodesEachFrameAsWritten) {
  const TempDir dir;
  WriteSequence(dir);
  std::string error;
  const auto file = FootageFile::Open(dir / "frame_%04d.png", error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->Info().sequence);
  EXPECT_EQ(file->Info().first_index, 3);
  EXPECT_EQ(file->Info().frames, 5);
  EXPECT_EQ(file->Info().width, 24);
  EXPECT_EQ(file->Info().height, 16);
  // Still images carry no rate, so the duration stays 0 and whoever uses the sequence has to
  // supply one.
  EXPECT_EQ(file->Info().frame_duration, boost::rational<std::int64_t>(0));
  // Decode counts from 0 whatever the first number on disk: index 0 is frame_0003.png. The mixed
  // order shows that no call depends on the one before.
  for (const int i : {4, 0, 2}) EXPECT_TRUE(Same(file->Decode(i, error), TestFrame(i))) << i << " " << error;
  EXPECT_TRUE(file->Decode(5, error).empty());
  EXPECT_NE(error.find("outside the 5 frames"), std::string::npos) << error;
}

TEST(FootageFileTest, DamagedOrMissingFootageIsAnErrorNotACrash) {
  const TempDir dir;
  WriteSequence(dir);
  std::string error;
  // A truncated frame in the middle, a frame of another size at the end.
  const std::string middle = dir / "frame_0005.png";
  // Position 2 of the sequence, so the damage is met by Decode(2) and not when the sequence is
  // opened.
  fs::resize_file(middle, fs::file_size(middle) / 2);
  ASSERT_TRUE(cv::imwrite(dir / "frame_0007.png", TestFrame(4, 12, 16)));
  auto file = FootageFile::Open(dir / "frame_%04d.png", error);
  ASSERT_TRUE(file) << error;
  EXPECT_TRUE(file->Decode(2, error).empty());
  EXPECT_NE(error.find("cannot decode"), std::string::npos) << error;
  EXPECT_TRUE(file->Decode(4, error).empty());
  // The message gives the size found first and the expected size, that of the opened sequence,
  // second.
  EXPECT_NE(error.find("is 12x16, not 24x16"), std::string::npos) << error;
  EXPECT_FALSE(file->Decode(1, error).empty()) << "the other frames still decode";

  const struct {
    std::string path;
    std::string message;
  } refused[] = {
      {dir / "none_%04d.png", "no frame of the image sequence"},
      {dir / "missing.avi", "does not exist or is not a file"},
      {dir.path().string(), "does not exist or is not a file"},
      {middle, middle},  // no video: the reader's words vary, the file is named
  };
  for (const auto& r : refused) {
    // Open must set a new message; an old one could otherwise satisfy the check.
    error.clear();
    EXPECT_FALSE(FootageFile::Open(r.path, error)) << r.path;
    EXPECT_NE(error.find(r.message), std::string::npos) << r.path << ": " << error;
  }
  // A first frame that cannot be decoded refuses the whole sequence.
  fs::resize_file(dir / "frame_0003.png", 10);
  // The frame size is needed at opening and no readable first frame supplies it, in contrast to
  // the damaged later frames above, which spoil only themselves.
  EXPECT_FALSE(FootageFile::Open(dir / "frame_%04d.png", error));
  EXPECT_NE(error.find("first frame"), std::string::npos) << error;
}

TEST(FootageFileTest, AVideoGivesItsSizeRateAndFramesInAnyOrder) {
  const TempDir dir;
  const std::string path = dir / "clip.avi";
  {
    // The writer lives in its own block because its destructor finishes the file; opening the clip
    // before that could find it incomplete.
    cv::VideoWriter writer(path, cv::VideoWriter::fourcc('F', 'F', 'V', '1'), 25.0, cv::Size(24, 16), true);
    ASSERT_TRUE(writer.isOpened());
    for (int i = 0; i < 7; ++i) writer.write(TestFrame(i));
  }
  std::string error;
  const auto file = FootageFile::Open(path, error);
  ASSERT_TRUE(file) << error;
  EXPECT_FALSE(file->Info().sequence);
  EXPECT_EQ(file->Info().frames, 7);
  EXPECT_EQ(file->Info().width, 24);
  EXPECT_EQ(file->Info().height, 16);
  EXPECT_EQ(file->Info().frame_duration, boost::rational<std::int64_t>(1, 25));
  // Neighbouring frames, a jump ahead, a return to the start and another skip: the reader must
  // seek correctly and not just hand out the next frame.
  for (const int i : {1, 2, 6, 0, 3}) {
    const cv::Mat frame = file->Decode(i, error);
    ASSERT_FALSE(frame.empty()) << i << " " << error;
    // The codec is lossless, but converting between colour formats may round, so small differences
    // are allowed. Neighbouring frames differ by 10 in blue, so a wrong frame still fails.
    EXPECT_LE(cv::norm(frame, TestFrame(i), cv::NORM_INF), 2.0) << "frame " << i;
  }
  EXPECT_TRUE(file->Decode(7, error).empty());
}

TEST(FootageFileTest, FrameRatesBecomeExactFrameDurations) {
  using R = boost::rational<std::int64_t>;
  EXPECT_EQ(footage::FrameDurationOfRate(25.0), R(1, 25));
  // The rate arrives as a rounded double, yet the exact fraction must come back; a close
  // approximation would drift over a long clip.
  EXPECT_EQ(footage::FrameDurationOfRate(30000.0 / 1001.0), R(1001, 30000));
  EXPECT_EQ(footage::FrameDurationOfRate(24000.0 / 1001.0), R(1001, 24000));
  EXPECT_EQ(footage::FrameDurationOfRate(12.5), R(2, 25));
  // Zero, negative and NaN rates all give 0, the value that also stands for no known duration.
  EXPECT_EQ(footage::FrameDurationOfRate(0.0), R(0));
  EXPECT_EQ(footage::FrameDurationOfRate(-5.0), R(0));
  EXPECT_EQ(footage::FrameDurationOfRate(std::nan("")), R(0));
}

TEST(FrameCacheTest, KeepsTheFramesUsedLastWithinItsBudget) {
  const TempDir dir;
  WriteSequence(dir);
  std::string error;
  const std::size_t frame_bytes = 24 * 16 * 3;
  // A frame takes 24 * 16 * 3 = 1152 bytes and the budget is 2880, so two frames fit and a third
  // forces one out.
  CachedFootage cache(FootageFile::Open(dir / "frame_%04d.png", error), 2 * frame_bytes + frame_bytes / 2);
  for (const int i : {0, 1, 2}) ASSERT_TRUE(cache.Frame(i, error)) << error;
  EXPECT_EQ(cache.Decodes(), 3u);
  EXPECT_EQ(cache.CachedFrames(), 2u);
  EXPECT_EQ(cache.CachedBytes(), 2 * frame_bytes);
  // Keeping this pointer lets the check further down confirm that the pixels stay valid and
  // unchanged while the cache goes on working.
  const auto held = cache.Frame(2, error);  // a hit
  EXPECT_EQ(cache.Decodes(), 3u);
  ASSERT_TRUE(cache.Frame(0, error));  // evicted, decoded again; 1 goes
  EXPECT_EQ(cache.Decodes(), 4u);
  // Still a hit: frame 1 was the one used longest ago and made room for frame 0. Dropping frame 2
  // instead would show up as a fifth decode.
  ASSERT_TRUE(cache.Frame(2, error));
  EXPECT_EQ(cache.Decodes(), 4u);
  EXPECT_TRUE(Same(*held, TestFrame(2)));
  EXPECT_FALSE(cache.Frame(9, error));
  EXPECT_LE(cache.CachedBytes(), cache.BudgetBytes());

  // The budget is one byte short of a frame. The caller must still get the picture; the cache just
  // does not keep it.
  CachedFootage tiny(FootageFile::Open(dir / "frame_%04d.png", error), frame_bytes - 1);
  const auto frame = tiny.Frame(1, error);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(Same(*frame, TestFrame(1)));
  EXPECT_EQ(tiny.CachedFrames(), 0u) << "a frame above the whole budget is not kept";
}

TEST(TemporaryProjectTest, RoundTripsEveryMember) {
  TemporaryProject p;
  // Values unlike the defaults make a member lost on the way visible, for example a width of 1920
  // against 0 or a field type of 2 against 0.
  p.footage = "shot/frame_%04d.png";
  p.width = 1920;
  p.height = 1080;
  p.pixel_aspect_num = 10;
  p.pixel_aspect_den = 11;
  p.frame_duration = boost::rational<std::int64_t>(1001, 30000);
  p.first_frame = 1001;
  p.frame_count = 240;
  p.field_type = 2;
  std::string error;
  const auto read = footage::ReadTemporaryProject(footage::WriteTemporaryProject(p), error);
  ASSERT_TRUE(read) << error;
  EXPECT_EQ(read->footage, p.footage);
  EXPECT_EQ(read->width, 1920);
  EXPECT_EQ(read->height, 1080);
  EXPECT_EQ(read->pixel_aspect_num, 10);
  EXPECT_EQ(read->pixel_aspect_den, 11);
  EXPECT_EQ(read->frame_duration, p.frame_duration);
  EXPECT_EQ(read->first_frame, 1001);
  EXPECT_EQ(read->frame_count, 240);
  EXPECT_EQ(read->field_type, 2);
}

TEST(TemporaryProjectTest, MalformedProjectsSayWhatIsWrong) {
  const std::string good = footage::WriteTemporaryProject(TemporaryProject{});
  // Changes one piece of a valid project, so each such case has a single error. It relies on the
  // exact spacing the writer uses; if that changes, the lookup reports the piece it could not
  // find.
  const auto with = [&](const std::string& from, const std::string& to) {
    std::string text = good;
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
  };
  // An error in a member must name that member in quotes. The large frame count is 2^64 - 1, more
  // than a signed 64-bit integer holds, and must be refused, not wrapped to a negative number.
  const struct {
    std::string text;
    const char* message;
  } cases[] = {
      {"", "not a JSON object"},
      {"[1, 2]", "not a JSON object"},
      {good.substr(0, good.size() / 2), "not a JSON object"},
      {"{\"footage\": \"a.mov\"}", "not a temporary project"},
      {with("\"version\": 1", "\"version\": 2"), "not a temporary project"},
      {with("\"width\": 0", "\"width\": -1"), "\"width\""},
      {with("\"height\": 0", "\"height\": 1.5"), "\"height\""},
      {with("\"footage\": \"\"", "\"footage\": 7"), "\"footage\""},
      {with("\"scale\": 25", "\"scale\": 0"), "\"frame_duration\""},
      {with("\"field_type\": 0", "\"field_type\": 3"), "\"field_type\""},
      {with("\"frame_count\": 0", "\"frame_count\": 18446744073709551615"), "\"frame_count\""},
      {with("\"num\": 1", "\"numerator\": 1"), "\"pixel_aspect\""},
  };
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(footage::ReadTemporaryProject(c.text, error)) << c.text;
    EXPECT_NE(error.find(c.message), std::string::npos) << c.text << ": " << error;
  }
}

// Gives each test a host and four numbered images, frame_0001.png to frame_0004.png. Layers refer
// to these files by pattern, so dir_ has to outlast their use.
class FileFootageHost : public testing::HostTest {
 protected:
  void SetUp() override { WriteSequence(dir_, 1, 4); }

  int32_t AddSequence() {
    std::string error;
    // The duration is passed in because the images have none; a layer number of 0 means failure.
    const int32_t layer = driver::AddFileFootageLayer(host_, dir_ / "frame_%04d.png", host::Rational(1, 30), error);
    EXPECT_NE(layer, 0) << error;
    return layer;
  }

  // The layer must exist, since both lookups are dereferenced without a check.
  host::FootageItem& ItemOf(int32_t layer) { return *host_.Comp().FindItem(host_.Comp().FindLayer(layer)->item_id); }

  // A member of the derived class is destroyed before host_ in the base, so the files are already
  // gone when the host is taken down.
  TempDir dir_;
};

TEST_F(FileFootageHost, ALayerShowsTheDecodedFrameAtEveryDepth) {
  const int32_t layer = AddSequence();
  const host::FootageItem& item = ItemOf(layer);
  EXPECT_EQ(item.width, 24);
  EXPECT_EQ(item.height, 16);
  EXPECT_EQ(item.frame_count, 4);
  EXPECT_EQ(item.frame_duration, host::Rational(1, 30));
  // Four frames of 1/30 second; the composition takes over the same frame duration.
  EXPECT_EQ(host_.Comp().FindLayer(layer)->duration, host::Rational(4, 30));
  EXPECT_EQ(host_.Comp().frame_duration, host::Rational(1, 30));
  const cv::Mat expected = TestFrame(2);
  for (const auto depth : {host::images::Depth::k8, host::images::Depth::k16, host::images::Depth::kFloat}) {
    LF_World* world = host_.RenderFootage(item, 2, depth, 1);
    ASSERT_NE(world, nullptr);
    for (const auto& [x, y] : {std::pair{0, 0}, {23, 15}, {7, 9}}) {
      const LF_PixelFloat p = host::images::Read(*world, x, y);
      // OpenCV stores blue, green, red, hence the reversed indices. Read gives values from 0 to 1
      // at each depth, so one expectation serves all three; the images have no alpha and must come
      // out opaque.
      const cv::Vec3b bgr = expected.at<cv::Vec3b>(y, x);
      EXPECT_NEAR(p.alpha, 1.0f, 1e-4);
      EXPECT_NEAR(p.red, bgr[2] / 255.0f, 1e-4) << x << "," << y;
      EXPECT_NEAR(p.green, bgr[1] / 255.0f, 1e-4);
      EXPECT_NEAR(p.blue, bgr[0] / 255.0f, 1e-4);
    }
    host_.ReleaseLentWorld(world);
  }
  LF_World* half = host_.RenderFootage(item, 3, host::images::Depth::k8, 2);
  ASSERT_EQ(half->width, 12);
  // Pixel (5, 3) at half size comes from (10, 6) in the full frame, where green is 9 * 10 = 90.
  // Averaging with the next column would give 94.5 and miss the tolerance.
  EXPECT_NEAR(host::images::Read(*half, 5, 3).green, TestFrame(3).at<cv::Vec3b>(6, 10)[1] / 255.0f, 1e-4);
  host_.ReleaseLentWorld(half);
  // The second decode is frame 3 at half size; depth and scale are applied after the cached frame
  // is fetched.
  EXPECT_EQ(item.file->Decodes(), 2u) << "three depths of one frame decode it once";
}

TEST_F(FileFootageHost, TheTemporaryProjectSaysWhereTheLayersFootageIs) {
  // Project files are written inside the test's folder, so they disappear with it even if a check
  // fails before they are deleted.
  host_.temp_directory = dir_.path().string();
  const int32_t layer = AddSequence();
  const auto* suite = Acquire<AnalysisHostSuite2>(ANALYSISHOSTSUITE2_NAME, 2);
  // Asks the host for an item's project, reads it back from disk and deletes it. The item's id
  // goes into the first four bytes of the source block, and the answer is a handle to a UTF-16
  // path.
  const auto project_of = [&](int32_t item_id) {
    std::uint8_t source[16] = {};
    std::memcpy(source, &item_id, 4);
    LF_Handle handle = nullptr;
    EXPECT_EQ(suite->make_temp_project(source, &handle), LF_Err_NONE);
    // The path is copied while the handle is locked, because the text belongs to the handle, which
    // is disposed of just below. The constructor reads up to a terminating zero.
    const std::u16string path(static_cast<const char16_t*>(host_.Utils()->lock_handle(handle)));
    host_.Utils()->unlock_handle(handle);
    host_.Utils()->dispose_handle(handle);
    std::ifstream in(host::Utf16ToUtf8(path));
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto project = footage::ReadTemporaryProject(text.str(), error);
    EXPECT_TRUE(project) << error;
    EXPECT_EQ(suite->delete_temp_project(reinterpret_cast<const uint16_t*>(path.c_str())), LF_Err_NONE);
    return project.value_or(TemporaryProject{});
  };
  const TemporaryProject project = project_of(ItemOf(layer).id);
  EXPECT_EQ(project.footage, dir_ / "frame_%04d.png");
  // The number in the file name of the first frame, not a position counted from 0.
  EXPECT_EQ(project.first_frame, 1);
  EXPECT_EQ(project.frame_count, 4);
  EXPECT_EQ(project.width, 24);
  EXPECT_EQ(project.height, 16);
  EXPECT_EQ(project.frame_duration, host::Rational(1, 30));
  EXPECT_EQ(project.field_type, 0);

  host::FootageItem& item = ItemOf(layer);
  const std::int32_t interlaced = 1, lower_first = 1;
  // memcpy is needed because offsets 6 and 10 are not aligned for a 32-bit integer. The first
  // value marks the footage as interlaced and the second puts the lower field first, which
  // together give field type 2.
  std::memcpy(item.interpretation.bytes + 6, &interlaced, 4);
  std::memcpy(item.interpretation.bytes + 10, &lower_first, 4);
  EXPECT_EQ(project_of(item.id).field_type, 2);

  const int32_t painted = driver::AddFootageLayer(host_, 8, 4, 3, 25);
  const TemporaryProject none = project_of(ItemOf(painted).id);
  EXPECT_EQ(none.footage, "") << "painted footage is not on disk";
  EXPECT_EQ(none.width, 8);
  // An unknown item also succeeds and yields a project with an empty footage path; project_of
  // would report an error code.
  EXPECT_EQ(project_of(424242).footage, "");
  // The suite has to go back before EndRun, whose result must be empty.
  Release(ANALYSISHOSTSUITE2_NAME, 2);
  EXPECT_TRUE(host_.EndRun().empty());
}

TEST_F(FileFootageHost, UnopenableFootageAddsNoLayer) {
  std::string error;
  EXPECT_EQ(driver::AddFileFootageLayer(host_, dir_ / "nothing_%04d.png", host::Rational(1, 25), error), 0);
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(host_.Comp().layers.empty());
  // The files exist this time, so the zero frame duration is the only reason to refuse.
  EXPECT_EQ(driver::AddFileFootageLayer(host_, dir_ / "frame_%04d.png", host::Rational(0), error), 0)
      << "a sequence needs a rate";
}

}  // namespace
}  // namespace lumora
