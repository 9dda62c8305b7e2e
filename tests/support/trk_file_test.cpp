/*
 * Pins the TRK format down to its bytes and checks that damaged or unsuitable input is refused
 * with little memory used. three_by_two and kGolden3x2 are the same table as cells and as bytes,
 * and several tests compare against them or cut the bytes up into damaged files. The global
 * operator new is replaced for the whole test program, so a test resets g_largest_allocation,
 * makes a call and reads the peak back. TempFile gives a test a file of its own and removes it at
 * the end.
 */
#include "tests/support/trk_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

#include <sys/stat.h>

#include "tests/support/scene.h"
#include "tests/teskcore/watchdog.h"

// Records the largest single allocation so a test can show that a damaged
// header never reaches a huge allocation.
namespace {
std::atomic<std::size_t> g_largest_allocation{0};

// On failure compare_exchange_weak loads the current peak into seen, so the loop ends once n is
// stored or another thread has recorded at least as much.
void* counted_allocation(std::size_t n) {
  std::size_t seen = g_largest_allocation.load();
  while (n > seen && !g_largest_allocation.compare_exchange_weak(seen, n)) {
  }
  // malloc(0) may return null, while operator new has to return a real pointer, so zero becomes
  // one byte.
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
}  // namespace

// These replace the global pair, so a delete of what new returned frees
// what malloc gave; GCC cannot see that once it inlines both.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) { return counted_allocation(n); }
void* operator new[](std::size_t n) { return counted_allocation(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
// The compiler may call the sized forms instead, so they have to free the same way.
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vistrel::support {
namespace {

// Named after the running test, as ctest runs the cases in parallel processes.
class TempFile {
 public:
  explicit TempFile(const char* name) : path_(std::filesystem::path(::testing::TempDir()) / unique(name)) {}
  // remove returns false for a missing file and does not throw, so this also works in tests whose
  // write was refused.
  ~TempFile() { std::filesystem::remove(path_); }
  const std::filesystem::path& path() const { return path_; }

  void write(const std::vector<std::uint8_t>& bytes) const {
    std::ofstream out(path_, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::vector<std::uint8_t> read() const {
    std::ifstream in(path_, std::ios::binary);
    // istreambuf_iterator takes raw bytes and skips no whitespace; a file that cannot be opened
    // gives an empty vector.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

 private:
  static std::string unique(const char* name) {
    // Null outside a running test, so a TempFile must be made inside one.
    const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string stem = std::string(info->test_suite_name()) + "." + info->name() + "." + name;
    // Names of parameterised tests contain slashes, which would be taken as folders:
    // Damaged/TrkRejects.WithoutALargeAllocation/empty.damaged.trk becomes
    // Damaged_TrkRejects.WithoutALargeAllocation_empty.damaged.trk.
    for (char& c : stem)
      if (c == '/') c = '_';
    return stem;
  }

  std::filesystem::path path_;
};

// 3 frames of 2 slots: a start, continuations, an empty slot and the deleted
// start/continuation codes, with a fourth field that must survive untouched.
TrackTable three_by_two() {
  TrackTable t;
  t.first_frame = 0;
  t.end_frame = 3;
  t.points = 2;
  // Row by row, one line per frame. -0.0f is a useful value here because it equals 0.0f in a float
  // comparison but differs in its bits.
  t.cells = {
      {1.5f, 2.0f, 1, 0},   {-0.0f, 100.25f, -1, 7},
      {1.75f, 2.5f, 0, 0},  {640.0f, 360.0f, -10, -2},
      {2.0f, 3.0f, 0, 0},   {641.0f, 361.0f, -11, 0x12345678},
  };
  return t;
}

// Hand-assembled bytes of three_by_two(), little-endian.
const std::vector<std::uint8_t> kGolden3x2 = {
    0xF5, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00,  // -11, -1, first 0
    0x03, 0x00, 0x00, 0x00, 0x02, 0x00, 0x00, 0x00,                          // end 3, points 2
    0x00, 0x00, 0xC0, 0x3F, 0x00, 0x00, 0x00, 0x40, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x80, 0x00, 0x80, 0xC8, 0x42, 0xFF, 0xFF, 0xFF, 0xFF, 0x07, 0x00, 0x00, 0x00,
    0x00, 0x00, 0xE0, 0x3F, 0x00, 0x00, 0x20, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x20, 0x44, 0x00, 0x00, 0xB4, 0x43, 0xF6, 0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0xFF, 0xFF,
    0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x40, 0x20, 0x44, 0x00, 0x80, 0xB4, 0x43, 0xF5, 0xFF, 0xFF, 0xFF, 0x78, 0x56, 0x34, 0x12,
};

// Compares the cells by memory, since == would take -0.0 for 0.0 and never match a NaN. The sizes
// are compared first, so memcmp stays inside both arrays.
bool same_bits(const TrackTable& a, const TrackTable& b) {
  return a.first_frame == b.first_frame && a.end_frame == b.end_frame && a.points == b.points &&
         a.cells.size() == b.cells.size() &&
         std::memcmp(a.cells.data(), b.cells.data(), a.cells.size() * sizeof(TrackCell)) == 0;
}

// Encodes a table without cells and then overwrites the first two fields, because the encoder puts
// in the regular magic and version itself. It relies on encode_trk writing first, end and points
// as given, even when they do not fit the empty cell list.
std::vector<std::uint8_t> header(std::int32_t magic, std::int32_t version, std::int32_t first, std::int32_t end,
                                 std::int32_t points) {
  TrackTable t;
  t.first_frame = first;
  t.end_frame = end;
  t.points = points;
  std::vector<std::uint8_t> bytes = encode_trk(t);
  const auto put = [&](std::size_t at, std::int32_t v) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(v) >> (8 * i));
  };
  put(0, magic);
  put(4, version);
  return bytes;
}

TEST(TrkFile, GoldenThreeFramesOfTwoPoints) {
  ASSERT_EQ(kGolden3x2.size(), 116u);
  EXPECT_EQ(encode_trk(three_by_two()), kGolden3x2);

  TempFile file("golden.trk");
  ASSERT_TRUE(write_trk(file.path(), three_by_two()));
  EXPECT_EQ(file.read(), kGolden3x2);

  const TrkReadResult back = read_trk(file.path());
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(same_bits(back.table, three_by_two()));
  const TrkReadResult decoded = decode_trk(kGolden3x2);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_TRUE(same_bits(decoded.table, three_by_two()));
}

TEST(TrkFile, EmptyTablesAreTheHeaderAlone) {
  struct Case {
    std::int32_t end, points;
  };
  // 4 frames of no slots, no frames of 3 slots, and neither: the cell count is 0 in each, yet both
  // header numbers must come back.
  for (const Case c : {Case{4, 0}, Case{0, 3}, Case{0, 0}}) {
    TrackTable t;
    t.end_frame = c.end;
    t.points = c.points;
    TempFile file("empty.trk");
    ASSERT_TRUE(write_trk(file.path(), t));
    const std::vector<std::uint8_t> bytes = file.read();
    EXPECT_EQ(bytes, header(-11, -1, 0, c.end, c.points));
    ASSERT_EQ(bytes.size(), 20u);
    const TrkReadResult back = read_trk(file.path());
    ASSERT_TRUE(back.ok) << back.error;
    EXPECT_EQ(back.table.end_frame, c.end);
    EXPECT_EQ(back.table.points, c.points);
    EXPECT_TRUE(back.table.cells.empty());
  }
}

TEST(TrkFile, ShorterExportLeavesNoOldBytes) {
  TempFile file("truncate.trk");
  SceneRecipe scene;
  scene.frames = 10;
  scene.slots = 20;
  scene.points = 100;
  // The first file has 20 + 16 * 10 * 20 = 3220 bytes and the second 116, so a writer that did not
  // truncate would leave 3104 old ones.
  ASSERT_TRUE(write_trk(file.path(), make_shot(scene).track_table()));
  ASSERT_TRUE(write_trk(file.path(), three_by_two()));
  EXPECT_EQ(file.read(), kGolden3x2);
}

TEST(TrkFile, NonZeroFirstFrameCountsRowsFromIt) {
  TrackTable t = three_by_two();
  // end_frame is exclusive: 8 - 5 gives 3 rows, which fit the same 6 cells.
  t.first_frame = 5;
  t.end_frame = 8;
  const TrkReadResult back = decode_trk(encode_trk(t));
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(same_bits(back.table, t));
  EXPECT_EQ(back.table.frames(), 3);
}

TEST(TrkFile, WriterRefusesWhatTheReaderWouldReject) {
  TrackTable short_table = three_by_two();
  short_table.cells.pop_back();
  TrackTable backwards;
  backwards.first_frame = 3;
  backwards.end_frame = 2;
  TrackTable negative;
  negative.points = -1;
  for (const TrackTable& t : {short_table, backwards, negative}) {
    TempFile file("refused.trk");
    EXPECT_FALSE(write_trk(file.path(), t));
    // The refusal has to come before the file is opened, or an empty one would be left behind.
    EXPECT_FALSE(std::filesystem::exists(file.path()));
  }
}

TEST(TrkFile, ShotRoundTripIsBitExact) {
  SceneRecipe scene;
  scene.frames = 25;
  scene.slots = 40;
  scene.outlier_fraction = 0.02;
  scene.drift_fraction = 0.1;
  const TrackTable table = make_shot(scene).track_table();
  TempFile file("shot.trk");
  ASSERT_TRUE(write_trk(file.path(), table));
  EXPECT_EQ(std::filesystem::file_size(file.path()), 20u + 16u * 25u * 40u);
  const TrkReadResult back = read_trk(file.path());
  ASSERT_TRUE(back.ok) << back.error;
  EXPECT_TRUE(same_bits(back.table, table));
}

// The name becomes part of the test's name, so it has to be unique and made of letters, digits and
// underscores.
struct Damaged {
  const char* name;
  std::vector<std::uint8_t> bytes;
};

std::vector<Damaged> damaged_files() {
  std::vector<std::uint8_t> one_short = kGolden3x2;
  one_short.pop_back();
  // With a whole record missing, the body is still a multiple of 16, so a check for a partial
  // record passes and the comparison with the announced cell count has to catch it.
  std::vector<std::uint8_t> one_record_short(kGolden3x2.begin(), kGolden3x2.end() - 16);
  std::vector<std::uint8_t> one_over = kGolden3x2;
  one_over.push_back(0);
  std::vector<std::uint8_t> one_record_over = kGolden3x2;
  one_record_over.insert(one_record_over.end(), 16, 0);
  return {
      {"empty", {}},
      {"short_header", std::vector<std::uint8_t>(kGolden3x2.begin(), kGolden3x2.begin() + 19)},
      {"bad_magic", header(-12, -1, 0, 0, 0)},
      {"bad_version", header(-11, 0, 0, 0, 0)},
      {"first_after_end", header(-11, -1, 4, 3, 0)},
      {"negative_points", header(-11, -1, 0, 0, -1)},
      {"one_byte_short", one_short},
      {"one_record_short", one_record_short},
      {"one_byte_over", one_over},
      {"one_record_over", one_record_over},
      // Headers announcing up to 2^31 x 2^32 records (2^67 bytes) over a 20-byte file.
      {"huge_claim", header(-11, -1, INT32_MIN, INT32_MAX, INT32_MAX)},
      {"huge_points", header(-11, -1, 0, 1, INT32_MAX)},
      {"huge_frames", header(-11, -1, INT32_MIN, INT32_MAX, 1)},
      // No points: the frames are in no byte of the file, so their count is bounded on its own.
      {"no_points_all_frames", header(-11, -1, INT32_MIN, INT32_MAX, 0)},
      {"no_points_past_the_limit", header(-11, -1, 0, zentari::trk::kMaxFramesWithoutPoints + 1, 0)},
  };
}

// gtest finds this by argument-dependent lookup and prints it in place of a dump of the struct's
// bytes.
void PrintTo(const Damaged& d, std::ostream* os) { *os << d.name << " (" << d.bytes.size() << " bytes)"; }

class TrkRejects : public ::testing::TestWithParam<Damaged> {};

TEST_P(TrkRejects, WithoutALargeAllocation) {
  const Damaged& d = GetParam();
  // Reset just before the call, so that allocations made while setting up the test do not count.
  g_largest_allocation = 0;
  const TrkReadResult decoded = decode_trk(d.bytes);
  EXPECT_FALSE(decoded.ok);
  EXPECT_FALSE(decoded.error.empty());
  EXPECT_LT(g_largest_allocation.load(), 4096u);

  TempFile file("damaged.trk");
  file.write(d.bytes);
  g_largest_allocation = 0;
  const TrkReadResult read = read_trk(file.path());
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.error, decoded.error);
  EXPECT_LT(g_largest_allocation.load(), 64u * 1024u);  // stream buffers only
}

INSTANTIATE_TEST_SUITE_P(Damaged, TrkRejects, ::testing::ValuesIn(damaged_files()),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(TrkFile, MissingFileIsAnError) {
  const TrkReadResult r = read_trk(std::filesystem::path(::testing::TempDir()) / "no-such-file.trk");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.failure, zentari::trk::Failure::kCannotOpen);
  EXPECT_FALSE(r.error.empty());
}

TEST(TrkFile, NoPointsUpToTheFrameLimitIsTheHeaderAlone) {
  // The largest frame count still accepted; no_points_past_the_limit in damaged_files is one more
  // and must be refused.
  const TrkReadResult r = decode_trk(header(-11, -1, 0, zentari::trk::kMaxFramesWithoutPoints, 0));
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.table.frames(), zentari::trk::kMaxFramesWithoutPoints);
  EXPECT_TRUE(r.table.cells.empty());
}

// Headers met in use: cells x 16 wrapping to the size of a bare header, and
// a table of no points over every 32-bit frame.
TEST(TrkFile, DamagedHeadersFromTheFieldAreRefused) {
  const std::filesystem::path data = VISTREL_TEST_DATA_DIR "/trk";
  for (const char* name : {"cell-bytes-wrap-to-zero.trk", "cell-bytes-overflow.trk", "no-points-4294967295-frames.trk"}) {
    g_largest_allocation = 0;
    const TrkReadResult r = read_trk(data / name);
    EXPECT_FALSE(r.ok) << name;
    // Asks for kDamaged by name, since a data file that is not found would also give ok false, but
    // with kCannotOpen.
    EXPECT_EQ(r.failure, zentari::trk::Failure::kDamaged) << name << ": " << r.error;
    EXPECT_LT(g_largest_allocation.load(), 4096u) << name;
  }
}

// A FIFO would block the reader until a writer came; a device or a
// directory is no track file either. Each is refused before it is read.
TEST(TrkFile, OnlyARegularFileIsRead) {
  const teskcore::testing::Watchdog watchdog(std::chrono::seconds(20), "reading a FIFO");
  // The process id keeps parallel runs apart. A folder left by an earlier process with the same id
  // is removed first, or mkfifo would fail on the existing name.
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) /
                                    ("trk-kinds-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir / "folder.trk");
  ASSERT_EQ(::mkfifo((dir / "pipe.trk").c_str(), 0600), 0);
  // The link leads to a device that yields zeros without end, so the reader has to judge the
  // target and not the link.
  std::filesystem::create_symlink("/dev/zero", dir / "zeros.trk");
  const struct {
    const char* name;
    const char* kind;
  } cases[] = {{"pipe.trk", "FIFO"}, {"folder.trk", "directory"}, {"zeros.trk", "device"}};
  for (const auto& c : cases) {
    const TrkReadResult r = read_trk(dir / c.name);
    EXPECT_FALSE(r.ok) << c.name;
    EXPECT_EQ(r.failure, zentari::trk::Failure::kNotARegularFile) << c.name;
    EXPECT_NE(r.error.find(c.kind), std::string::npos) << r.error;
  }
  // Removes the link itself; /dev/zero is not touched.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace vistrel::support
