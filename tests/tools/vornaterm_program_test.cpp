// vornaterm as a user meets it, run as a program of its own against the
// simulated card: one-shot commands, piped input with unasked and late
// lines and its exit codes, :send and :read, timed traces and the log,
// --list, and the failures with their exit codes and single stderr line.
// The simulator is steered through its environment settings, which the
// child inherits.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <regex>
#include <sstream>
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

TEST_F(VornatermTest, PipedLineOfFortyMegabytesIsRefusedWithoutQuadraticWork) {
  // Minutes with a reader that searches its whole buffer for each new piece.
  // Seconds here; over three minutes for such a reader, counted from the
  // start, since the writing of the input waits for the reader.
  const std::string huge(40u << 20, 'x');
  const DWORD start = GetTickCount();
  const RunResult r = RunToEnd(kProgram, {"--card", kCard}, "?echo before\n" + huge, 60000);
  EXPECT_LT(GetTickCount() - start, 60000u);
  EXPECT_EQ(r.exitCode, 1) << r.err.substr(0, 200);
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"@@@@ before"}));
  EXPECT_NE(r.err.find("\"" + std::string(40, 'x') + "...\": command of "), std::string::npos) << r.err.substr(0, 200);
}

TEST_F(VornatermTest, PipedInputShowsRepliesAndMarksUnaskedLines) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard}, "!send 2\n?echo after\n:quit\n?echo never\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out),
            (std::vector<std::string>{"@@@@ SEND 2", "[unasked] MSG 1 OF 2", "[unasked] MSG 2 OF 2", "@@@@ after"}));
}

TEST_F(VornatermTest, OneShotShowsTheLinesThatFollowTheLastReply) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "!send 2"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"@@@@ SEND 2", "[unasked] MSG 1 OF 2", "[unasked] MSG 2 OF 2"}));
}

// Drops the "[    12.3 ms] " stamp of a trace line; "" when it has none.
std::string Unstamped(const std::string& line, double& ms) {
  static const std::regex stamp(R"(^\[ *([0-9]+\.[0-9]) ms\] (.*)$)");
  std::smatch m;
  if (!std::regex_match(line, m, stamp)) return "";
  ms = std::stod(m[1].str());
  return m[2].str();
}

TEST_F(VornatermTest, TraceLinesCarryRisingTimesAndTheLogHoldsTheSame) {
  char dir[MAX_PATH];
  const std::string log = std::string(dir, GetTempPathA(MAX_PATH, dir)) + "vornaterm_test_trace.log";
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "--trace", "--log", log, "?echo t", ":din"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  std::vector<std::string> traces;
  std::vector<std::string> stamped;
  double last = 0;
  for (const std::string& line : SplitLines(r.out)) {
    double ms = 0;
    const std::string trace = Unstamped(line, ms);
    traces.push_back(trace.empty() ? line : trace);
    if (trace.empty()) continue;
    stamped.push_back(line);
    EXPECT_GE(ms, last) << line;
    last = ms;
  }
  EXPECT_TRUE(InOrder(traces, {"[to card] !intcom 1", "[to card] ?ver", "[from card] V1.00 Vorna-PCI simulator",
                               "[to card] ?echo t", "[from card] @@@@ t", "@@@@ t", "[from card] DPRAM digin 0",
                               "DIN 0000"}))
      << r.out;
  std::ifstream file(log);
  std::stringstream logged;
  logged << file.rdbuf();
  EXPECT_EQ(SplitLines(logged.str()), stamped);
  file.close();
  DeleteFileA(log.c_str());
}

// The card sends lines unasked while a command waits: each is shown in the
// card's order, before the reply that came after it.
TEST_F(VornatermTest, LinesAppearInTheCardsOrder) {
  env_.Set("DRVXSIM_REPLY_DELAY_MS", "100");
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "--timeout", "2000"}, "!send 3\n?echo x\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"@@@@ SEND 3", "[unasked] MSG 1 OF 3", "[unasked] MSG 2 OF 3",
                                                         "[unasked] MSG 3 OF 3", "@@@@ x"}));
}

// Replies slower than the time limit (300 ms against 150): every reply comes
// while a later command waits, and each is shown late, never as that
// command's.
TEST_F(VornatermTest, ReplyAfterTheTimeLimitIsShownLate) {
  env_.Set("DRVXSIM_REPLY_DELAY_MS", "300");
  const RunResult r =
      RunToEnd(kProgram, {"--card", kCard, "--timeout", "150"}, "?echo a\n?echo b\n?echo c\n:read 1000\n");
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"[late] @@@@ a", "[late] @@@@ b", "[late] @@@@ c"}));
  EXPECT_EQ(SplitLines(r.err).size(), 3u) << r.err;
  EXPECT_NE(r.err.find("shown [late]"), std::string::npos) << r.err;
}

// A command the card takes silently leaves a reply owed: the next command's
// reply is shown late until ?ver brings the tool back in step.
TEST_F(VornatermTest, VersionQueryGetsBackInStepAfterASilentCommand) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "--timeout", "300"}, "!intcom 1\n?echo b\n?ver\n?echo c\n");
  EXPECT_EQ(r.exitCode, 3) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"[late] @@@@ b", "V1.00 Vorna-PCI simulator", "@@@@ c"}));
}

// :clear is done by the line pump between two of its reads, and the session
// goes on in step after it, also when the request comes while the pump waits.
TEST_F(VornatermTest, ClearIsTakenByThePumpAndTheSessionGoesOnInStep) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard}, "?echo a\n:clear\n:read 150\n:clear\n?echo b\n", 20000);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"@@@@ a", "input cleared", "input cleared", "@@@@ b"}));
}

TEST_F(VornatermTest, SendAwaitsNoReplyAndReadShowsWhatComes) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard}, ":send !intcom 0\n:send ?echo s\n:read 500\n?state\n");
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"[unasked] @@@@ s", "@@@@ IRQ 1 INTCOM 0"}));
  EXPECT_EQ(r.err, "");
}

struct PipedCase {
  const char* name;
  std::string input;
  int exitCode;
  std::vector<std::string> out;  // the whole of standard output
};

class VornatermPipedTest : public VornatermTest, public ::testing::WithParamInterface<PipedCase> {};

// A piped run goes on after a failure, ends at the end of its input and exits
// with its worst failure: no answer (3), then a failed command (1), then bad
// usage (2).
TEST_P(VornatermPipedTest, EndsWithTheWorstFailure) {
  const RunResult r = RunToEnd(kProgram, {"--card", kCard, "--timeout", "200"}, GetParam().input);
  EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err;
  EXPECT_EQ(SplitLines(r.out), GetParam().out);
}

INSTANTIATE_TEST_SUITE_P(
    Table, VornatermPipedTest,
    ::testing::Values(PipedCase{"AllAnswered", "?echo a\n?echo b", 0, {"@@@@ a", "@@@@ b"}},
                      PipedCase{"BadBuiltin", "?echo a\n:chan 9\n?echo b\n", 2, {"@@@@ a", "@@@@ b"}},
                      PipedCase{"TooLongBeatsBadBuiltin", ":chan 9\n?echo 012345678901234567890123\n?echo b\n", 1,
                                {"@@@@ b"}},
                      PipedCase{"NoAnswerBeatsTheRest", ":chan 9\n!intcom 0\n?echo 012345678901234567890123\n", 3, {}},
                      PipedCase{"QuitEndsTheRun", "?echo a\n:quit\n!intcom 0\n", 0, {"@@@@ a"}}),
    [](const ::testing::TestParamInfo<PipedCase>& info) { return std::string(info.param.name); });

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
  EXPECT_LT(errLines[0].size(), 300u) << "an error line echoes a long text back";
  for (const std::string& part : GetParam().errParts) EXPECT_NE(errLines[0].find(part), std::string::npos) << errLines[0];
}

INSTANTIATE_TEST_SUITE_P(
    Table, VornatermFailureTest,
    ::testing::Values(
        FailureCase{"SilentCard", {{"DRVXSIM_SILENT", "1"}}, {"--card", kCard, "?ver"}, 3,
                    {"Vorna-PCI does not respond!!", "card 42"}},
        FailureCase{"DriverNotConfigured", {{"DRVXSIM_CONFIGURED", "0"}}, {"--card", kCard}, 1,
                    {"DriverX is not configured!!", "VornaSetup.exe"}},
        FailureCase{"NoSuchCard", {}, {"--card", "7", "?ver"}, 1,
                    {"Unable to create VornaPCI7 device!!", "no card 7", "vornaterm --list", "DRVXSIM_CARDS"}},
        FailureCase{"CommandNotAnswered", {}, {"--card", kCard, "--timeout", "200", "?echo a", "!intcom 0", "?echo b"}, 3,
                    {"\"!intcom 0\"", "no reply within 200 ms", "[late]"}},
        FailureCase{"CommandTooLong", {}, {"--card", kCard, "?echo 012345678901234567890123"}, 1,
                    {"30 characters refused", "at most 29"}},
        FailureCase{"CommandFarTooLong", {}, {"--card", kCard, "?echo " + std::string(3000, '7')}, 1,
                    {"3006 characters refused"}},
        FailureCase{"NoCard", {}, {"?ver"}, 2, {"--card"}},
        FailureCase{"BadCardNumber", {}, {"--card", "70000"}, 2, {"0 to 65535"}},
        FailureCase{"UnknownOption", {}, {"--card", kCard, "--fast"}, 2, {"unknown option --fast"}},
        FailureCase{"BadBuiltin", {{"DRVXSIM_SILENT", "1"}}, {"--card", kCard, ":chan 9"}, 2,
                    {"channel 9 is out of range (0..3)"}}),
    [](const ::testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

// Without DRVX40.DLL beside it (nor in the system folder) vornaterm says that
// the library is missing and where it looked, not that the driver is not
// configured; the interface's own text stays in front.
TEST_F(VornatermTest, MissingToolkitLibraryIsNamedWithWhereItWasLookedFor) {
  char self[MAX_PATH];
  const DWORD n = GetModuleFileNameA(nullptr, self, MAX_PATH);
  std::string folder(self, n);
  folder = folder.substr(0, folder.find_last_of('\\') + 1);
  const std::string lonely = folder + "vornaterm-nodll";
  CreateDirectoryA(lonely.c_str(), nullptr);
  ASSERT_TRUE(CopyFileA((folder + kProgram).c_str(), (lonely + "\\" + kProgram).c_str(), FALSE));
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--card", kCard, "?ver"},
                                               std::vector<std::string>{"--list"}}) {
    const RunResult r = RunToEnd(std::string("vornaterm-nodll\\") + kProgram, args);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::vector<std::string> errLines = SplitLines(r.err);
    ASSERT_EQ(errLines.size(), 1u) << r.err;
    EXPECT_NE(errLines[0].find("DriverX is not configured!!"), std::string::npos) << errLines[0];
    EXPECT_NE(errLines[0].find("DRVX40.DLL is missing"), std::string::npos) << errLines[0];
    EXPECT_NE(errLines[0].find("vornaterm-nodll"), std::string::npos) << "the folder it looked in: " << errLines[0];
    EXPECT_EQ(errLines[0].find("DRVXSIM_CONFIGURED"), std::string::npos) << errLines[0];
  }
}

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

// --list: every card of the machine with whether another program holds it;
// it claims none of them. Card numbers of their own keep other test
// programs' cards (and their mutexes) out of the way.
TEST_F(VornatermTest, ListShowsTheCardsAndWhichAreHeld) {
  env_.Set("DRVXSIM_CARDS", "213,214");
  ChildProcess holder(kProgram, {"--card", "214"});
  holder.Write("?echo holding\n");
  ASSERT_TRUE(holder.WaitForOutput("@@@@ holding", kOpenWaitMs)) << holder.Err();

  const RunResult r = RunToEnd(kProgram, {"--list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"card 213: free", "card 214: held by another program"}));
  // The holder keeps its card, and the free one can be opened.
  holder.Write("?echo still\n");
  EXPECT_TRUE(holder.WaitForOutput("@@@@ still", kOpenWaitMs)) << holder.Err();
  const RunResult opened = RunToEnd(kProgram, {"--card", "213", "?echo free"});
  EXPECT_EQ(opened.exitCode, 0) << opened.err;
  holder.CloseInput();
  EXPECT_EQ(holder.Wait(kOpenWaitMs), 0) << holder.Err();
}

TEST_F(VornatermTest, ListWithoutCardsSaysHowFarItLooked) {
  env_.Set("DRVXSIM_CARDS", "256");  // beyond what --list looks at
  const RunResult r = RunToEnd(kProgram, {"--list"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(SplitLines(r.out), (std::vector<std::string>{"no card found (looked at cards 0 to 255)"}));
}

TEST_F(VornatermTest, ListWithoutTheDriverSaysWhatToDo) {
  env_.Set("DRVXSIM_CONFIGURED", "0");
  const RunResult r = RunToEnd(kProgram, {"--list"});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("DriverX is not configured!!"), std::string::npos) << r.err;
}

}  // namespace
