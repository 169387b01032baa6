// Script lines as the runner and the tests give them: a register command to
// deliver from inside a dialog is !EVENT:REGISTER; the host giving the dialog
// up from inside its loop is !GIVEUP.
#include <gtest/gtest.h>

#include <string>

#include "standin/talmor/dialog_services.h"

namespace {

using talmor::dialogs::Step;

TEST(DialogScript, ACommandStepNamesItsEventAndRegister) {
  talmor::dialogs::Script script;
  std::string error;
  ASSERT_TRUE(talmor::parseScript("INS !231:805 !-1:65535 F12", script, error)) << error;
  ASSERT_EQ(script.steps.size(), 4u);
  EXPECT_EQ(script.steps[1].kind, Step::Kind::Command);
  EXPECT_EQ(script.steps[1].event, 231);
  EXPECT_EQ(script.steps[1].reg, 805);
  EXPECT_EQ(script.steps[2].event, -1);
  EXPECT_EQ(script.steps[2].reg, 65535);
  EXPECT_EQ(script.steps[3].kind, Step::Kind::Key);

  for (const char* bad : {"!231", "!231:", "!:805", "!231:805x", "!231:65536", "!231:-5", "!a:b"}) {
    EXPECT_FALSE(talmor::parseScript(bad, script, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

TEST(DialogScript, AGiveUpStepIsItsOwnWord) {
  talmor::dialogs::Script script;
  std::string error;
  ASSERT_TRUE(talmor::parseScript("INS !GIVEUP F12", script, error)) << error;
  ASSERT_EQ(script.steps.size(), 3u);
  EXPECT_EQ(script.steps[1].kind, Step::Kind::GiveUp);
  for (const char* bad : {"!GIVEUPX", "!giveup", "!GIVE"}) {
    EXPECT_FALSE(talmor::parseScript(bad, script, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

}  // namespace
