// vornaterm as a user meets it, run as a program of its own against the
// simulated card: one-shot commands, the interactive prompt with unasked
// lines, traces, and the failures with their exit codes and single stderr
// line. The simulator is steered through its environment settings, which
// the child inherits.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "ChildProcess.h"

namespace {

const char* const kProgram = "vornaterm.exe";
const DWORD kOpenWaitMs = 30000;  // a generous bound under a busy wine
// The card's named mutex is seen by every program in the wine prefix: a card
// number of its own keeps other test programs that hold card 0 out of the way.
const char* const kCard = "42";

// Sets environment variables for the test's length and puts them back after.
class ScopedEnvironment {
public:
  void Set(const char* name, const char* value) {
    char old[1024];
    const DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
    saved_.emplace_back(name, n > 0 && n < sizeof old ? std::string(old, n) : std::string("\x01"));
    SetEnvironmentVariableA(name, value);
  }
  ~ScopedEnvironment() {
    for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
      SetEnvironmentVariableA(it->first.c_str(), it->second == "\x01" ? nullptr : it->second.c_str());
    }
  }

private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

class VornatermTest : public ::testing::Test {
protected:
  void SetUp() override {
    env_.Set("DRVXSIM_CONFIGURED", "1");
    env_.Set("DRVXSIM_CARDS", kCard);
  }
  ScopedEnvironment env_;
};

bool InOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
  std::size_t next = 0;
  for (const std::string& line : lines) {
    if (next < expected.size() && line == expected[next]) ++next;
  }
  return next == expected.size();
}

TEST_F(VornatermTest, OneShotPrintsEachReplyAndExitsZero) {
  // The card's own ?dout shows that the built-in's write reached it.
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "?echo hello", ":dout 0x00A5", "?dout", ":bit 1 1", "?ver"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"@@@@ hello", "DOUT 00A5", "@@@@ DOUT 00A5", "DOUT 00A7",
                                                         "V1.00 Vorna-PCI simulator"}));
  EXPECT_EQ(r.err, "");
}

TEST_F(VornatermTest, PromptShowsRepliesAndMarksUnaskedLines) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard}, "!send 2\n?echo after\n:quit\n?echo never\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const std::vector<std::string> lines = SplitLines(r.out);
  // The unasked lines may come before or after the next reply, but after
  // the answer that announced them, and marked.
  EXPECT_TRUE(InOrder(lines, {"@@@@ SEND 2", "[unasked] MSG 1 OF 2", "[unasked] MSG 2 OF 2"})) << r.out;
  EXPECT_TRUE(InOrder(lines, {"@@@@ SEND 2", "@@@@ after"})) << r.out;
  EXPECT_EQ(lines.size(), 4u) << r.out;
  EXPECT_EQ(r.out.find("never"), std::string::npos) << "a line after :quit was sent";
}

TEST_F(VornatermTest, TraceShowsEveryTraceWithItsDirection) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "--trace", "?echo t", ":din"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(InOrder(SplitLines(r.out), {"[to card] !intcom 1", "[to card] ?ver", "[from card] V1.00 Vorna-PCI simulator",
                                          "[to card] ?echo t", "[from card] @@@@ t", "@@@@ t", "[from card] DPRAM digin 0",
                                          "DIN 0000"}))
      << r.out;
}

struct FailureCase {
  const char* name;
  std::vector<std::pair<const char*, const char*>> env;
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> errParts;
};

class VornatermFailureTest : public VornatermTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(VornatermFailureTest, ExitCodeAndOneClearLine) {
  for (const auto& [name, value] : GetParam().env) env_.Set(name, value);
  const RunResult r = RunToEnd(kProgram, GetParam().args);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  const std::vector<std::string> errLines = SplitLines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_EQ(errLines[0].rfind("vornaterm: ", 0), 0u) << errLines[0];
  for (const std::string& part : GetParam().errParts) EXPECT_NE(errLines[0].find(part), std::string::npos) << errLines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Table, VornatermFailureTest,
    ::testing::Values(
        FailureCase{"SilentCard", {{"DRVXSIM_SILENT", "1"}}, {"--card", kCard, "?ver"}, 3,
                    {"Vorna-PCI does not respond!!", "card 42"}},
        FailureCase{"DriverNotConfigured", {{"DRVXSIM_CONFIGURED", "0"}}, {"--card", kCard}, 1,
                    {"DriverX is not configured!!", "VornaSetup.exe"}},
        FailureCase{"NoSuchCard", {}, {"--card", "7", "?ver"}, 1, {"Unable to create VornaPCI7 device!!", "card 7"}},
        FailureCase{"CommandNotAnswered", {}, {"--card", kCard, "--timeout", "200", "?echo a", "!intcom 0", "?echo b"}, 3,
                    {"\"!intcom 0\"", "Timeout read RS232 !", "200 ms"}},
        FailureCase{"CommandTooLong", {}, {"--card", kCard, "?echo 0123456789012345678901234"}, 1, {"refused"}},
        FailureCase{"NoCard", {}, {"?ver"}, 2, {"--card"}},
        FailureCase{"BadCardNumber", {}, {"--card", "70000"}, 2, {"0 to 65535"}},
        FailureCase{"UnknownOption", {}, {"--card", kCard, "--fast"}, 2, {"unknown option --fast"}},
        FailureCase{"BadBuiltin", {{"DRVXSIM_SILENT", "1"}}, {"--card", kCard, ":chan 9"}, 2, {":chan N"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(VornatermTest, CardHeldByAnotherVornatermGivesTheMutexMessage) {
  ChildProcess holder(kProgram, {"--card", kCard});
  holder.Write("?echo holding\n");
  ASSERT_TRUE(holder.WaitForOutput("@@@@ holding", kOpenWaitMs)) << holder.Err();

  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "?ver"});
  EXPECT_EQ(r.exitCode, 1);
  const std::vector<std::string> errLines = SplitLines(r.err);
  ASSERT_EQ(errLines.size(), 1u) << r.err;
  EXPECT_NE(errLines[0].find("Failed to create mutex for Vorna-PCI !! (used by other application)"), std::string::npos);
  EXPECT_NE(errLines[0].find("close it"), std::string::npos);

  holder.CloseInput();  // end of input ends the holder's prompt
  EXPECT_EQ(holder.Wait(kOpenWaitMs), 0) << holder.Err();
}

}  // namespace
