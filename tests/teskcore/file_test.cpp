/*
 * Tests paths, the executable's folder and byte streams on real files. Each test works in a fresh
 * temporary folder, which is removed afterwards. Dir and File take UTF-16 paths, while
 * std::filesystem uses the system's bytes, so Native converts the expected paths before they are
 * compared. The stream tests write values through an output stream, finish it, and read them back
 * in the same order.
 */
#include "teskcore/filesupport/CommonDirs.h"
#include "teskcore/filesupport/Dir.h"
#include "teskcore/filesupport/FileByteStream.h"
#include "teskcore/filesupport/StreamOperators.h"
#include "teskcore/utility/TextConversion.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace teskcore::filesupport {
namespace {

namespace fs = std::filesystem;
using utility::UTF16String;
using utility::UTF16to8;
using utility::UTF8to16;

UTF16String Native(const fs::path& path) { return UTF8to16(path.native()); }

class FileSupport : public ::testing::Test {
 protected:
  // Process id and test name keep parallel runs apart. The folder is removed first in case an
  // earlier run with the same id left one behind.
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("teskcore_file_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(root_);
    fs::create_directories(root_ / "sub");
  }
  void TearDown() override { fs::remove_all(root_); }

  fs::path root_;
};

TEST_F(FileSupport, DirFullPathIsAbsoluteAndNormalised) {
  // The ".", the ".." and the trailing slash must all go from the result, but the root folder
  // below keeps its slash.
  EXPECT_EQ(Dir(Native(root_ / "sub" / "." / ".." / "sub" / "")).FullPath(), Native(root_ / "sub"));
  EXPECT_EQ(Dir(u"/").FullPath(), u"/");

  // A relative path is resolved against the current folder, which belongs to the whole process, so
  // it is put back afterwards.
  const fs::path previous = fs::current_path();
  fs::current_path(root_);
  EXPECT_EQ(Dir(u"sub/../sub").FullPath(), Native(root_ / "sub"));
  fs::current_path(previous);

  EXPECT_TRUE(Dir(Native(root_ / "sub")).Exists());
  EXPECT_FALSE(Dir(Native(root_ / "absent")).Exists());
}

TEST_F(FileSupport, FileInDirExistsOnlyAsARegularFile) {
  // The added slash must not lead to a double separator in the file's path.
  const Dir directory(Native(root_) + u"/");
  const File file(directory, u"Zentari Analysis Server.exe");
  EXPECT_EQ(file.FullPath(), Native(root_ / "Zentari Analysis Server.exe"));
  EXPECT_FALSE(file.Exists());

  std::ofstream(root_ / "Zentari Analysis Server.exe") << "x";
  EXPECT_TRUE(file.Exists());
  // "sub" exists but is a folder, so it does not count as a file.
  EXPECT_FALSE(File(directory, u"sub").Exists());
  EXPECT_FALSE(File(u"").Exists());
}

TEST_F(FileSupport, ExecutableDirHoldsTheRunningProgram) {
  // On Linux this link points to the running program, which gives the expected folder
  // independently of the code under test.
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const Dir directory = commondirs::ExecutableDir();
  EXPECT_EQ(directory.FullPath(), Native(self.parent_path()));
  EXPECT_TRUE(File(directory, Native(self.filename())).Exists());
}

TEST_F(FileSupport, ExecutableDirOverridesNestAndRestore) {
  const UTF16String real = commondirs::ExecutableDir().FullPath();
  {
    const commondirs::ScopedExecutableDirOverride outer(Dir(Native(root_)));
    EXPECT_EQ(commondirs::ExecutableDir().FullPath(), Native(root_));
    {
      const commondirs::ScopedExecutableDirOverride inner(Dir(Native(root_ / "sub")));
      EXPECT_EQ(commondirs::ExecutableDir().FullPath(), Native(root_ / "sub"));
    }
    // The end of the inner override brings back the outer one, not the real folder.
    EXPECT_EQ(commondirs::ExecutableDir().FullPath(), Native(root_));
  }
  EXPECT_EQ(commondirs::ExecutableDir().FullPath(), real);
}

TEST_F(FileSupport, FileStreamsRoundTripUnderANonAsciiName) {
  // The name holds a letter outside ASCII and a character that takes two UTF-16 units, so both
  // must survive the conversion to a file name.
  const File file(Dir(Native(root_)), u"\u00E9tat \U0001F600.bin");
  const std::u16string text = u"r\u00E9sum\u00E9";
  {
    OFileByteStream out(file);
    ASSERT_TRUE(out.IsOpen());
    out << std::int32_t{-2} << std::uint64_t{1} << 0.25 << true << text;
    // The text is six units, 12 bytes, plus four bytes written with it, so the total is 4 + 8 + 8
    // + 1 + 4 + 12 = 37.
    EXPECT_EQ(out.GetSize(), 4u + 8 + 8 + 1 + 4 + 2 * text.size());
    EXPECT_EQ(out.Finish(), 0);
  }
  ASSERT_TRUE(file.Exists());

  IFileByteStream in(file);
  ASSERT_TRUE(in.IsOpen());
  EXPECT_EQ(in.GetRemainingSize(), 4u + 8 + 8 + 1 + 4 + 2 * text.size());
  std::uint8_t first[4];
  ASSERT_EQ(in.ReadBlock(first, 4), 4u);
  // -2 is FFFFFFFE in 32 bits; stored with the low byte first, it reads FE FF FF FF.
  EXPECT_EQ(first[0], 0xFE);
  EXPECT_EQ(first[3], 0xFF);
  std::uint64_t one = 0;
  double quarter = 0;
  bool flag = false;
  std::u16string back;
  in >> one >> quarter >> flag >> back;
  EXPECT_EQ(one, 1u);
  EXPECT_EQ(quarter, 0.25);
  EXPECT_TRUE(flag);
  EXPECT_EQ(back, text);
  EXPECT_FALSE(in.Failed());
  EXPECT_TRUE(in.AtEnd());
  EXPECT_EQ(in.GetRemainingSize(), 0u);

  // Reading past the end sets the failure state and fills the value with FF bytes, which is -1
  // here. Starting from 0 shows that the value was really overwritten.
  std::int32_t past = 0;
  in >> past;
  EXPECT_TRUE(in.Failed());
  EXPECT_EQ(past, -1);
}

TEST_F(FileSupport, MissingFileReadsAsEmptyAndUnwritableFileFails) {
  IFileByteStream in(File(Dir(Native(root_)), u"absent.bin"));
  EXPECT_FALSE(in.IsOpen());
  EXPECT_TRUE(in.AtEnd());
  // FF is also a valid byte, so only Failed tells a missing byte from a stored one.
  EXPECT_EQ(in.GetByte(), 0xFF);
  EXPECT_TRUE(in.Failed());

  // The parent folder does not exist, so the file cannot be created; each later call must report
  // that with a non-zero result.
  OFileByteStream out(File(Dir(Native(root_ / "absent")), u"x.bin"));
  EXPECT_FALSE(out.IsOpen());
  EXPECT_NE(out.PutByte(1), 0);
  EXPECT_NE(out.Finish(), 0);
}

}  // namespace
}  // namespace teskcore::filesupport
