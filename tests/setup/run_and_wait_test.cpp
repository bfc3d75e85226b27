// RunAndWait: starts the named program with the given command line, returns
// only after it has ended with its exit code, and tells a program that cannot
// be started by the system's error code.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>

#include "setup/RunAndWait.h"
#include "support/TestSupport.h"

namespace {

TEST(RunAndWait, WaitsForTheChildAndPassesItsCommandLine) {
  char temp[MAX_PATH];
  GetTempPathA(MAX_PATH, temp);
  const std::string marker = std::string(temp) + "vorna_child_" + std::to_string(GetCurrentProcessId()) + ".txt";
  DeleteFileA(marker.c_str());

  const RunOutcome outcome = RunAndWait(test_support::ProgramDir() + "run_and_wait_child.exe", "child " + marker);
  EXPECT_TRUE(outcome.started);
  EXPECT_EQ(outcome.code, 42u);

  std::ifstream in(marker);
  ASSERT_TRUE(in.good()) << "RunAndWait returned before the child had finished";
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "child " + marker);
  in.close();
  DeleteFileA(marker.c_str());
}

TEST(RunAndWait, TellsAProgramThatCannotStart) {
  const RunOutcome outcome = RunAndWait(test_support::ProgramDir() + "no_such_program.exe", "no_such_program");
  EXPECT_FALSE(outcome.started);
  EXPECT_EQ(outcome.code, static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

}  // namespace
