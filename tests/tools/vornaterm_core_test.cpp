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

// One row of the command line table: the arguments without a program name, and whether
// ParseOptions must take them.
struct OptionsCase {
  std::vector<std::string> args;
  bool ok;
  std::string errorPart;  // for !ok
};

// Shares its name with the plain TEST further down. That works because the instantiated table
// cases run under the prefixed suite name Table/OptionsTest.
class OptionsTest : public ::testing::TestWithParam<OptionsCase> {};

// The error text is streamed into the check, so a row refused against expectation shows its
// reason. For a refused row a fragment of the message is enough, which leaves its wording free to
// change around that fragment.
TEST_P(OptionsTest, AcceptsOrNamesTheFault) {
  Options options;
  std::string error;
  EXPECT_EQ(ParseOptions(GetParam().args, options, error), GetParam().ok) << error;
  if (!GetParam().ok) {
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  }
}

// The rows pin the edges of the rules. A value may follow as the next argument or after "=", and
// "--log=" with nothing behind it is refused like a missing value. Card numbers end at 65535, so
// 65536 and -1 fail, and "1x" fails although it begins with a digit. --list refuses a card or a
// command beside it, and --force needs --record.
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
                      OptionsCase{{"--card", "0", "--record", "f.json", "--force"}, true, ""},
                      OptionsCase{{"--card", "0", "--force"}, false, "--force only lets --record replace its file"},
                      OptionsCase{{"--list", "?ver"}, false, "alone"},
                      OptionsCase{{"--card", "0", "--log"}, false, "--log needs a file"},
                      OptionsCase{{"--card", "0", "--log="}, false, "--log needs a file"}));

// Options and commands may be mixed, and the commands keep their order of typing. The "--" itself
// is dropped and ends option parsing, so "--x" behind it becomes a command instead of an unknown
// option.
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
  // The same Options object is parsed into again on purpose: trace was true from the call before
  // and must come back false, so ParseOptions may not let earlier settings show through.
  ASSERT_TRUE(ParseOptions({"--card", "1", "--log", "t.log"}, options, error)) << error;
  EXPECT_EQ(options.logFile, "t.log");
  EXPECT_FALSE(options.trace);
}

// One row of the built-in table. For a refused line kind, first and second are fillers that the
// test does not compare.
struct BuiltinCase {
  std::string line;
  bool ok;
  BuiltinKind kind;
  std::uint32_t first;
  std::uint32_t second;
};

// Used by the table below; the plain tests of the same name stand beside it as a suite without the
// Table prefix.
class BuiltinParseTest : public ::testing::TestWithParam<BuiltinCase> {};

TEST_P(BuiltinParseTest, ParsesOrRefuses) {
  const BuiltinCase& c = GetParam();
  Builtin builtin;
  std::string error;
  // Asked for refused rows too: a line such as ":reboot" still counts as a built-in, so it gets an
  // error from ParseBuiltin instead of going to the card as a command.
  ASSERT_TRUE(IsBuiltin(c.line));
  ASSERT_EQ(ParseBuiltin(c.line, builtin, error), c.ok) << error;
  if (c.ok) {
    EXPECT_EQ(builtin.kind, c.kind);
    EXPECT_EQ(builtin.first, c.first);
    EXPECT_EQ(builtin.second, c.second);
  } else {
    // A refusal must come with some text; the exact wording is checked in separate tests below.
    EXPECT_FALSE(error.empty());
  }
}

// Numbers may be decimal or hexadecimal: 0x00FF gives 255. Limits are tried on both sides: 65535
// and 65536 for :dout, bit 15 and 16, channel 3 and 4. Blanks before the colon are skipped,
// surplus arguments are refused, and an argument that was not typed reads as 0.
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

// Both :read and ":read 0" would leave a time of 0, so the given flag is what tells them apart.
TEST(BuiltinParseTest, SendKeepsTheTextAsTypedAndReadTellsAGivenTime) {
  Builtin builtin;
  std::string error;
  ASSERT_TRUE(ParseBuiltin(":send !intcom  1 ", builtin, error)) << error;
  EXPECT_EQ(builtin.kind, BuiltinKind::kSend);
  // One blank after :send is taken as the separator. The two blanks inside the text and the one at
  // its end must survive, since the text is meant to go out as typed.
  EXPECT_EQ(builtin.text, "!intcom  1 ");
  ASSERT_TRUE(ParseBuiltin(":read 0", builtin, error)) << error;
  EXPECT_TRUE(builtin.given);
  ASSERT_TRUE(ParseBuiltin(":read", builtin, error)) << error;
  // The Builtin still holds given as true from the parse before, so this also shows that parsing
  // sets the flag anew.
  EXPECT_FALSE(builtin.given);
  EXPECT_NE(BuiltinHelp().find(":send TEXT"), std::string::npos);
  EXPECT_NE(BuiltinHelp().find(":read [MS]"), std::string::npos);
}

// Two kinds of refusal: a number that parses but lies outside 0..3 is named with the range, while
// a word that is no number gets the usage line.
TEST(BuiltinParseTest, AChannelOutOfRangeIsNamedAndAWrongWordGetsTheUsage) {
  Builtin builtin;
  std::string error;
  EXPECT_FALSE(ParseBuiltin(":chan 7", builtin, error));
  EXPECT_EQ(error, "channel 7 is out of range (0..3)");
  EXPECT_FALSE(ParseBuiltin(":chan seven", builtin, error));
  // rfind with position 0 can match at the start of the string alone, so this is a test for a
  // prefix.
  EXPECT_EQ(error.rfind("usage: :chan N", 0), 0u) << error;
}

// The leading colon decides, not the word: "!send 3" belongs to the card although :send is a
// built-in. The empty line is no built-in either.
TEST(BuiltinParseTest, CardCommandsAreNotBuiltins) {
  EXPECT_FALSE(IsBuiltin("?ver"));
  EXPECT_FALSE(IsBuiltin("!send 3"));
  EXPECT_FALSE(IsBuiltin(""));
}

// The hint follows the reason alone: every case has the same message.
struct OpenFailureCase {
  const char* name;
  OpenFailure failure;
  ExitCode exitCode;
  // Fragments that must all occur in the hint; their order does not matter.
  std::vector<std::string> hintParts;
};

class OpenFailureTest : public ::testing::TestWithParam<OpenFailureCase> {};

// The 4 is the card number passed to the diagnosis, and the rows look for it again as "card 4" in
// the hints.
TEST_P(OpenFailureTest, GivesExitCodeAndHint) {
  const Diagnosis d = DiagnoseOpenFailure(GetParam().failure, 4);
  EXPECT_EQ(d.exitCode, GetParam().exitCode);
  for (const std::string& part : GetParam().hintParts) EXPECT_NE(d.hint.find(part), std::string::npos) << d.hint;
}

// Builds a failure that carries a reason. The detail is the extra text, such as searched folders
// or a device file's fault, that the hint has to repeat.
OpenFailure Init(TInitReason reason, const char* detail = "") { return OpenFailure{"same text", true, reason, detail}; }

// Of these causes only NoResponse exits with the no-answer code; the others count as plain
// failures. The CellAccess row has its flag false and expects the same general hint as the reason
// Other. The last argument names the cases, so a name must be unique and made of letters, digits
// or underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, OpenFailureTest,
    ::testing::Values(
        OpenFailureCase{"NoResponse", Init(TInitReason::NoResponse), kExitNoAnswer, {"card 4", "version query"}},
        OpenFailureCase{"HeldByOther", Init(TInitReason::HeldByOther), kExitFailed, {"close it"}},
        OpenFailureCase{"NotConfigured", Init(TInitReason::NotConfigured), kExitFailed,
                        {"VornaSetup.exe", "DRVXSIM_CONFIGURED=1"}},
        OpenFailureCase{"ToolkitMissing", Init(TInitReason::ToolkitMissing, "C:\\prog and C:\\sys"), kExitFailed,
                        {"DRVX40.DLL is missing", "C:\\prog and C:\\sys"}},
        OpenFailureCase{"DeviceFileRefused", Init(TInitReason::DeviceFileRefused, "f.json: line 3: bad"), kExitFailed,
                        {"device file: f.json: line 3: bad", "--check-device"}},
        OpenFailureCase{"NoSuchCard", Init(TInitReason::NoSuchCard), kExitFailed,
                        {"no card 4", "vornaterm --list", "DRVXSIM_CARDS"}},
        OpenFailureCase{"Other", Init(TInitReason::Other), kExitFailed, {"card 4", "reinstall"}},
        OpenFailureCase{"CellAccess", OpenFailure{"PCI read error!!", false, TInitReason::Other, ""}, kExitFailed, {"card 4", "reinstall"}}),
    [](const ::testing::TestParamInfo<OpenFailureCase>& info) { return std::string(info.param.name); });

// Advice about configuring the driver or restarting would send the user the wrong way when a
// library, a device file or a card number is the cause.
TEST(OpenHintTest, HintsOfTheCausesThatAreNotTheDriversOwnSayNothingOfItsSetUp) {
  for (const TInitReason reason : {TInitReason::ToolkitMissing, TInitReason::DeviceFileRefused, TInitReason::NoSuchCard}) {
    const std::string hint = DiagnoseOpenFailure(Init(reason, "detail"), 4).hint;
    EXPECT_EQ(hint.find("DRVXSIM_CONFIGURED"), std::string::npos) << hint;
    EXPECT_EQ(hint.find("restart"), std::string::npos) << hint;
  }
}

TEST(CommandFailureTest, KindsGiveExitCodeAndHint) {
  const Diagnosis timeout = DiagnoseCommandFailure(FailureKind::kTimeout, 250);
  EXPECT_EQ(timeout.exitCode, kExitNoAnswer);
  // The limit passed in has to come back in the hint, so the user sees which wait ran out.
  EXPECT_NE(timeout.hint.find("250 ms"), std::string::npos);
  // A built-in's data-block wait has no reply limit of the user's.
  const Diagnosis block = DiagnoseCommandFailure(FailureKind::kTimeout, 0);
  // A limit of 0 stands for such a wait: the same timeout kind then exits as a plain failure, and
  // the hint must not offer an option that would change nothing.
  EXPECT_EQ(block.exitCode, kExitFailed);
  EXPECT_EQ(block.hint.find("--timeout"), std::string::npos) << block.hint;
  EXPECT_EQ(DiagnoseCommandFailure(FailureKind::kRead, 250).exitCode, kExitFailed);
  EXPECT_EQ(DiagnoseCommandFailure(FailureKind::kWrite, 250).exitCode, kExitFailed);
  // An empty hint is a valid result, for failures about which nothing useful can be advised.
  EXPECT_EQ(DiagnoseCommandFailure(FailureKind::kOther, 250).hint, "");
}

TEST(CommandFailureTest, KindIsToldByTheExceptionsType) {
  EXPECT_EQ(KindOf(ETimeoutIFACE("DPRAM Read Timeout !!")), FailureKind::kTimeout);
  // The message contains "Timeout" on purpose: a search of the text would give kTimeout here.
  EXPECT_EQ(KindOf(EReadIFACE("Timeout read RS232 !")), FailureKind::kRead);  // the type decides, not the words
  EXPECT_EQ(KindOf(EWriteIFACE("PCI write error!!")), FailureKind::kWrite);
  EXPECT_EQ(KindOf(EInitIFACE("x")), FailureKind::kOther);
}

// The order of gravity is not the order of the numbers. A failed command exits with 1 and bad
// usage with 2, yet the failure wins, so taking the larger code would be wrong. Both argument
// orders are tried for that pair.
TEST(ExitCodeTest, WorstIsNoAnswerThenFailureThenUsage) {
  EXPECT_EQ(Worst(kExitOk, kExitUsage), kExitUsage);
  EXPECT_EQ(Worst(kExitUsage, kExitFailed), kExitFailed);
  EXPECT_EQ(Worst(kExitFailed, kExitUsage), kExitFailed);
  EXPECT_EQ(Worst(kExitNoAnswer, kExitFailed), kExitNoAnswer);
  EXPECT_EQ(Worst(kExitUsage, kExitNoAnswer), kExitNoAnswer);
  EXPECT_EQ(Worst(kExitNoAnswer, kExitOk), kExitNoAnswer);
}

// The limit is tested on both sides, 29 and 30, and the refusal has to name the actual length as
// well as the limit.
TEST(CommandLengthTest, TwentyNineTypedCharactersFitAndALongLineIsNotEchoed) {
  EXPECT_EQ(CheckCommandLength(std::string(29, 'x')), "");
  const std::string refused = CheckCommandLength(std::string(30, 'x'));
  EXPECT_NE(refused.find("30 characters"), std::string::npos) << refused;
  EXPECT_NE(refused.find("29"), std::string::npos) << refused;
  const std::string quoted = QuoteCommand(std::string(5000, 'y'));
  // A long command is cut to 40 characters plus "..." and two quotes, 45 in all, however long the
  // input was.
  EXPECT_LT(quoted.size(), 50u);
  EXPECT_EQ(QuoteCommand("?ver"), "\"?ver\"");
}

// The time is rounded to one decimal and padded to eight places: 12.34 becomes four blanks and
// 12.3, while 123456.0 fills the field exactly. Direction 1 is to the card, 0 from it, and the
// closing return is dropped.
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

// Plays the steps of a row, in order, on a single tracker, because the role of a line depends on
// the commands awaited and given up before it.
TEST_P(ReplyTrackerTest, GivesEachLineItsRole) {
  ReplyTracker tracker;
  for (const std::string& step : GetParam().steps) {
    if (step.rfind("await ", 0) == 0) {
      // The 6 skips "await " with its blank and leaves the command alone.
      tracker.Await(step.substr(6));
    } else if (step == "give up") {
      tracker.GiveUp();
    } else {
      // Splits at the last "=", so a card line could itself contain one. "@@@@ a=late" gives the
      // line "@@@@ a" and the role late.
      const std::size_t eq = step.rfind('=');
      const std::string role = step.substr(eq + 1);
      const LineRole expected = role == "reply" ? LineRole::kReply : role == "late" ? LineRole::kLate : LineRole::kUnasked;
      // The return is put back because card lines arrive with it; Classify has to cope with it.
      EXPECT_EQ(tracker.Classify(step.substr(0, eq) + "\r"), expected) << step;
    }
  }
}

// In SlowReplies, a is given up and owed, so "@@@@ a" settles that debt as late while b waits.
// When b is given up too, "@@@@ b" is late and "@@@@ c" finds nothing owed and is the reply. In
// VersionQueryGetsBackInStep the debt of !intcom 1 is paid by b's line, which leaves one owed; the
// version line cannot belong to it, so it answers ?ver and clears the debt.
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
  // Each line break of the message, a return and a line feed, turns into a single blank, so
  // scripts can count on one line per error.
  EXPECT_EQ(line, "vornaterm: card 1: Unable to create VornaPCI1 device!! Please setup (on ...) -- do this");
}

TEST(DisplayLineTest, DropsClosingReturnAndEscapesWhatTheTerminalCannotShow) {
  EXPECT_EQ(DisplayLine("@@@@ hi\r"), "@@@@ hi");
  EXPECT_EQ(DisplayLine("\r"), "");
  EXPECT_EQ(DisplayLine("no end"), "no end");
  // Just one return is dropped at the end, so the first of the two shows as \x0D. The backslash is
  // escaped as \x5C too, otherwise a typed "\x09" would look the same as a real tab.
  EXPECT_EQ(DisplayLine(std::string("a\tb\x01\xE4\\\r\r", 8)), "a\\x09b\\x01\\xE4\\x5C\\x0D");
}

// What the user typed comes back in error lines as card lines are shown, so
// that a stray escape sequence cannot upset the terminal.
TEST(ErrorLineTest, TypedTextIsEscapedAsCardLinesAre) {
  EXPECT_EQ(QuoteCommand("a\x1b[2J\x07"), "\"a\\x1B[2J\\x07\"");
  // The cut comes before the escaping and counts typed characters: 40 of the 41 bytes are kept,
  // each shown as four characters. Cutting afterwards could split an escape in the middle.
  EXPECT_EQ(QuoteCommand(std::string(41, '\x01')), "\"" + DisplayLine(std::string(40, '\x01')) + "...\"");
  Builtin builtin;
  std::string error;
  EXPECT_FALSE(ParseBuiltin(":x\x1b]0;t\x07", builtin, error));
  EXPECT_EQ(error, "unknown built-in command :x\\x1B]0;t\\x07 (:help lists them)");
  Options options;
  EXPECT_FALSE(ParseOptions({"--\x1b[31m"}, options, error));
  // Looks for the raw escape byte alone, so the wording of the message stays free.
  EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
}
