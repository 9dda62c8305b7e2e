/*
 * Tests the process-wide store of debug switches, which maps text keys to text values. Entries
 * come from direct calls, from a stream of KEY=VALUE lines, or from a file named by an environment
 * variable. The readers return an empty string on success and an error text otherwise, and one bad
 * line keeps the whole text from being applied. Because the store is a single shared object, the
 * fixtures clear it around each test.
 */
#include "teskcore/debug/DebugDatabase.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace teskcore::debug {
namespace {

// Clearing on both sides keeps entries left by other code out of these tests, and theirs out of
// whatever runs next in the process.
class DebugDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { DebugDatabase::Instance().Clear(); }
  void TearDown() override { DebugDatabase::Instance().Clear(); }
};

TEST_F(DebugDatabaseTest, MissingKeyGivesDefaultAndSetEntryOverridesIt) {
  auto& db = DebugDatabase::Instance();
  EXPECT_EQ(db.GetEntry("ShowExperimentalEffectParameters", "false"), "false");
  db.SetEntry("ShowExperimentalEffectParameters", "true");
  EXPECT_EQ(db.GetEntry("ShowExperimentalEffectParameters", "false"), "true");
  // An empty value is still a set entry, so the default must not come back until the entry is
  // removed.
  db.SetEntry("ShowExperimentalEffectParameters", "");
  EXPECT_EQ(db.GetEntry("ShowExperimentalEffectParameters", "false"), "");
  db.RemoveEntry("ShowExperimentalEffectParameters");
  EXPECT_EQ(db.GetEntry("ShowExperimentalEffectParameters", "false"), "false");
}

TEST_F(DebugDatabaseTest, KeysAreCaseSensitiveAndClearForgetsAll) {
  auto& db = DebugDatabase::Instance();
  db.SetEntry("Key", "a");
  db.SetEntry("key", "b");
  EXPECT_EQ(db.GetEntry("Key", ""), "a");
  EXPECT_EQ(db.GetEntry("key", ""), "b");
  EXPECT_EQ(&db, &DebugDatabase::Instance());
  db.Clear();
  EXPECT_EQ(db.GetEntry("Key", "none"), "none");
  EXPECT_EQ(db.GetEntry("key", "none"), "none");
}

TEST_F(DebugDatabaseTest, ConcurrentWritersAndReadersKeepEveryEntry) {
  auto& db = DebugDatabase::Instance();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&db, t] {
      for (int i = 0; i < 200; ++i) {
        // Each thread has its own key range, for example 2000 to 2199 for thread 2, so no write
        // replaces another's and each thread must read back exactly what it just wrote.
        const std::string key = std::to_string(t * 1000 + i);
        db.SetEntry(key, std::to_string(i));
        EXPECT_EQ(db.GetEntry(key, "missing"), std::to_string(i));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // Looks up the last key of each thread once all have ended; an entry lost to another thread's
  // insertion would read as "missing".
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(db.GetEntry(std::to_string(t * 1000 + 199), "missing"), "199");
  }
}

// When is_entry is false, key and value are not compared; the test then expects the outputs to be
// unchanged.
struct EntryCase {
  const char* text;
  bool is_entry;
  const char* key;
  const char* value;
};

// An entry splits at its first '='; the value is kept as written, so a
// switch set to "true " stays off, as the readers of "true" expect.
TEST_F(DebugDatabaseTest, AnEntryIsAKeyWithoutBlanksAnEqualsSignAndTheValueAsWritten) {
  // A carriage return at the end is dropped, so files with Windows line ends work, but a trailing
  // space stays in the value. "Key=a=b" gives the value "a=b". A missing '=', an empty key, or a
  // space or tab in the key makes the text no entry.
  for (const EntryCase c : {EntryCase{"ShowExperimentalEffectParameters=true", true, "ShowExperimentalEffectParameters", "true"},
                            EntryCase{"VistrelSolveSucessPercentage=", true, "VistrelSolveSucessPercentage", ""},
                            EntryCase{"Key=true ", true, "Key", "true "},
                            EntryCase{"Key=a=b", true, "Key", "a=b"},
                            EntryCase{"Key=true\r", true, "Key", "true"},
                            EntryCase{"Recording/Category=1", true, "Recording/Category", "1"},
                            EntryCase{"Key", false, "", ""},
                            EntryCase{"=true", false, "", ""},
                            EntryCase{"Key = true", false, "", ""},
                            EntryCase{" Key=true", false, "", ""},
                            EntryCase{"Ke\ty=true", false, "", ""},
                            EntryCase{"", false, "", ""}}) {
    // The preset text shows whether a refused entry wrote to its outputs.
    std::string key = "untouched", value = "untouched";
    EXPECT_EQ(DebugDatabase::ParseEntry(c.text, key, value), c.is_entry) << c.text;
    EXPECT_EQ(key, c.is_entry ? c.key : "untouched") << c.text;
    EXPECT_EQ(value, c.is_entry ? c.value : "untouched") << c.text;
  }
}

TEST_F(DebugDatabaseTest, ReadEntriesSetsEveryLineSkippingBlankAndCommentLines) {
  auto& db = DebugDatabase::Instance();
  db.SetEntry("Kept", "yes");
  // The text mixes both line endings, has an empty line and one holding only a carriage return,
  // and ends without a newline. The last entry must be read all the same.
  std::istringstream text("# developer switches\nShowExperimentalEffectParameters=true\n\r\n"
                          "\nVistrelSolveSucessPercentage=60\r\nShowExperimentalEffectParameters=false");
  EXPECT_EQ(db.ReadEntries(text), "");
  EXPECT_EQ(db.GetEntry("ShowExperimentalEffectParameters", "none"), "false");  // the last line wins
  EXPECT_EQ(db.GetEntry("VistrelSolveSucessPercentage", "none"), "60");
  // Reading adds to the store and does not clear it first.
  EXPECT_EQ(db.GetEntry("Kept", "none"), "yes");
}

TEST_F(DebugDatabaseTest, ABadLineIsNamedAndNoEntryOfTheTextIsSet) {
  auto& db = DebugDatabase::Instance();
  // The comment line counts towards the number in the error, so the bad line is the third. "First"
  // stands before it and is valid, yet must not be set either: the text is applied as a whole or
  // not at all.
  std::istringstream text("First=1\n# a comment\nShowExperimentalEffectParameters true\nLast=2\n");
  EXPECT_EQ(db.ReadEntries(text),
            "line 3: \"ShowExperimentalEffectParameters true\" is not KEY=VALUE (a key without '=' or blanks)");
  EXPECT_EQ(db.GetEntry("First", "none"), "none");
  EXPECT_EQ(db.GetEntry("Last", "none"), "none");
}

// The file a program reads at start-up, named by the environment.
class DebugDatabaseFileTest : public DebugDatabaseTest {
 protected:
  // The variable belongs to the whole process, so it is unset before the next test can see it.
  // Removal uses the error_code form because a test may never have written the file, and teardown
  // should not throw for that.
  void TearDown() override {
    unsetenv(kDebugDatabaseFileVariable);
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);
    DebugDatabaseTest::TearDown();
  }

  std::string Write(const std::string& text) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // variable names the file.
    std::ofstream(path_) << text;
    setenv(kDebugDatabaseFileVariable, path_.c_str(), 1);
    return path_.string();
  }

  // The process id keeps test programs running at the same time from sharing a file.
  const std::filesystem::path path_ =
      std::filesystem::path(::testing::TempDir()) / ("debug-database-" + std::to_string(getpid()) + ".txt");
};

TEST_F(DebugDatabaseFileTest, TheNamedFileSetsItsEntries) {
  Write("ShowVistrelPlaneUpDirection=true\n");
  EXPECT_EQ(DebugDatabase::Instance().ReadEnvironmentFile(), "");
  EXPECT_EQ(DebugDatabase::Instance().GetEntry("ShowVistrelPlaneUpDirection", "false"), "true");
}

TEST_F(DebugDatabaseFileTest, NoVariableOrAnEmptyOneReadsNothing) {
  unsetenv(kDebugDatabaseFileVariable);
  EXPECT_EQ(DebugDatabase::Instance().ReadEnvironmentFile(), "");
  // A variable set to nothing counts as no file, not as a file that cannot be read.
  setenv(kDebugDatabaseFileVariable, "", 1);
  EXPECT_EQ(DebugDatabase::Instance().ReadEnvironmentFile(), "");
}

TEST_F(DebugDatabaseFileTest, ErrorsNameTheFileAndTheLine) {
  const std::string path = Write("AnalysisDataIsNeverCompressed=true\nAnalysisDataIsAlwaysCompressed\n");
  EXPECT_EQ(DebugDatabase::Instance().ReadEnvironmentFile(),
            "the TESKCORE_DEBUG_DATABASE file " + path +
                ", line 2: \"AnalysisDataIsAlwaysCompressed\" is not KEY=VALUE (a key without '=' or blanks)");
  EXPECT_EQ(DebugDatabase::Instance().GetEntry("AnalysisDataIsNeverCompressed", "none"), "none");

  const std::string missing = path + ".missing";
  setenv(kDebugDatabaseFileVariable, missing.c_str(), 1);
  EXPECT_EQ(DebugDatabase::Instance().ReadEnvironmentFile(), "cannot read the TESKCORE_DEBUG_DATABASE file " + missing);
  setenv(kDebugDatabaseFileVariable, ::testing::TempDir().c_str(), 1);  // a folder
  // For a folder only some error is required; its wording is not checked.
  EXPECT_NE(DebugDatabase::Instance().ReadEnvironmentFile(), "");
}

}  // namespace
}  // namespace teskcore::debug
