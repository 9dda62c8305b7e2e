// lumora-host's `debug` verb, which sets the debug database the effect reads,
// and the save-as answer a script gives for a file it names.
#include <gtest/gtest.h>

#include <string>

#include "host/InterfaceLibraries.h"
#include "teskcore/debug/DebugDatabase.h"
#include "teskui/testing/ScriptedUi.h"
#include "tests/host/trivial_script.h"

namespace lumora::testing {
namespace {

class DebugVerb : public ::testing::Test {
 protected:
  void SetUp() override { teskcore::debug::DebugDatabase::Instance().Clear(); }
  void TearDown() override {
    teskcore::debug::DebugDatabase::Instance().Clear();
    teskui::testing::ScriptedUi::Instance().Reset();
  }

  static std::string Db(const std::string& key) {
    return teskcore::debug::DebugDatabase::Instance().GetEntry(key, "(none)");
  }
};

TEST_F(DebugVerb, SetsAnEntryAsWritten) {
  std::string out;
  EXPECT_EQ(RunTrivialScript("debug VistrelSolveSucessPercentage 60\ndebug AnalysisDataIsNeverCompressed True\n", out), 0)
      << out;
  EXPECT_NE(out.find("\ndebug: VistrelSolveSucessPercentage=60\n"), std::string::npos) << out;
  EXPECT_EQ(Db("VistrelSolveSucessPercentage"), "60");
  EXPECT_EQ(Db("AnalysisDataIsNeverCompressed"), "True");  // the readers decide what "True" means
}

TEST_F(DebugVerb, BadArgumentsFailTheLineAndSetNothing) {
  for (const char* line : {"debug", "debug ShowExperimentalEffectParameters",
                           "debug ShowExperimentalEffectParameters true false",
                           "debug ShowExperimentalEffectParameters=true", "debug =true x"}) {
    std::string out;
    EXPECT_EQ(RunTrivialScript(std::string(line) + "\n", out), 1) << line;
    EXPECT_NE(out.find("\nfail: line 1: debug KEY VALUE (one word each; a key without '=')\n"), std::string::npos)
        << line << "\n" << out;
    EXPECT_EQ(Db("ShowExperimentalEffectParameters"), "(none)") << line;
  }
}

// The effect reads the switch once, at its first parameter set-up: a later
// line still sets the entry, and says that it comes too late.
TEST_F(DebugVerb, TheExperimentalSwitchAfterTheFirstParameterSetupIsNoted) {
  std::string out;
  EXPECT_EQ(RunTrivialScript("debug ShowExperimentalEffectParameters true\nfootage 16 8 10 25\napply\n"
                             "debug ShowExperimentalEffectParameters false\n",
                             out),
            0)
      << out;
  EXPECT_NE(out.find("\ndebug: ShowExperimentalEffectParameters=true\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\ndebug: ShowExperimentalEffectParameters=false (read once already: the parameters and the "
                     "vision log stay as they are)\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(Db("ShowExperimentalEffectParameters"), "false");
}

TEST_F(DebugVerb, AFileChosenInTheSaveAsDialogIsInsideTheOutFolder) {
  driver::ScriptOptions options;
  options.out_dir = "/tmp/out-folder";
  options.ui_answers = &driver::InterfaceLibraries::QueueAnswer;
  std::string out;
  EXPECT_EQ(RunTrivialScript("savefile tracks.trk\nsavefile /tmp/elsewhere.trk\nsavefile cancel\n", out, options), 0)
      << out;
  EXPECT_NE(out.find("\nsavefile: the next save-as dialog chooses /tmp/out-folder/tracks.trk\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("\nsavefile: the next save-as dialog chooses /tmp/elsewhere.trk\n"), std::string::npos) << out;
  EXPECT_NE(out.find("\nsavefile: the next save-as dialog is cancelled\n"), std::string::npos) << out;
}

}  // namespace
}  // namespace lumora::testing
