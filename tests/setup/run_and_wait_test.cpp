// RunAndWait: starts the named program with the given command line, returns
// only after it has ended, and ignores a program that cannot be started.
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

  RunAndWait(test_support::ProgramDir() + "run_and_wait_child.exe", "child " + marker);

  std::ifstream in(marker);
  ASSERT_TRUE(in.good()) << "RunAndWait returned before the child had finished";
  std::ostringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "child " + marker);
  in.close();
  DeleteFileA(marker.c_str());
}

}  // namespace
