// vornaterm's parsing and reporting units: command line, built-in commands,
// failure reports, the display form of card lines and of traces, and which
// command a card line answers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Builtins.h"
#include "Diagnostics.h"
#include "LineText.h"
#include "Options.h"
#include "ReplyTracker.h"
#include "TraceLog.h"

using namespace vornaterm;
using namespace cardlines;

struct OptionsCase {
  std::vector<std::string> args;
  bool ok;
  std::string errorPart;  // for !ok
};

class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(OptionsTest, AcceptsOrNamesTheFault) {
  Options options;
  std::string error;
  EXPECT_EQ(ParseOptions(GetParam().args, options, error), GetParam().ok) << error;
  if (!GetParam().ok) {
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, OptionsTest,
    ::testing::Values(OptionsCase{{"--card", "0"}, true, ""}, OptionsCase{{"--card=65535", "?ver"}, true, ""},
                      OptionsCase{{"--help"}, true, ""}, OptionsCase{{}, false, "--card"},
                      OptionsCase{{"?ver"}, false, "--card"}, OptionsCase{{"--card"}, false, "0 to 65535"},
                      OptionsCase{{"--card", "65536"}, false, "0 to 65535"},
                      OptionsCase{{"--card", "-1"}, false, "0 to 65535"},
                      OptionsCase{{"--card", "1x"}, false, "0 to 65535"},
                      OptionsCase{{"--card", "0", "--timeout", "soon"}, false, "--timeout"},
                      OptionsCase{{"--card", "0", "--listen"}, false, "--listen"},
                      OptionsCase{{"--card", "0", "--verbose"}, false, "unknown option --verbose"},
                      OptionsCase{{"--card", "0", "-x"}, false, "after --"},
                      OptionsCase{{"--list"}, true, ""}, OptionsCase{{"--list", "--card", "1"}, false, "alone"},
                      OptionsCase{{"--list", "?ver"}, false, "alone"},
                      OptionsCase{{"--card", "0", "--log"}, false, "--log needs a file"},
                      OptionsCase{{"--card", "0", "--log="}, false, "--log needs a file"}));

TEST(OptionsTest, KeepsCommandsInOrderAndTakesDashCommandsAfterDoubleDash) {
  Options options;
  std::string error;
  ASSERT_TRUE(ParseOptions({"--trace", "?echo a", "--card", "12", "--timeout=250", ":din", "--", "--x", "!send 2"},
                           options, error))
      << error;
  EXPECT_EQ(options.card, 12);
  EXPECT_TRUE(options.trace);
  EXPECT_EQ(options.timeoutMs, 250);
  EXPECT_EQ(options.commands, (std::vector<std::string>{"?echo a", ":din", "--x", "!send 2"}));
  ASSERT_TRUE(ParseOptions({"--card", "1", "--log", "t.log"}, options, error)) << error;
  EXPECT_EQ(options.logFile, "t.log");
  EXPECT_FALSE(options.trace);
}

struct BuiltinCase {
  std::string line;
  bool ok;
  BuiltinKind kind;
  std::uint32_t first;
  std::uint32_t second;
};

class BuiltinParseTest : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinParseTest, ParsesOrRefuses) {
  const BuiltinCase& c = GetParam();
  Builtin builtin;
  std::string error;
  ASSERT_TRUE(IsBuiltin(c.line));
  ASSERT_EQ(ParseBuiltin(c.line, builtin, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(builtin.kind, c.kind);
    EXPECT_EQ(builtin.first, c.first);
    EXPECT_EQ(builtin.second, c.second);
  } else {
    EXPECT_FALSE(error.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, BuiltinParseTest,
    ::testing::Values(BuiltinCase{":din", true, BuiltinKind::kDigitalInputs, 0, 0},
                      BuiltinCase{"  :dout 0x00FF", true, BuiltinKind::kDigitalOutputs, 0xFF, 0},
                      BuiltinCase{":dout 65535", true, BuiltinKind::kDigitalOutputs, 65535, 0},
                      BuiltinCase{":dout 65536", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":dout", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":bit 15 1", true, BuiltinKind::kSetBit, 15, 1},
                      BuiltinCase{":bit 16 1", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":bit 3 2", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":chan 3", true, BuiltinKind::kChannel, 3, 0},
                      BuiltinCase{":chan 4", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":chan -1", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":status", true, BuiltinKind::kStatus, 0, 0},
                      BuiltinCase{":status 1", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":counters", true, BuiltinKind::kCounters, 0, 0},
                      BuiltinCase{":clear", true, BuiltinKind::kClear, 0, 0},
                      BuiltinCase{":exit", true, BuiltinKind::kQuit, 0, 0},
                      BuiltinCase{":reboot", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":read", true, BuiltinKind::kRead, 0, 0},
                      BuiltinCase{":read 250", true, BuiltinKind::kRead, 250, 0},
                      BuiltinCase{":read soon", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":read 1 2", false, BuiltinKind::kHelp, 0, 0},
                      BuiltinCase{":send", false, BuiltinKind::kHelp, 0, 0}));

TEST(BuiltinParseTest, SendKeepsTheTextAsTypedAndReadTellsAGivenTime) {
  Builtin builtin;
  std::string error;
  ASSERT_TRUE(ParseBuiltin(":send !intcom  1 ", builtin, error)) << error;
  EXPECT_EQ(builtin.kind, BuiltinKind::kSend);
  EXPECT_EQ(builtin.text, "!intcom  1 ");
  ASSERT_TRUE(ParseBuiltin(":read 0", builtin, error)) << error;
  EXPECT_TRUE(builtin.given);
  ASSERT_TRUE(ParseBuiltin(":read", builtin, error)) << error;
  EXPECT_FALSE(builtin.given);
  EXPECT_NE(BuiltinHelp().find(":send TEXT"), std::string::npos);
  EXPECT_NE(BuiltinHelp().find(":read [MS]"), std::string::npos);
}

TEST(BuiltinParseTest, CardCommandsAreNotBuiltins) {
  EXPECT_FALSE(IsBuiltin("?ver"));
  EXPECT_FALSE(IsBuiltin("!send 3"));
  EXPECT_FALSE(IsBuiltin(""));
}

struct OpenFailureCase {
  std::string message;
  ExitCode exitCode;
  std::string hintPart;
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

TEST_P(OpenFailureTest, GivesExitCodeAndHint) {
  const Diagnosis d = DiagnoseOpenFailure(GetParam().message, 4);
  EXPECT_EQ(d.exitCode, GetParam().exitCode);
  EXPECT_NE(d.hint.find(GetParam().hintPart), std::string::npos) << d.hint;
}

INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailureTest,
    ::testing::Values(OpenFailureCase{"Vorna-PCI does not respond!!", kExitNoAnswer, "card 4"},
                      OpenFailureCase{"Failed to create mutex for Vorna-PCI !! (used by other application)", kExitFailed,
                                      "close it"},
                      OpenFailureCase{"DriverX is not configured!!", kExitFailed, "VornaSetup.exe"},
                      OpenFailureCase{"Unable to create VornaPCI4 device!!\r\nPlease setup", kExitFailed, "card 4"},
                      OpenFailureCase{"Unable to map DPRAM!!", kExitFailed, "reinstall"}));

TEST(CommandFailureTest, TimeoutMeansNoAnswerAndNamesTheLimit) {
  const Diagnosis d = DiagnoseCommandFailure("Timeout read RS232 !", 250);
  EXPECT_EQ(d.exitCode, kExitNoAnswer);
  EXPECT_NE(d.hint.find("250 ms"), std::string::npos);
  EXPECT_EQ(DiagnoseCommandFailure("DPRAM Read Timeout !!", 250).exitCode, kExitFailed);
}

TEST(ExitCodeTest, WorstIsNoAnswerThenFailureThenUsage) {
  EXPECT_EQ(Worst(kExitOk, kExitUsage), kExitUsage);
  EXPECT_EQ(Worst(kExitUsage, kExitFailed), kExitFailed);
  EXPECT_EQ(Worst(kExitFailed, kExitUsage), kExitFailed);
  EXPECT_EQ(Worst(kExitNoAnswer, kExitFailed), kExitNoAnswer);
  EXPECT_EQ(Worst(kExitUsage, kExitNoAnswer), kExitNoAnswer);
  EXPECT_EQ(Worst(kExitNoAnswer, kExitOk), kExitNoAnswer);
}

TEST(CommandLengthTest, TwentyNineTypedCharactersFitAndALongLineIsNotEchoed) {
  EXPECT_EQ(CheckCommandLength(std::string(29, 'x')), "");
  const std::string refused = CheckCommandLength(std::string(30, 'x'));
  EXPECT_NE(refused.find("30 characters"), std::string::npos) << refused;
  EXPECT_NE(refused.find("29"), std::string::npos) << refused;
  const std::string quoted = QuoteCommand(std::string(5000, 'y'));
  EXPECT_LT(quoted.size(), 50u);
  EXPECT_EQ(QuoteCommand("?ver"), "\"?ver\"");
}

TEST(TraceLogTest, LineCarriesTheTimeInMsAndTheDirection) {
  EXPECT_EQ(TraceLog::Format(12.34, 1, "?ver\r"), "[    12.3 ms] [to card] ?ver");
  EXPECT_EQ(TraceLog::Format(123456.0, 0, "@@@@ x\r"), "[123456.0 ms] [from card] @@@@ x");
}

// A run of card lines and command events, and the role each line must get.
struct TrackerCase {
  const char* name;
  // "await CMD", "give up", or "LINE=role" with role reply, late or unasked.
  std::vector<std::string> steps;
};

class ReplyTrackerTest : public ::testing::TestWithParam<TrackerCase> {};

TEST_P(ReplyTrackerTest, GivesEachLineItsRole) {
  ReplyTracker tracker;
  for (const std::string& step : GetParam().steps) {
    if (step.rfind("await ", 0) == 0) {
      tracker.Await(step.substr(6));
    } else if (step == "give up") {
      tracker.GiveUp();
    } else {
      const std::size_t eq = step.rfind('=');
      const std::string role = step.substr(eq + 1);
      const LineRole expected = role == "reply" ? LineRole::kReply : role == "late" ? LineRole::kLate : LineRole::kUnasked;
      EXPECT_EQ(tracker.Classify(step.substr(0, eq) + "\r"), expected) << step;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, ReplyTrackerTest,
    ::testing::Values(
        TrackerCase{"InStep", {"await ?echo a", "MSG 1 OF 1=unasked", "@@@@ a=reply", "@@@@ b=unasked"}},
        TrackerCase{"VersionQueryTakesTheVersionLine", {"await ?ver", "@@@@ x=unasked", "V1.00=reply"}},
        // Replies slower than the time limit: each one late, none a later command's.
        TrackerCase{"SlowReplies",
                    {"await ?echo a", "give up", "await ?echo b", "@@@@ a=late", "give up", "await ?echo c",
                     "@@@@ b=late", "@@@@ c=reply"}},
        TrackerCase{"LateThenInStep", {"await ?echo a", "give up", "@@@@ a=late", "await ?echo b", "@@@@ b=reply"}},
        // A command the card takes silently owes a reply that never comes;
        // ?ver's version line settles it.
        TrackerCase{"VersionQueryGetsBackInStep",
                    {"await !intcom 1", "give up", "await ?echo b", "@@@@ b=late", "give up", "await ?ver",
                     "V1.00=reply", "await ?echo c", "@@@@ c=reply"}},
        TrackerCase{"LateVersionLine", {"await ?ver", "give up", "await ?ver", "V1.00=late", "V1.00=reply"}},
        TrackerCase{"UnaskedLinesNeverSettleAnything",
                    {"await ?echo a", "give up", "MSG 1 OF 2=unasked", "@@@@ a=late", "MSG 2 OF 2=unasked"}}),
    [](const ::testing::TestParamInfo<TrackerCase>& info) { return std::string(info.param.name); });

TEST(ErrorLineTest, IsOneLineWithMessageAsItStandsAndHint) {
  const std::string line = ErrorLine("card 1", "Unable to create VornaPCI1 device!!\r\nPlease setup\r\n(on ...)",
                                     Diagnosis{kExitFailed, "do this"});
  EXPECT_EQ(line, "vornaterm: card 1: Unable to create VornaPCI1 device!! Please setup (on ...) -- do this");
}

TEST(DisplayLineTest, DropsClosingReturnAndEscapesWhatTheTerminalCannotShow) {
  EXPECT_EQ(DisplayLine("@@@@ hi\r"), "@@@@ hi");
  EXPECT_EQ(DisplayLine("\r"), "");
  EXPECT_EQ(DisplayLine("no end"), "no end");
  EXPECT_EQ(DisplayLine(std::string("a\tb\x01\xE4\\\r\r", 8)), "a\\x09b\\x01\\xE4\\x5C\\x0D");
}
