#include "teskcore/debug/DebugDatabase.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace teskcore::debug {
namespace {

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
        const std::string key = std::to_string(t * 1000 + i);
        db.SetEntry(key, std::to_string(i));
        EXPECT_EQ(db.GetEntry(key, "missing"), std::to_string(i));
      }
    });
  }
  for (auto& thread : threads) thread.join();
  for (int t = 0; t < 4; ++t) {
    EXPECT_EQ(db.GetEntry(std::to_string(t * 1000 + 199), "missing"), "199");
  }
}

}  // namespace
}  // namespace teskcore::debug
