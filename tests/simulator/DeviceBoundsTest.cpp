// Bounds of the simulated card against what others write: device files
// that would crash, spin or flood the card are refused with their place and
// reason, or run with their work bounded; timers keep their own time behind
// a rule's delayed reply; numbers keep the value written; a settings value
// the simulator does not know is refused by name; the records keep a
// bounded tail.
#include <windows.h>

#include <string>
#include <vector>

#include "DeviceTestFiles.h"
#include "SimTestSupport.h"
#include "iface/SimFixture.h"

namespace {

using simtest::DeviceError;
using simtest::DeviceOnCard0;
using simtest::LogText;
using simtest::TempFile;

constexpr int kCard = 60;  // this program's card (see SimFixture.h)

// Joins the copies with nothing between them, so a list separator has to be part of the text and
// the last element is added apart.
std::string Repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// The body becomes further members of the top-level object, so it needs at least one member and no
// comma at its end.
std::string File(const std::string& body) { return "{\"format\": \"vorna-device/1\", " + body + "}"; }

// One device file that must be refused. The name serves both as the temporary file's name and as
// the test's name, so it has to be unique and made of letters and digits.
struct Refused {
  const char* name;
  std::string text;
  std::string message;  // after "<path>: "
};

class RefusedBound : public ::testing::TestWithParam<Refused> {};

// The whole message is compared, not a part of it, so a change of wording, place or limit in the
// simulator shows up here. The buffer is large because a cut message would fail the comparison
// too.
TEST_P(RefusedBound, IsRefusedWithItsPlaceAndReason) {
  const TempFile file(GetParam().name, GetParam().text);
  std::vector<char> message(8192);
  EXPECT_EQ(DrvXSim_CheckDeviceFile(file.Path().c_str(), message.data(), static_cast<int>(message.size())), 0);
  EXPECT_EQ(std::string(message.data()), file.Path() + ": " + GetParam().message);
}

// 10000 opening brackets, one letter and 10000 closing ones give the 20001 characters that the
// expected message counts.
const std::string kNestedGroups = Repeated("(", 10000) + "a" + Repeated(")", 10000);

// Some expected numbers can be derived. DeepNesting: the top object, the list, its entry and the
// line's own list are four levels, so the 61st list inside that is level 65, the first past 64.
// PatternsTooCostly: each pattern costs 729487 / 17 = 42911, so sixteen make 686576 and fit, while
// the seventeenth, rules[16], passes 700000; the eighteenth is not reached. ManyTerms: 24000 times
// three characters plus one is 72001. Long patterns are quoted by their first 40 characters.
INSTANTIATE_TEST_SUITE_P(
    Files, RefusedBound,
    ::testing::Values(
        Refused{"DeepNesting",
                File("\"unasked\": [{\"everyMs\": 100, \"line\": " + Repeated("[", 35000) + Repeated("]", 35000) + "}]"),
                "unasked[0] \"line\"" + Repeated("[0]", 61) + ": objects and lists nested more than 64 deep"},
        Refused{"NestedGroups", File("\"rules\": [{\"regex\": \"" + kNestedGroups + "\"}]"),
                "rules[0] (\"" + kNestedGroups.substr(0, 40) +
                    "...\"): bad regular expression: the pattern is 20001 characters long, at most 1024"},
        Refused{"ManyTerms", File("\"rules\": [{\"regex\": \"" + Repeated("ab|", 24000) + "c\"}]"),
                "rules[0] (\"" + Repeated("ab|", 14).substr(0, 40) +
                    "...\"): bad regular expression: the pattern is 72001 characters long, at most 1024"},
        Refused{"PatternsTooCostly",
                File("\"rules\": [" + Repeated("{\"regex\": \"(?:(a|b|c|d)?){300}\"}, ", 17) +
                     "{\"regex\": \"(?:(a|b|c|d)?){300}\"}]"),
                "rules[16] (\"(?:(a|b|c|d)?){300}\"): the file's patterns together are too "
                "large to match in bounded time: their instructions times (10 + their groups) come to 729487, at most "
                "700000 (fewer or smaller patterns)"},
        Refused{"GroupReferenceToNoGroup", File("\"rules\": [{\"regex\": \"(a)\\\\k<n>\"}]"),
                "rules[0] (\"(a)\\\\k<n>\"): bad regular expression: \\k<n> names no group at character 4"},
        Refused{"TimerTooFast", File("\"unasked\": [{\"line\": \"T\", \"everyMs\": 1}]"),
                "unasked[0] \"everyMs\": must be a whole number from 10 to 3600000"},
        Refused{"ManyTimers", File("\"unasked\": [" + Repeated("{\"line\": \"T\", \"everyMs\": 10}, ", 1999) +
                                   "{\"line\": \"T\", \"everyMs\": 10}]"),
                "\"unasked\": has 2000 timed lines, at most 100"},
        Refused{"NumberTooLarge", File("\"state\": {\"v\": {\"type\": \"number\", \"initial\": 1e400}}"),
                "state \"v\" \"initial\": the number 1e400 is too large (at most about 1.8e308)"},
        Refused{"DuplicateKey", File("\"rules\": [{\"match\": \"x\", \"reply\": \"a\", \"reply\": \"b\"}]"),
                "rules[0] \"reply\": given twice (each key once in an object)"},
        Refused{"RepeatTooLarge", File("\"rules\": [{\"match\": \"x\", \"reply\": [{\"line\": \"L\", \"repeat\": 1001}]}]"),
                "rules[0] (\"x\") \"reply\"[0] \"repeat\": must be a whole number from 0 to 1000 (or a template)"},
        Refused{"RepeatNegative", File("\"rules\": [{\"match\": \"x\", \"reply\": [{\"line\": \"L\", \"repeat\": -1}]}]"),
                "rules[0] (\"x\") \"reply\"[0] \"repeat\": must be a whole number from 0 to 1000 (or a template)"},
        Refused{"ManyPlaceholders",
                File("\"rules\": [{\"match\": \"x\", \"reply\": \"" + Repeated("{din}", 150000) + "\"}]"),
                "rules[0] (\"x\") \"reply\": has 150000 placeholders, at most 64"}),
    [](const ::testing::TestParamInfo<Refused>& info) { return std::string(info.param.name); });

// ---- files that run, with their work bounded ----

const char* const kBounded = R"json({
  "format": "vorna-device/1",
  "state": {"n": {"type": "number", "initial": 1234567.5}, "sp": {"type": "number"}},
  "rules": [
    {"regex": "(a+)+b", "reply": "@@@@ B"},
    {"regex": "SP (.*)", "set": {"sp": "{1}"}, "reply": "@@@@ SP {sp}"},
    {"match": "N?", "reply": "@@@@ N {n}"},
    {"match": "FLOOD", "reply": [{"line": "F{i}", "repeat": 1000}, {"line": "G{i}", "repeat": 1000},
                                 {"line": "H{i}", "repeat": 1000}, {"line": "I{i}", "repeat": 1000},
                                 {"line": "J{i}", "repeat": 1000}]}
  ]
})json";

// Runs the file above on card 0, with the test itself playing the host at the mailbox.
class Bounded : public DeviceOnCard0 {
protected:
  Bounded() : DeviceOnCard0("bounded", kBounded) {}
};

// No b follows the run of a's, so the first pattern cannot match and the default reply has to
// come. The number checks go both ways: an initial value from the file, and a value captured from
// a command, stored as a number and printed again without added or lost digits.
TEST_F(Bounded, BacktrackingPatternAnswersAtOnceAndNumbersReadBackAsWritten) {
  HostWriteCommand("aaaaaaaaaaaaaaaaaaaaaaaaaaaaa\r");  // 29 characters: minutes for a backtracking matcher
  EXPECT_EQ(HostReadLine(), "---- unknown command\r");
  HostWriteCommand("N?\r");
  EXPECT_EQ(HostReadLine(), "@@@@ N 1234567.5\r");
  HostWriteCommand("SP 21.123456789\r");
  EXPECT_EQ(HostReadLine(), "@@@@ SP 21.123456789\r");
}

// The rule asks for five times 1000 lines, more than the outbox takes. F1 still comes first, so
// the cut falls on the end of the reply and not on its beginning.
TEST_F(Bounded, ReplyBeyondTheOutboxIsCutAndLogged) {
  HostWriteCommand("FLOOD\r");
  EXPECT_EQ(HostReadLine(), "F1\r");
  EXPECT_LE(DrvXSim_PendingLines(0), DRVXSIM_OUTBOX_LINES_MAX);
  // Waited for, since the log entry need not be there yet when the first line arrives.
  EXPECT_TRUE(simtest::WaitUntil([] { return LogText().find("line(s) dropped") != std::string::npos; }));
  // Posts until the card refuses a line. The second condition of the loop ends it if the outbox
  // should accept lines without limit.
  int queued = 0;
  while (DrvXSim_PostLine(0, "X\r", 2) == 1 && queued <= DRVXSIM_OUTBOX_LINES_MAX) ++queued;
  EXPECT_LE(queued, 2);  // room for the lines posted since: the control API's lines are refused too
  // The refusal above must mean a full outbox, not one closed early.
  EXPECT_EQ(DrvXSim_PendingLines(0), DRVXSIM_OUTBOX_LINES_MAX);
}

// ---- timers keep their own time ----

const char* const kSlowReply = R"json({
  "format": "vorna-device/1",
  "rules": [{"match": "SLOW", "reply": [{"line": "@@@@ SLOW", "delayMs": 1500}]}],
  "unasked": [{"line": "TICK", "everyMs": 100}]
})json";

// One reply held back for 1500 ms against a timer of 100 ms, so that the two compete for the same
// mailbox.
class SlowReply : public DeviceOnCard0 {
protected:
  SlowReply() : DeviceOnCard0("slow", kSlowReply) {}
};

TEST_F(SlowReply, TimerLinesComeWhileADelayedReplyWaits) {
  HostWriteCommand("SLOW\r");
  int ticksBefore = 0;
  std::string line;
  // The loop stops at the first line that is not a tick and leaves it in the variable for the
  // check below. Forty ticks in a row also end it, and the check then fails on TICK. The limit of
  // 3000 for each read is well above the reply's delay.
  for (int n = 0; n < 40 && (line = HostReadLine(3000)) == "TICK\r"; ++n) ++ticksBefore;
  EXPECT_EQ(line, "@@@@ SLOW\r");
  EXPECT_GE(ticksBefore, 5);  // about 15 in its 1.5 s; none while the timer waited behind the reply
}

// ---- the path of a device file ----

TEST_F(SimFixture, OverlongDevicePathIsRefusedNotReplacedByTheBuiltIn) {
  // Three characters of drive, 1100 of name and five of extension make the 1108 that the message
  // must report.
  const std::string path = "C:\\" + Repeated("d", 1100) + ".json";
  SetEnvironmentVariableA(("DRVXSIM_DEVICE_" + std::to_string(kCard)).c_str(), path.c_str());
  ASSERT_EQ(DrvXSim_Reset(), 1);  // the environment is read again
  // The connect has to fail. A card that came up with the built-in firmware would hide the wrong
  // path from whoever set it.
  EXPECT_THROW(OpenSimCard(kCard, true), EInitIFACE);
  SetEnvironmentVariableA(("DRVXSIM_DEVICE_" + std::to_string(kCard)).c_str(), nullptr);
  // The exception's type does not tell the cause, so the reason is looked up in the card's device
  // error.
  EXPECT_NE(DeviceError(kCard).find("a device file path of 1108 characters is too long (at most 1023)"),
            std::string::npos)
      << DeviceError(kCard);
  // With the variable gone, this reset brings the card back to its default device for the tests
  // that follow.
  DrvXSim_Reset();
}

// ---- settings ----

struct Setting {
  // Name of the environment variable, which the test sets and the teardown removes.
  const char* name;
  const char* value;
  std::string logged;  // "" for a value that is taken
};

// Sets one environment variable for each case and undoes it afterwards, since the environment is
// shared by all tests in the process.
class Settings : public SimFixture, public ::testing::WithParamInterface<Setting> {
protected:
  // The variable has to go before the reset. The other way round, the reset would read the bad
  // value again and carry it into the next test.
  void TearDown() override {
    SetEnvironmentVariableA(GetParam().name, nullptr);
    DrvXSim_Reset();
  }
};

TEST_P(Settings, BadValueIsRefusedByNameInTheLog) {
  // The log keeps growing over the tests, so its length is noted first and only what comes after
  // it is searched. Otherwise an earlier refusal could satisfy the check.
  const std::size_t before = LogText().size();
  SetEnvironmentVariableA(GetParam().name, GetParam().value);
  ASSERT_EQ(DrvXSim_Reset(), 1);
  const std::string log = LogText().substr(before);  // what this reset wrote
  // For a value that is taken there is no line to look for, so the test makes sure that no refusal
  // names this setting with this value.
  if (GetParam().logged.empty()) {
    EXPECT_EQ(log.find(std::string(GetParam().name) + "=\"" + GetParam().value + "\" refused"), std::string::npos);
  } else {
    // A search, not a comparison: the expected text may be just the start of the logged line.
    EXPECT_NE(log.find(GetParam().logged), std::string::npos) << log;
  }
}

// The cases mark the edges of what is taken. A switch knows yes but not y, and 1 or 0 but not 2; a
// number may not carry a unit or go below its range. A bad card list is quoted whole, while the
// failure list names just the entry it does not know and leaves the correct one out. The last case
// is the one good value.
INSTANTIATE_TEST_SUITE_P(
    Values, Settings,
    ::testing::Values(
        Setting{"DRVXSIM_IRQ", "maybe",
                "DRVXSIM_IRQ=\"maybe\" refused: it takes 1 or 0 (true/false, on/off, yes/no); the default 1 holds"},
        Setting{"DRVXSIM_SILENT", "2", "DRVXSIM_SILENT=\"2\" refused: it takes 1 or 0"},
        Setting{"DRVXSIM_CONFIGURED", "y", "DRVXSIM_CONFIGURED=\"y\" refused"},
        Setting{"DRVXSIM_REPLY_DELAY_MS", "5ms",
                "DRVXSIM_REPLY_DELAY_MS=\"5ms\" refused: it takes a whole number from 0 to 3600000; the default 0 holds"},
        Setting{"DRVXSIM_IRQ_DELAY_US", "-1", "DRVXSIM_IRQ_DELAY_US=\"-1\" refused"},
        Setting{"DRVXSIM_DPRAM_BYTES", "20000", "DRVXSIM_DPRAM_BYTES=\"20000\" refused: it takes a whole number from 1 to 16384"},
        Setting{"DRVXSIM_CARDS", "1,abc",
                "DRVXSIM_CARDS=\"1,abc\" refused: it takes card numbers from 0 to 65535, separated by commas"},
        Setting{"DRVXSIM_FAIL", "HwEnableIsr,HwEnabelIsr", "DRVXSIM_FAIL: \"HwEnabelIsr\" refused"},
        Setting{"DRVXSIM_ISR_FAILS", "off", ""}),
    [](const ::testing::TestParamInfo<Setting>& info) { return "Case" + std::to_string(info.index); });

TEST_F(SimFixture, SwitchWrittenAsAWordIsTaken) {
  SetEnvironmentVariableA("DRVXSIM_IRQ", "off");
  ASSERT_EQ(DrvXSim_Reset(), 1);
  // Removed at once, as the setting holds from one reset to the next. The reset further down then
  // finds no variable and returns to the default.
  SetEnvironmentVariableA("DRVXSIM_IRQ", nullptr);
  EXPECT_EQ(DrvXSim_ReadCell(kCard, 220), 0);  // no interrupt service offered
  DrvXSim_Reset();
  EXPECT_EQ(DrvXSim_ReadCell(kCard, 220), 0xFF);
}

// ---- records ----

TEST_F(SimFixture, CallRecordKeepsItsLastLines) {
  // With 4464 calls more than the record holds, exactly that many of the loop's first lines must
  // drop out, and so does whatever was recorded before the loop.
  const int calls = DRVXSIM_CALL_RECORD_MAX + 4464;
  // The handles need not exist. The call is made for the line it leaves in the record, with the
  // loop's number as its argument.
  for (int i = 0; i < calls; ++i) simtest::Dx().HwGetParentObject(static_cast<drvx::DeviceHandle>(i));
  EXPECT_EQ(DrvXSim_CallCount(), DRVXSIM_CALL_RECORD_MAX);
  char line[64];
  ASSERT_GE(DrvXSim_GetCall(0, line, sizeof line), 0);
  // Index 0 is the oldest line still kept. Calls 0 to 4463 are gone, so it shows 4464.
  EXPECT_STREQ(line, "HwGetParentObject(4464)");
  ASSERT_GE(DrvXSim_GetCall(DRVXSIM_CALL_RECORD_MAX - 1, line, sizeof line), 0);
  // The newest call sits at the last index, which shows that lines are dropped from the front and
  // the order is kept.
  EXPECT_STREQ(line, ("HwGetParentObject(" + std::to_string(calls - 1) + ")").c_str());
  // Leaves an empty record instead of a full one.
  DrvXSim_ClearCalls();
}

}  // namespace
