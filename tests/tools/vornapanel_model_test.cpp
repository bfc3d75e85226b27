// vornapanel's model without a window: how values are written, how counter
// rates are taken, what a poll makes of a card whose reads succeed, run late
// or fail, what the console log makes of the card's lines (replies, late
// replies, unasked lines, traces) and the command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ConsoleLog.h"
#include "CounterRate.h"
#include "Options.h"
#include "PanelFormat.h"
#include "Poller.h"
#include "iface/if_Ger.h"

using namespace vornapanel;

// Each pair holds the text a formatter gave and the text expected. A rate of -0.01 must come out
// as "0.0", without a minus sign left over from rounding, and an unknown rate is a dash whatever
// number goes with it.
TEST(PanelFormatTest, WritesWordsCountersRatesStampsAndCards) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {Hex16(0), "0x0000"},
      {Hex16(0x1A2B), "0x1A2B"},
      {Hex16(0xFFFF), "0xFFFF"},
      {Hex24(0x010000), "0x010000"},
      {Hex24(0xFFFFFFFF), "0xFFFFFF"},  // 24 bits shown
      {WordText(8), "0x0008 (8)"},
      {WordText(0xFFFF), "0xFFFF (65535)"},
      {RateText(false, 5.0), "-"},
      {RateText(true, 0.0), "0.0"},
      {RateText(true, -0.01), "0.0"},
      {RateText(true, 1234.56), "1234.6"},
      {RateText(true, -320.0), "-320.0"},
      {StampText({9, 5, 3, 42}), "09:05:03.042"},
      {StampText({23, 59, 59, 999}), "23:59:59.999"},
      {CardText({0, CardState::kFree}), "card 0: free"},
      {CardText({42, CardState::kHeld}), "card 42: held by another program"},
      {CardText({7, CardState::kOpenHere}), "card 7: open here"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.first, c.second);
}

// The rows checked here put channels 0 to 3 first, then the status words, then the counters from
// row 7. Channels are numbered from 0 but status words and counters from 1, so status[2] is
// "Status 3" in row 6 and counters[0] is "Counter 1".
TEST(PanelFormatTest, ValueTableShowsEachWordAndCounterOrADashWhenNotRead) {
  CardValues v;
  v.blockValid = true;
  v.channels[0] = 0x1111;
  v.channels[3] = 0xFFFF;
  v.status[2] = 3;
  v.countersValid = true;
  v.counters[0] = 0x010000;
  // Cut to 24 bits, 0x1FFFFFF is 0xFFFFFF, which is the 16777215 expected in the decimal column as
  // well.
  v.counters[2] = 0x1FFFFFF;  // beyond 24 bits: the card's counters have 24
  v.rateKnown[0] = true;
  // 12.25 lies exactly between two one-decimal values; the table is expected to show 12.2.
  v.ratePerSecond[0] = 12.25;
  const std::vector<ValueRow> rows = ValueRows(v);
  ASSERT_EQ(rows.size(), static_cast<std::size_t>(kValueRows));
  EXPECT_EQ(rows[0], (ValueRow{"Channel 0", "0x1111", "4369", ""}));
  EXPECT_EQ(rows[3], (ValueRow{"Channel 3", "0xFFFF", "65535", ""}));
  EXPECT_EQ(rows[6], (ValueRow{"Status 3", "0x0003", "3", ""}));
  EXPECT_EQ(rows[7], (ValueRow{"Counter 1", "0x010000", "65536", "12.2"}));
  EXPECT_EQ(rows[8], (ValueRow{"Counter 2", "0x000000", "0", "-"}));
  EXPECT_EQ(rows[9], (ValueRow{"Counter 3", "0xFFFFFF", "16777215", "-"}));

  // With both valid flags unset, hex and decimal turn to dashes. The rate cell stays empty for a
  // channel, which has no rate, and is a dash for a counter.
  const std::vector<ValueRow> unread = ValueRows(CardValues{});
  EXPECT_EQ(unread[0], (ValueRow{"Channel 0", "-", "-", ""}));
  EXPECT_EQ(unread[9], (ValueRow{"Counter 3", "-", "-", "-"}));
}

// One series of readings fed to a fresh CounterRate; perSecond is compared only when known is
// true.
struct RateCase {
  const char* name;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> samples;  // (tick ms, counter)
  bool known;
  double perSecond;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name instead of its raw
// bytes.
void PrintTo(const RateCase& c, std::ostream* os) { *os << c.name; }

class CounterRateTest : public ::testing::TestWithParam<RateCase> {};

TEST_P(CounterRateTest, TakesTheRateOverTheLastSecond) {
  CounterRate rate;
  for (const auto& s : GetParam().samples) rate.Add(s.first, s.second);
  EXPECT_EQ(rate.Known(), GetParam().known);
  if (GetParam().known) {
    EXPECT_NEAR(rate.PerSecond(), GetParam().perSecond, 0.01);
  }
}

// WrapsAt24Bits: from 0xFFFFF0 to 0x000010 is 32 counts modulo 2^24, in 100 ms, so 320 a second.
// SetBack: 1000 to 900 must read as -100 counts, not as almost a full turn, so -1000 a second.
// SameTickTwice has no time between its readings and so no rate. OnlyTheLastSecond: from tick 1500
// to 2100 the counter gains 600 in 600 ms, 1000 a second; taken from tick 0 it would be 1110 in
// 2100 ms, about 529.
INSTANTIATE_TEST_SUITE_P(
    Table, CounterRateTest,
    ::testing::Values(
        RateCase{"OneSample", {{1000, 5}}, false, 0},
        RateCase{"SameTickTwice", {{1000, 5}, {1000, 9}}, false, 0},
        RateCase{"Steady", {{0, 0}, {100, 100}, {200, 200}, {300, 300}}, true, 1000},
        RateCase{"StandingStill", {{0, 0x020000}, {100, 0x020000}}, true, 0},
        RateCase{"WrapsAt24Bits", {{0, 0xFFFFF0}, {100, 0x000010}}, true, 320},
        RateCase{"SetBack", {{0, 1000}, {100, 900}}, true, -1000},
        RateCase{"ValueAbove24BitsIsCut", {{0, 0x1000000}, {100, 0x1000064}}, true, 1000},
        // The steps older than a second are dropped: only the fast second counts.
        RateCase{"OnlyTheLastSecond", {{0, 0}, {1000, 10}, {1500, 510}, {2000, 1010}, {2100, 1110}}, true, 1000},
        // A gap in the samples spans its real time.
        RateCase{"GapSpansItsTime", {{0, 0}, {100, 100}, {300, 300}}, true, 1000}),
    [](const ::testing::TestParamInfo<RateCase>& info) { return std::string(info.param.name); });

// A card whose reads succeed, run late or fail, one poll at a time. Each poll
// n shows channel 0 = n, inputs = n, counter 1 = n * kBlockPeriodMs (so it
// counts 1000 a second when the polls come kBlockPeriodMs apart).
class ScriptedCard : public CardIo {
public:
  // kLate raises the time-out exception and kFail the read error; the poller is expected to bear
  // the first for a while and the second not at all.
  enum Fault { kOk, kLate, kFail };
  // Three independent faults for one poll: io hits the inputs, block hits channels and status
  // words together, counters hits the counter block.
  struct Poll {
    Fault io = kOk, block = kOk, counters = kOk;
  };

  int blockReads() const { return blockReads_; }
  // Counts the calls of Next, as n_ starts at -1. It stands for the input reads as long as a test
  // calls Next once before each Poll.
  int inputReads() const { return n_ + 1; }

  // Call it before each Poll: it sets the number the next values are made from and the faults they
  // meet. The first call makes n_ 0.
  void Next(const Poll& p) {
    ++n_;
    poll_ = p;
  }

  std::uint16_t ReadInputs() override {
    Raise(poll_.io, "PCI read error!!");
    return static_cast<std::uint16_t>(n_);
  }
  std::uint16_t ReadOutputs() override { return 0x0008; }
  std::uint16_t ReadChannel(int channel, std::uint32_t limitMs) override {
    // Checks on each channel read that the poller passes its block time limit on to the card.
    EXPECT_EQ(limitMs, kBlockLimitMs);
    Raise(poll_.block, "PCI read error!!");
    return static_cast<std::uint16_t>(channel == 0 ? n_ : 0x2222);
  }
  void ReadStatus(std::uint16_t (&status)[3], std::uint32_t) override {
    Raise(poll_.block, "PCI read error!!");
    status[0] = 1;
    status[1] = 2;
    status[2] = 3;
  }
  void ReadCounters(std::uint32_t (&counters)[3], std::uint32_t) override {
    // Raised before the count, so blockReads_ holds successful counter reads only. The text
    // differs from the other reads' text.
    Raise(poll_.counters, "PCI write error!!");
    ++blockReads_;
    // Poll 3 shows 3 * kBlockPeriodMs; with polls that far apart in ticks, the gain per
    // millisecond is 1, hence the rate of 1000 in the table.
    counters[0] = static_cast<std::uint32_t>(n_) * kBlockPeriodMs;
    counters[1] = 0x020000;
    counters[2] = 0x030000;
  }

private:
  // failText is used for kFail only; a late read has its own fixed text.
  static void Raise(Fault f, const char* failText) {
    if (f == kLate) throw ETimeoutIFACE("DPRAM Read Timeout !!");
    if (f == kFail) throw EReadIFACE(failText);
  }
  int n_ = -1;
  int blockReads_ = 0;  // counter block reads
  Poll poll_;
};

// The script of one run and what CardValues must hold after its last poll; the states in between
// are not checked.
struct PollCase {
  const char* name;
  std::vector<ScriptedCard::Poll> polls;  // one every kBlockPeriodMs: each reads the blocks
  bool ioValid;
  std::string ioError;
  bool blockValid;
  std::string blockError;
  int channel0;  // as shown after the last poll (-1: not checked)
  bool countersValid;
  bool rateKnown;
  double rate;
};

void PrintTo(const PollCase& c, std::ostream* os) { *os << c.name; }

class PollerTest : public ::testing::TestWithParam<PollCase> {};

// The same CardValues goes through all polls, so values kept from an earlier good poll can be seen
// at the end. The clock moves on by kBlockPeriodMs each time, which makes the blocks due in every
// poll.
TEST_P(PollerTest, ShowsWhatTheCardGaveAndToleratesALateBlockForAWhile) {
  const PollCase& c = GetParam();
  ScriptedCard card;
  Poller poller;
  CardValues values;
  std::uint32_t now = 5000;
  for (const ScriptedCard::Poll& p : c.polls) {
    card.Next(p);
    poller.Poll(card, now, values);
    now += kBlockPeriodMs;
  }
  EXPECT_EQ(values.ioValid, c.ioValid);
  EXPECT_EQ(values.ioError, c.ioError);
  EXPECT_EQ(values.blockValid, c.blockValid);
  EXPECT_EQ(values.blockError, c.blockError);
  if (c.channel0 >= 0) {
    EXPECT_EQ(values.channels[0], c.channel0);
  }
  EXPECT_EQ(values.countersValid, c.countersValid);
  EXPECT_EQ(values.rateKnown[0], c.rateKnown);
  // Without a known rate the number has no meaning and is not compared.
  if (c.rateKnown) {
    EXPECT_NEAR(values.ratePerSecond[0], c.rate, 0.01);
  }
  // The outputs are compared only when the inputs were read as well, since ioValid covers both.
  if (c.ioValid) {
    EXPECT_EQ(values.outputs, 0x0008);
  }
}

// Polls run at kPollPeriodMs over one simulated second; no real time passes, as the tick is handed
// in.
TEST(PollerCadenceTest, ReadsTheInputsEveryPollAndTheBlocksFourTimesASecond) {
  ScriptedCard card;
  Poller poller;
  CardValues values;
  for (std::uint32_t now = 0; now < 1000; now += kPollPeriodMs) {
    card.Next(ScriptedCard::Poll{});
    poller.Poll(card, now, values);
  }
  // Division rounded up, because the poll at tick 0 counts too: a period of 300 would give 4
  // polls, at 0, 300, 600 and 900.
  EXPECT_EQ(card.inputReads(), static_cast<int>((1000 + kPollPeriodMs - 1) / kPollPeriodMs));
  EXPECT_GE(card.inputReads(), 10);
  EXPECT_EQ(card.blockReads(), 4);  // at 0, 320, 640, 960 ms
  // Tick 1000 is only 40 ms after the last block read at 960, so the fifth read comes from the
  // Reset and not from the period.
  poller.Reset();  // a card opened anew is read at once
  card.Next(ScriptedCard::Poll{});
  poller.Poll(card, 1000, values);
  EXPECT_EQ(card.blockReads(), 5);
}

using P = ScriptedCard::Poll;
// Short names for the faults, so that a poll in the table below reads as {inputs, block,
// counters}.
constexpr auto kOk = ScriptedCard::kOk;
constexpr auto kLate = ScriptedCard::kLate;
constexpr auto kFail = ScriptedCard::kFail;
const P kGood{};
const P kBlockLate{kOk, kLate, kOk};

// The fifth late block in a row is the one that shows the error; a good one starts the count
// again. In BlockLateCountsOnlyInARow eight are late in all, but never more than four together, so
// channel 0 keeps the 5 of the sixth poll. A read error gets no such patience. The counters go on
// through block faults, so their rate stays known. In CountersLateOnce the readings of polls 0 and
// 2 are two periods of counts over two periods of time, again 1000.
INSTANTIATE_TEST_SUITE_P(
    Table, PollerTest,
    ::testing::Values(
        PollCase{"AllRead", {kGood, kGood, kGood}, true, "", true, "", 2, true, true, 1000},
        PollCase{"FirstPollHasNoRateYet", {kGood}, true, "", true, "", 0, true, false, 0},
        // Late four times: the values of the last good poll stay, no error.
        PollCase{"BlockLateAWhile", {kGood, kBlockLate, kBlockLate, kBlockLate, kBlockLate}, true, "", true, "", 0,
                 true, true, 1000},
        PollCase{"BlockLateTooLong", {kGood, kBlockLate, kBlockLate, kBlockLate, kBlockLate, kBlockLate}, true, "",
                 false, "DPRAM Read Timeout !!", -1, true, true, 1000},
        PollCase{"BlockBackInTime", {kGood, kBlockLate, kBlockLate, kBlockLate, kBlockLate, kGood}, true, "", true, "",
                 5, true, true, 1000},
        PollCase{"BlockLateCountsOnlyInARow",
                 {kGood, kBlockLate, kBlockLate, kBlockLate, kBlockLate, kGood, kBlockLate, kBlockLate, kBlockLate,
                  kBlockLate},
                 true, "", true, "", 5, true, true, 1000},
        PollCase{"BlockFailsAtOnce", {kGood, {kOk, kFail, kOk}}, true, "", false, "PCI read error!!", -1, true, true,
                 1000},
        // The inputs failing stops nothing else.
        PollCase{"InputsFail", {kGood, {kFail, kOk, kOk}}, false, "PCI read error!!", true, "", 1, true, true, 1000},
        // A late counter block leaves a gap that the next reading spans.
        PollCase{"CountersLateOnce", {kGood, {kOk, kOk, kLate}, kGood}, true, "", true, "", 2, true, true, 1000},
        PollCase{"CountersFail", {kGood, kGood, {kOk, kOk, kFail}}, true, "", true, "", 2, false, false, 0},
        // After a failure the rate starts again from the next two readings.
        PollCase{"RateAfterFailure", {kGood, {kOk, kOk, kFail}, kGood, kGood}, true, "", true, "", 3, true, true,
                 1000}),
    [](const ::testing::TestParamInfo<PollCase>& info) { return std::string(info.param.name); });

// The console log: a scripted exchange, with what each line becomes.
class ConsoleLogTest : public ::testing::Test {
protected:
  // Returns the texts without their time stamps and ignores the gap flag, which has a test of its
  // own.
  std::vector<std::string> Texts(std::uint64_t since = 0) {
    bool gap = false;
    std::vector<std::string> texts;
    for (const LogEntry& e : log_.Since(since, gap)) texts.push_back(e.text);
    return texts;
  }
  const TimeOfDay at_{12, 0, 0, 0};
  ConsoleLog log_;
};

// A line from the card is judged by what is still owed. The version line answers ?ver and becomes
// the identity, without its carriage return; the MSG line comes when nothing is owed and is marked
// unasked.
TEST_F(ConsoleLogTest, RepliesLateRepliesAndUnaskedLinesAreMarkedAsVornatermMarksThem) {
  log_.Sent("?ver", 0, at_);
  log_.CardLine("V1.00 Vorna-PCI simulator\r", at_);
  EXPECT_EQ(log_.Identity(), "V1.00 Vorna-PCI simulator");
  log_.CardLine("MSG 1 OF 2\r", at_);

  log_.Sent("?echo a", 100, at_);
  EXPECT_TRUE(log_.Awaiting());
  // Sent at tick 100 with a limit of 1000 ms: at 1099 the log still waits, at 1100 it gives up.
  EXPECT_FALSE(log_.Expire(100 + ConsoleLog::kReplyLimitMs - 1, at_));
  EXPECT_TRUE(log_.Expire(100 + ConsoleLog::kReplyLimitMs, at_));
  EXPECT_FALSE(log_.Awaiting());
  // Nothing is awaited any more, so the time-out is reported a single time however often Expire is
  // called.
  EXPECT_FALSE(log_.Expire(5000, at_));  // given up once
  log_.Sent("?echo b", 2000, at_);
  // The expired command still has a reply outstanding, so the first reply after it is taken as
  // that one. Without this, each later command would be paired with the answer to the one before.
  log_.CardLine("@@@@ a\r", at_);  // the late reply of ?echo a, never ?echo b's
  log_.CardLine("@@@@ b\r", at_);
  // The control byte must be shown as the four characters \x01.
  log_.CardLine("bad\x01line\r", at_);

  EXPECT_EQ(Texts(), (std::vector<std::string>{
                         "> ?ver",
                         "V1.00 Vorna-PCI simulator",
                         "[unasked] MSG 1 OF 2",
                         "> ?echo a",
                         "\"?echo a\": no reply within 1000 ms -- a reply that comes later is shown [late]",
                         "> ?echo b",
                         "[late] @@@@ a",
                         "@@@@ b",
                         "[unasked] bad\\x01line",
                     }));
}

// NotSent takes back what Sent noted as owed. If it did not, the stray version line would pass for
// the reply to ?echo x.
TEST_F(ConsoleLogTest, AFailedSendOwesNothingAndAnUnaskedVersionLineIsNoIdentity) {
  log_.Sent("?echo x", 0, at_);
  log_.NotSent("?echo x", "PCI write error!!", at_);
  EXPECT_FALSE(log_.Awaiting());
  log_.CardLine("V9.99 stray\r", at_);
  EXPECT_EQ(log_.Identity(), "");
  EXPECT_EQ(Texts().back(), "[unasked] V9.99 stray");
  // Entry 0 is the "> ?echo x" line that Sent wrote; it stays in the log, followed by the reason
  // for the failure.
  EXPECT_EQ(Texts()[1], "\"?echo x\" not sent: PCI write error!!");
}

// Direction 1 is to the card, 0 from it. Seven traces arrive while the switch is on and six are
// logged: the second "digin 0" repeats the last input value and is dropped, while the repeated
// "digout 8" is kept because only inputs are filtered.
TEST_F(ConsoleLogTest, TracesOnlyWithTheSwitchOnAndTheInputsOnlyWhenTheyChange) {
  log_.Trace(1, "?ver", at_);
  log_.SetTrace(true);
  log_.Trace(1, "?ver", at_);
  log_.Trace(0, "V1.00 Vorna-PCI simulator\r", at_);
  log_.Trace(0, "DPRAM digin 0", at_);
  log_.Trace(0, "DPRAM digin 0", at_);
  log_.Trace(1, "DPRAM digout 8", at_);
  log_.Trace(0, "DPRAM digin 8", at_);
  log_.Trace(1, "DPRAM digout 8", at_);
  log_.SetTrace(false);
  log_.Trace(1, "?echo off", at_);
  EXPECT_EQ(Texts(), (std::vector<std::string>{"[to card] ?ver", "[from card] V1.00 Vorna-PCI simulator",
                                               "[from card] DPRAM digin 0", "[to card] DPRAM digout 8",
                                               "[from card] DPRAM digin 8", "[to card] DPRAM digout 8"}));
}

// One note more than the log holds, so at least the oldest must go, and a reader starting from 0
// is told of the gap. The size is checked as an upper bound only, which leaves the log free to
// drop several entries at once.
TEST_F(ConsoleLogTest, StaysBoundedAndTellsAReaderWhatItMissed) {
  for (std::size_t i = 0; i < ConsoleLog::kMaxEntries + 1; ++i) log_.Note("note " + std::to_string(i), at_);
  bool gap = false;
  const std::vector<LogEntry> all = log_.Since(0, gap);
  EXPECT_TRUE(gap);
  EXPECT_LE(all.size(), ConsoleLog::kMaxEntries);
  // The notes count from 0, so the last of kMaxEntries + 1 carries the number kMaxEntries.
  EXPECT_EQ(all.back().text, "note " + std::to_string(ConsoleLog::kMaxEntries));
  // Since gives the entries after the number passed in, so the newest number less one yields
  // exactly the newest entry, with nothing missed.
  const std::vector<LogEntry> newest = log_.Since(all.back().seq - 1, gap);
  EXPECT_FALSE(gap);
  ASSERT_EQ(newest.size(), 1u);
  EXPECT_EQ(newest[0].seq, all.back().seq);
}

TEST_F(ConsoleLogTest, SavesEveryLineWithItsTimeStamp) {
  log_.Note("Card 0 is open (interrupt service)", TimeOfDay{9, 5, 3, 42});
  log_.Sent("?ver", 0, TimeOfDay{9, 5, 3, 50});
  char dir[MAX_PATH] = {};
  GetTempPathA(MAX_PATH, dir);
  const std::string path = std::string(dir) + "vornapanel_model_test_log.txt";
  // SaveTo returns an empty text on success and the reason otherwise.
  ASSERT_EQ(log_.SaveTo(path), "");
  // Opened in binary mode so that the CR LF line ends reach the comparison unchanged.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  // Closed before the delete, because Windows refuses to delete a file that is still open without
  // delete sharing.
  in.close();
  DeleteFileA(path.c_str());
  EXPECT_EQ(text.str(), "09:05:03.042  Card 0 is open (interrupt service)\r\n09:05:03.050  > ?ver\r\n");

  // A folder that does not exist makes the write fail, which must come back as a message.
  const std::string refused = log_.SaveTo(std::string(dir) + "no-such-folder\\log.txt");
  EXPECT_NE(refused.find("cannot write"), std::string::npos) << refused;
}

// card counts only for accepted arguments, errorPart only for refused ones; it need only occur
// somewhere in the message.
struct OptionsCase {
  std::vector<std::string> args;
  bool ok;
  int card;
  std::string errorPart;
};

class PanelOptionsTest : public ::testing::TestWithParam<OptionsCase> {};

TEST_P(PanelOptionsTest, AcceptsOrNamesTheFault) {
  Options options;
  std::string error;
  EXPECT_EQ(ParseOptions(GetParam().args, options, error), GetParam().ok) << error;
  if (GetParam().ok) {
    EXPECT_EQ(options.card, GetParam().card);
  } else {
    EXPECT_NE(error.find(GetParam().errorPart), std::string::npos) << error;
  }
}

// No argument is valid and leaves the card at -1, meaning none was given. The range is tried at
// both ends: 0 and 65535 pass, -1 and 65536 do not. "1x" shows that the whole argument must be a
// number, not just its start.
INSTANTIATE_TEST_SUITE_P(Table, PanelOptionsTest,
                         ::testing::Values(OptionsCase{{}, true, -1, ""}, OptionsCase{{"--card", "0"}, true, 0, ""},
                                           OptionsCase{{"--card", "65535"}, true, 65535, ""},
                                           OptionsCase{{"--card", "65536"}, false, 0, "0..65535"},
                                           OptionsCase{{"--card", "-1"}, false, 0, "0..65535"},
                                           OptionsCase{{"--card", "1x"}, false, 0, "0..65535"},
                                           OptionsCase{{"--card"}, false, 0, "needs a card number"},
                                           OptionsCase{{"--verbose"}, false, 0, "unknown argument \"--verbose\""}));
