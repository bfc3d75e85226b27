// Device files: a small instrument with state, regular expressions, delays
// and unasked lines, driven through the interface library in both service
// modes; its faults seen from the host's side of the mailbox; bad files
// refused whole, with the message each must give.
#include <windows.h>

#include <fstream>
#include <string>
#include <utility>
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

// The doubled backslashes are JSON escapes inside a raw string, so the pattern itself holds a
// single one. The file also contains comments, which the simulator has to accept. A null among the
// channels leaves that channel as the card publishes it. A set entry may be a real value, a text
// such as "0" for a bool, or a template filled from the pattern's groups.
const char* const kInstrument = R"json({
  // A bench supply: a set point with limits, an output switch, a report
  // every 40 ms while the output is on.
  "format": "vorna-device/1.0",
  "identity": "V2.10 Bench supply",
  "channels": [100, null, 300],
  "status": [7],
  "state": {
    "volts": {"type": "int", "initial": 5, "min": 0, "max": 30},
    "output": {"type": "bool"}
  },
  "rules": [
    {"regex": "VOLT (-?\\d+)", "groups": ["v"], "set": {"volts": "{v}"}, "reply": "@@@@ VOLT {volts}",
     "error": "---- out of range"},
    {"match": "VOLT?", "reply": "@@@@ VOLT {volts:x2}"},
    {"match": "OUT ON", "set": {"output": true}, "reply": [{"line": "@@@@ OUT 1", "delayMs": 80}],
     "unasked": [{"line": "RAMP {i} OF 2", "repeat": 2, "delayMs": 20}]},
    {"match": "OUT OFF", "set": {"output": "0"}, "reply": "@@@@ OUT 0"},
    {"regex": "DIN ([0-9A-F]{4})", "set": {"din": "0x{1}"}, "reply": "@@@@ DIN {din}"},
    {"regex": "COUNT (\\d+)", "set": {"counter1": "{1}"}, "reply": "@@@@ COUNT {counter1:d}"},
    {"match": "*RST", "reset": true, "reply": "@@@@ RESET"}
  ],
  "unasked": [{"line": "TICK {volts}", "everyMs": 40, "while": "output"}],
  "default": "---- what?"
})json";

// Runs each test twice, once with interrupts (true) and once with polling (false), as the device
// must behave alike in both.
class Instrument : public SimFixture, public ::testing::WithParamInterface<bool> {
protected:
  // The file has to be named before the card is opened, because it is read at the connect. The
  // last check keeps the interrupt run from passing while the library has quietly fallen back to
  // polling.
  void SetUp() override {
    SimFixture::SetUp();
    ASSERT_EQ(DrvXSim_SetDeviceFile(kCard, file_.Path().c_str()), 1);
    ASSERT_NO_THROW(card_ = OpenSimCard(kCard, GetParam()));
    ASSERT_EQ(card_->FIrqMode.load(), GetParam());
  }
  // Closes the card while the device file still exists, and before the next test, since the
  // simulator refuses a reset as long as a card is connected.
  void TearDown() override { card_.reset(); }

  // Sends one command and returns its reply. The tests count on ReadAnswer giving the reply even
  // when unasked lines are about, as with OUT OFF while ticks may be queued.
  std::string Ask(const std::string& command) {
    card_->WriteLine(command + "\r");
    std::string answer;
    card_->ReadAnswer(answer);
    return answer;
  }
  // For unasked lines, which belong to no command. The limit makes a missing line fail the test
  // instead of hanging it.
  std::string Line() { return card_->ReadLineWithin(2000); }

  // Made together with the fixture, so the file is on disk before SetUp passes its path on.
  TempFile file_{"instrument", kInstrument};
  std::unique_ptr<CardProbe> card_;
};

// The set point has the limits 0 and 30, so 31 and -1 get the rule's own error text and 12 stays,
// read back as hex 0C. Matching heeds upper and lower case: volt? finds no rule and gets the
// default reply. The reset command brings back the initial 5.
TEST_P(Instrument, StateRegexAndErrorRepliesFollowTheFile) {
  EXPECT_EQ(Ask("VOLT?"), "@@@@ VOLT 05\r");
  EXPECT_EQ(Ask("VOLT 12"), "@@@@ VOLT 12\r");
  EXPECT_EQ(Ask("VOLT 31"), "---- out of range\r");  // refused: the value stays
  EXPECT_EQ(Ask("VOLT -1"), "---- out of range\r");
  EXPECT_EQ(Ask("VOLT?"), "@@@@ VOLT 0C\r");
  EXPECT_EQ(Ask("volt?"), "---- what?\r");
  EXPECT_EQ(Ask("*RST"), "@@@@ RESET\r");
  EXPECT_EQ(Ask("VOLT?"), "@@@@ VOLT 05\r");
}

TEST_P(Instrument, CardValuesComeFromTheFileAndFromCommands) {
  EXPECT_EQ(card_->ReadChannel(0), 100);
  EXPECT_EQ(card_->ReadChannel(1), 0x2222);  // left out: as the card publishes it
  EXPECT_EQ(card_->ReadChannel(2), 300);
  // The rule puts 0x before the captured digits, so they are read as hex, and the reply shows the
  // value as the card now holds it.
  EXPECT_EQ(Ask("DIN 1A2B"), "@@@@ DIN 1A2B\r");
  EXPECT_EQ(card_->ReadDigitalInputs(), 0x1A2B);
  card_->WriteDigitalOutputs(0x0F0F);  // no longer looped back
  EXPECT_EQ(card_->ReadDigitalInputs(), 0x1A2B);
  std::uint16_t s1 = 0, s2 = 0, s3 = 0;
  card_->ReadStatusWords(s1, s2, s3);
  EXPECT_EQ(s1, 7);
  // The file lists only one status word, so the second keeps the card's own value.
  EXPECT_EQ(s2, 2);
  // 70000 does not fit in 16 bits, so it shows that the third counter byte is used as well.
  EXPECT_EQ(Ask("COUNT 70000"), "@@@@ COUNT 70000\r");
  // 16777216 is 2 to the power of 24, one more than a counter can hold. This rule has no error
  // text of its own, which is why the file's default answers.
  EXPECT_EQ(Ask("COUNT 16777216"), "---- what?\r");  // past 24 bits: refused, the default reply
  std::int32_t c1 = 0, c2 = 0, c3 = 0;
  // The block handed over last may predate the change: the next refresh has it.
  EXPECT_TRUE(Eventually([&] {
    // counter1 in the file counts from zero, so it arrives as the second of the three values.
    card_->ReadCounters(c1, c2, c3);
    return c2 == 70000;
  })) << c2;
}

TEST_P(Instrument, DelayedReplyThenUnaskedLinesInOrder) {
  // Sets a value other than the initial one, so the ticks below must show the current state and
  // not the one at the start.
  ASSERT_EQ(Ask("VOLT 7"), "@@@@ VOLT 7\r");
  const DWORD before = GetTickCount();
  EXPECT_EQ(Ask("OUT ON"), "@@@@ OUT 1\r");
  // The difference is taken in unsigned numbers and stays right even if the tick count wraps in
  // between.
  EXPECT_GE(GetTickCount() - before, 75u);  // the reply's 80 ms, less the tick's granularity
  // The rule's lines keep their order; the timer's ticks (due every 40 ms
  // since the output went on) keep their own time in between.
  std::vector<std::string> ramps;
  int ticks = 0;
  // Reads until both ramp lines and two ticks have come, in whatever mixture, and gives up after
  // 20 lines. Anything that is not a tick goes into the ramp list, so a stray line fails the
  // comparison below.
  for (int n = 0; n < 20 && (ramps.size() < 2 || ticks < 2); ++n) {
    const std::string line = Line();
    if (line == "TICK 7\r") {
      ++ticks;
    } else {
      ramps.push_back(line);
    }
  }
  EXPECT_EQ(ramps, (std::vector<std::string>{"RAMP 1 OF 2\r", "RAMP 2 OF 2\r"}));
  EXPECT_GE(ticks, 2);
  EXPECT_EQ(Ask("OUT OFF"), "@@@@ OUT 0\r");
  // Ticks queued before the switch may still come; then they stop (ticks
  // every 40 ms would never leave a 200 ms gap).
  int late = 0;
  // Counts the leftover ticks until a read finds 200 ms of silence and throws. If the ticks go on,
  // the loop runs out with a count of 26 and the check after it fails.
  for (; late <= 25; ++late) {
    try {
      EXPECT_EQ(card_->ReadLineWithin(200), "TICK 7\r");
    } catch (const EReadIFACE&) {
      break;
    }
  }
  EXPECT_LE(late, 25);
}

INSTANTIATE_TEST_SUITE_P(ServiceModes, Instrument, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Interrupt" : "Polling";
                         });


// ---- faults, seen in the card's cells ----

const char* const kFaults = R"json({
  "format": "vorna-device/1",
  "rules": [
    {"match": "HANG", "fault": "no-answer"},
    {"match": "NOCR", "reply": "@@@@ NO END", "fault": "no-terminator"},
    {"match": "LONG", "reply": "@@@@ 0123456789012345678901234567890123456789", "fault": "overlong"},
    {"match": "MIXED", "reply": ["@@@@ ONE", {"line": "TWO", "terminator": false}]}
  ]
})json";

// The test takes the host's part itself here. It reads the cells directly, because a missing
// carriage return or an overlong line has to be seen as the card wrote it.
class Faults : public DeviceOnCard0 {
protected:
  Faults() : DeviceOnCard0("faults", kFaults) {}
};

// Cell 64 is the answer mailbox's semaphore: 0xFF means a line is there, and 0 gives the mailbox
// back to the card. The steps build on each other, as each line is written over what the one
// before left in the cells.
TEST_F(Faults, LinesBreakTheMailboxAsTheFileSays) {
  HostWriteCommand("HANG\r");  // taken, never answered
  // Must be served although the command before it got no answer, so a hanging command may not
  // block the ones after it.
  HostWriteCommand("NOCR\r");
  ASSERT_TRUE(simtest::WaitUntil([&] { return HostCell(64) == 0xFF; }));
  // Eleven characters, then a zero cell where the carriage return would stand. The zero is added
  // as a character of its own because a plain literal would end at it.
  EXPECT_EQ(MailboxCells(12), std::string("@@@@ NO END") + '\0');
  EXPECT_EQ(HostReadLine().find('\r'), std::string::npos);

  HostWriteCommand("LONG\r");  // spills over the 33 cells of the mailbox
  ASSERT_TRUE(simtest::WaitUntil([&] { return HostCell(64) == 0xFF; }));
  // Five characters, forty digits and the carriage return fill 46 cells, 13 more than the mailbox
  // has.
  EXPECT_EQ(MailboxCells(46), "@@@@ 0123456789012345678901234567890123456789\r");
  // The cells were looked at without taking the line, so the semaphore is cleared by hand. Without
  // this the card could not post the next reply.
  SetHostCell(64, 0);

  HostWriteCommand("MIXED\r");
  EXPECT_EQ(HostReadLine(), "@@@@ ONE\r");
  ASSERT_TRUE(simtest::WaitUntil([&] { return HostCell(64) == 0xFF; }));
  // ONE with its prefix filled nine cells; TWO replaces the first three and the other six still
  // show through.
  EXPECT_EQ(MailboxCells(9), "TWO@ ONE\r");  // no terminator written: the cells after it hold the last line's
  EXPECT_EQ(DrvXSim_PendingLines(0), 0);
}

// ---- timed unasked lines ----

const char* const kTimers = R"json({
  "format": "vorna-device/1",
  "state": {"armed": {"type": "bool"}},
  "rules": [{"match": "ARM", "set": {"armed": true}}],
  "unasked": [
    {"line": "BOOT", "afterMs": 40},
    {"line": "NEVER", "afterMs": 10, "while": "armed"},
    {"line": "BEAT", "afterMs": 200, "everyMs": 30, "while": "armed"}
  ]
})json";

// Three timed lines: one without a condition, one whose time passes before its condition holds,
// and one that repeats once it is armed.
class Timers : public DeviceOnCard0 {
protected:
  Timers() : DeviceOnCard0("timers", kTimers) {}
};

TEST_F(Timers, LinesComeAfterTheirDelayAndWhileTheirConditionHolds) {
  EXPECT_EQ(HostReadLine(), "BOOT\r");
  HostWriteCommand("ARM\r");  // long before the first beat, long after NEVER's time
  EXPECT_EQ(HostReadLine(), "BEAT\r");
  EXPECT_EQ(HostReadLine(), "BEAT\r");
  // The record gives the time of each line in microseconds, so 40 ms is checked as 40000. The
  // second beat is due 30 ms after the first, at 230000 or later. Only lower bounds are checked,
  // as a busy machine may post late but must not post early.
  const auto posted = Posted();
  // Stops the test here if lines are missing, since the checks below index the first three.
  ASSERT_GE(posted.size(), 3u);
  EXPECT_EQ(posted[0].first, "BOOT\r");
  EXPECT_GE(posted[0].second, 40000);
  EXPECT_GE(posted[1].second, 200000);
  EXPECT_GE(posted[2].second, 230000);
  for (const auto& line : posted) EXPECT_NE(line.first, "NEVER\r");  // its time came while not armed
}

// ---- bad device files ----

struct BadFile {
  // Names both the temporary file and the test case.
  const char* name;
  const char* text;
  const char* message;  // after "<path>: "
};

class BadDeviceFile : public SimFixture, public ::testing::WithParamInterface<BadFile> {};

// The same reason has to come out in three places: from the check of the file alone, from the
// card's device error after a failed connect, and in the log.
TEST_P(BadDeviceFile, IsRefusedWithItsReasonAndTheConnectFails) {
  const TempFile file(GetParam().name, GetParam().text);
  const std::string expected = file.Path() + ": " + GetParam().message;
  char message[1024];
  EXPECT_EQ(DrvXSim_CheckDeviceFile(file.Path().c_str(), message, sizeof message), 0);
  EXPECT_EQ(std::string(message), expected);

  // Succeeds even for a bad file. The call only names the file, which is judged when the card is
  // opened.
  ASSERT_EQ(DrvXSim_SetDeviceFile(kCard, file.Path().c_str()), 1);
  // Stays empty if the card opens after all, so the comparison below fails in that case too.
  std::string openError;
  try {
    OpenSimCard(kCard, true);
  } catch (const EInitIFACE& e) {
    openError = e.Message();
  }
  // The library reports the same general text whatever the cause, which is why the reason is read
  // from the simulator.
  EXPECT_EQ(openError, "Unable to connect to PITA-2!!");
  EXPECT_EQ(DrvXSim_FirmwareRunning(kCard), 0);
  EXPECT_EQ(DeviceError(kCard), expected);
  EXPECT_NE(LogText().find("card " + std::to_string(kCard) + ": device file refused: " + expected), std::string::npos);
}

// Places in the messages count lines, columns and characters from 1, but list entries from 0. The
// syntax error's column 33 is the closing quote of "reply", the end of the text that was not
// expected. ReplyTooLong has 5 + 29 = 34 characters, two over the limit, and is blamed on
// reply[1], the second line. A newer major version is refused, while the test instrument's 1.0 is
// read like plain 1.
INSTANTIATE_TEST_SUITE_P(
    Files, BadDeviceFile,
    ::testing::Values(
        BadFile{"Syntax", "{\n  \"format\": \"vorna-device/1\",\n  \"rules\": [{\"match\": \"a\" \"reply\": \"b\"}]\n}",
                "line 3, column 33: syntax error while parsing object - unexpected string literal; expected '}'"},
        BadFile{"NoFormat", "{\"rules\": []}", "the file: has no \"format\" (write \"format\": \"vorna-device/1\")"},
        BadFile{"NewerMajor", "{\"format\": \"vorna-device/2.0\"}",
                "\"format\": version 2.0 is not supported (this simulator reads version 1)"},
        BadFile{"UnknownTopKey", "{\"format\": \"vorna-device/1\", \"rulez\": []}",
                "the file: unknown key \"rulez\" (known here: format, identity, interrupts, state, rules, unasked, "
                "default, logUnmatched, digitalInputs, channels, status, counters)"},
        BadFile{"UnknownRuleKey", "{\"format\": \"vorna-device/1\", \"rules\": [{\"match\": \"?x\", \"repy\": \"a\"}]}",
                "rules[0] (\"?x\"): unknown key \"repy\" (known here: match, regex, groups, set, reply, unasked, "
                "error, uses, reset, fault)"},
        BadFile{"BadRegex", "{\"format\": \"vorna-device/1\", \"rules\": [{\"regex\": \"(open\"}]}",
                "rules[0] (\"(open\"): bad regular expression: a \"(\" that is not closed at character 1"},
        BadFile{"ReplyTooLong",
                "{\"format\": \"vorna-device/1\", \"rules\": [{\"match\": \"?x\", \"reply\": [\"ok\", "
                "\"@@@@ 12345678901234567890123456789\"]}]}",
                "rules[0] (\"?x\") \"reply\"[1]: \"@@@@ 12345678901234567890123456789\" is too long for the answer "
                "mailbox: 34 characters, at most 32 before the carriage return"},
        BadFile{"UnknownStateInSet",
                "{\"format\": \"vorna-device/1\", \"state\": {\"volts\": {\"type\": \"int\"}}, "
                "\"rules\": [{\"regex\": \"V (\\\\d+)\", \"set\": {\"volt\": \"{1}\"}}]}",
                "rules[0] (\"V (\\\\d+)\") \"set\": unknown state name \"volt\""},
        BadFile{"UnknownStateInReply",
                "{\"format\": \"vorna-device/1\", \"rules\": [{\"match\": \"?v\", \"reply\": \"@@@@ {volts}\"}]}",
                "rules[0] (\"?v\") \"reply\": unknown name {volts} (not a group, a state value or a card value)"},
        BadFile{"GroupBeyondPattern",
                "{\"format\": \"vorna-device/1\", \"rules\": [{\"regex\": \"E (.*)\", \"reply\": \"@@@@ {2}\"}]}",
                "rules[0] (\"E (.*)\") \"reply\": {2}: the rule's pattern has 1 group(s)"},
        BadFile{"InitialOutOfLimits",
                "{\"format\": \"vorna-device/1\", \"state\": {\"volts\": {\"type\": \"int\", \"initial\": 50, "
                "\"max\": 30}}}",
                "state \"volts\": the initial value \"50\" is above the maximum 30"},
        BadFile{"UnknownFault",
                "{\"format\": \"vorna-device/1\", \"rules\": [{\"match\": \"?x\", \"fault\": \"slow\"}]}",
                "rules[0] (\"?x\"): unknown fault \"slow\" (known: no-answer, no-terminator, overlong)"},
        BadFile{"TimerWithoutTime", "{\"format\": \"vorna-device/1\", \"unasked\": [{\"line\": \"HELLO\"}]}",
                "unasked[0]: needs \"afterMs\", \"everyMs\" or both"}),
    [](const ::testing::TestParamInfo<BadFile>& info) { return std::string(info.param.name); });

// The file would switch interrupts off and set channel 0 to 500, so either of them surviving the
// refusal would show in the second connect.
TEST_F(SimFixture, RefusedFileLeavesNothingBehind) {
  // Its card values come before the bad rule: none of them may stick.
  const TempFile file("half", R"({"format": "vorna-device/1", "channels": [500], "interrupts": false,
                                 "rules": [{"regex": "("}]})");
  ASSERT_EQ(DrvXSim_SetDeviceFile(kCard, file.Path().c_str()), 1);
  EXPECT_THROW(OpenSimCard(kCard, true), EInitIFACE);
  ASSERT_EQ(DrvXSim_SetDeviceFile(kCard, nullptr), 1);  // the built-in firmware again
  std::unique_ptr<CardProbe> card;
  ASSERT_NO_THROW(card = OpenSimCard(kCard, true));
  EXPECT_TRUE(card->FIrqMode.load());
  EXPECT_EQ(card->ReadChannel(0), 0x1111);
  // The error of the refused file must not outlive a good connect.
  EXPECT_EQ(DeviceError(kCard), "");
}

// A device without interrupts does not make the connect fail. The library asks for them, finds
// none offered and polls instead.
TEST_F(SimFixture, InterruptOfferFollowsTheDeviceFromConnectToConnect) {
  const TempFile file("no-irq", R"({"format": "vorna-device/1", "interrupts": false})");
  ASSERT_EQ(DrvXSim_SetDeviceFile(kCard, file.Path().c_str()), 1);
  std::unique_ptr<CardProbe> card;
  ASSERT_NO_THROW(card = OpenSimCard(kCard, true));
  EXPECT_FALSE(card->FIrqMode.load());  // polled: the device offers no interrupt
  // Closed before the device is changed, because the offer is looked at when a card connects.
  card.reset();
  ASSERT_EQ(DrvXSim_SetDeviceFile(kCard, nullptr), 1);
  ASSERT_NO_THROW(card = OpenSimCard(kCard, true));
  EXPECT_TRUE(card->FIrqMode.load());
}

// Needs no fixture and no card, as the check works on the file alone. The good file counts one
// timed line: the ramp lines hang on a rule and are not part of that number.
TEST(DeviceFileCheck, GoodAndMissingFiles) {
  char message[512];
  const TempFile file("good", kInstrument);
  EXPECT_EQ(DrvXSim_CheckDeviceFile(file.Path().c_str(), message, sizeof message), 1);
  EXPECT_EQ(std::string(message), file.Path() + ": a good device file: 7 rule(s), 2 state value(s), 1 timed line(s)");
  const std::string missing = file.Path() + ".missing";
  EXPECT_EQ(DrvXSim_CheckDeviceFile(missing.c_str(), message, sizeof message), 0);
  EXPECT_EQ(std::string(message), missing + ": cannot be read (no such file, or no access)");
}

}  // namespace
