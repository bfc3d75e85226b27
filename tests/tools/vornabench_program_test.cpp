// vornabench as a script meets it, run as a program of its own: the exit code
// of a run whose goals are out of reach, the usage, and a card that another
// program holds. The one measuring run is the short form (--quick, a few
// seconds): the exit code depends on every goal, so nothing shorter shows it.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

const char* const kProgram = "vornabench.exe";
const DWORD kRunWaitMs = 120000;  // a generous bound on a short run under a busy wine
// Card numbers of their own: the card's mutex is seen by every program in the prefix.
const char* const kFreeCard = "215";
const char* const kHeldCard = "216";

TEST(VornabenchTest, GoalOutOfReachGivesExitThreeAndTheVerdictNotMet) {
  const RunResult r = RunToEnd(kProgram, {"--quick", "--json", "--card", kFreeCard, "--goal-factor", "0"}, "", kRunWaitMs);
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_NE(r.out.find("\"met\": false"), std::string::npos) << r.out;
  // The ratio's spread over blocks of interleaved samples is reported.
  EXPECT_NE(r.out.find("delivery / floor, median of block medians"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("\"spread\": ["), std::string::npos) << r.out;
}

TEST(VornabenchTest, HelpListsTheOptionsAndBadOptionsAreUsageErrors) {
  const RunResult help = RunToEnd(kProgram, {"--help"});
  EXPECT_EQ(help.exitCode, 0);
  for (const char* option : {"--quick", "--json", "--card N", "--goal-factor F", "NOT MET"}) {
    EXPECT_NE(help.out.find(option), std::string::npos) << option;
  }
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"--fast"}, {"--card"}, {"--card", "65536"}, {"--card", "1.5"}, {"--goal-factor", "-1"}}) {
    const RunResult r = RunToEnd(kProgram, args);
    EXPECT_EQ(r.exitCode, 2) << args[0];
    EXPECT_EQ(SplitLines(r.err).size(), 1u) << r.err;
  }
}

TEST(VornabenchTest, CardHeldByAnotherProgramNamesTheWayOut) {
  SetEnvironmentVariableA("DRVXSIM_CONFIGURED", "1");
  SetEnvironmentVariableA("DRVXSIM_CARDS", kHeldCard);
  ChildProcess holder("vornaterm.exe", {"--card", kHeldCard});
  holder.Write("?echo holding\n");
  ASSERT_TRUE(holder.WaitForOutput("@@@@ holding", kRunWaitMs)) << holder.Err();

  const RunResult r = RunToEnd(kProgram, {"--quick", "--card", kHeldCard}, "", kRunWaitMs);
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> errLines = SplitLines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_NE(errLines[0].find("Failed to create mutex"), std::string::npos) << errLines[0];
  EXPECT_NE(errLines[0].find("--card N"), std::string::npos) << errLines[0];
  holder.CloseInput();
  EXPECT_EQ(holder.Wait(kRunWaitMs), 0) << holder.Err();
}

}  // namespace
