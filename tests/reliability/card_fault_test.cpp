// Faults of the card: a firmware that stops in the middle of a reply, that
// stops altogether, that never frees the command mailbox, that goes silent,
// that answers late, that posts lines without a carriage return or with bytes
// above 0x7F and zero bytes, and that raises interrupts without a line or
// floods them. After each fault the object fails with its documented error,
// answers the next command once the card behaves again, and its destructor
// returns promptly even while the fault lasts.
//
// Threads: the test's main thread owns the card; a flood runs on the
// simulator's own threads.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SimCard.h"
#include "Soak.h"
#include "platform/Deadline.h"
#include "simulator/include/DrvXSim.h"

using namespace soak;

namespace {

const std::string kTimeout = "EXCEPTION: Timeout read RS232 !";
const std::string kForcedTrace = "DPRAM write timeout !! Semaphor vom API gesetzt";
constexpr std::uint32_t kPromptDestroyMs = 2000;  // generous: an idle or polling reader ends within a pause

class CardFaultTest : public SimCardTest {
protected:
  void Open(Service s) {
    UseService(s);
    card = OpenCard();
    card->OnTrace = [this](TIFACE_GER*, std::int32_t, const std::string& text) {
      if (text == kForcedTrace) ++forced;
    };
  }
  void TearDown() override {
    if (card) TimedDestroy(card);
    SimCardTest::TearDown();
  }
  std::unique_ptr<TIFACE_PCIT> card;
  int forced = 0;
};

// A misbehaviour switched on and off while the object is open.
struct Misbehaviour {
  const char* name;
  void (*inject)();
  void (*heal)();
  int forcedWrites;  // forced frees of the command mailbox over two faulty exchanges
};

void WritePartialReply() {
  const char partial[] = "@@@@ par";  // no carriage return, semaphore left alone
  for (int i = 0; partial[i] != 0; ++i) DrvXSim_WriteCell(Card(), 65 + i, static_cast<unsigned char>(partial[i]));
}

const Misbehaviour kMisbehaviours[] = {
    {"Silent", [] { DrvXSim_SetSilent(Card(), 1); }, [] { DrvXSim_SetSilent(Card(), 0); }, 0},
    {"Halted", [] { DrvXSim_SetFirmwareHalted(Card(), 1); }, [] { DrvXSim_SetFirmwareHalted(Card(), 0); }, 1},
    {"StoppedMidReply",
     [] {
       DrvXSim_SetFirmwareHalted(Card(), 1);
       WritePartialReply();
     },
     [] { DrvXSim_SetFirmwareHalted(Card(), 0); }, 1},
    {"CommandMailboxStuck", [] { DrvXSim_SetCommandMailboxStuck(Card(), 1); },
     [] { DrvXSim_SetCommandMailboxStuck(Card(), 0); }, 1},
};

class Misbehaving : public CardFaultTest,
                    public ::testing::WithParamInterface<std::tuple<Misbehaviour, Service>> {};

TEST_P(Misbehaving, FailsWithTimeoutThenRecoversAndDestroysPromptly) {
  const Misbehaviour& m = std::get<0>(GetParam());
  Open(std::get<1>(GetParam()));
  const int runs = 2 * Scale();
  int wrong = 0;
  std::uint32_t slowestDestroy = 0;
  for (int run = 0; run < runs; ++run) {
    const std::string r = std::to_string(run);
    ASSERT_EQ(EchoRoundTrip(*card, "ok" + r), EchoAnswer("ok" + r));
    forced = 0;
    m.inject();
    card->FTimeout = 200;
    EXPECT_EQ(EchoRoundTrip(*card, "lost1"), kTimeout);
    EXPECT_EQ(EchoRoundTrip(*card, "lost2"), kTimeout);
    EXPECT_EQ(forced, m.forcedWrites);
    m.heal();
    card->ClearInput();  // drops what the card sends late for the failed commands
    card->FTimeout = 500;
    if (EchoRoundTrip(*card, "after" + r) != EchoAnswer("after" + r)) ++wrong;
  }
  // Destruction while the fault lasts.
  m.inject();
  card->FTimeout = 200;
  EXPECT_EQ(EchoRoundTrip(*card, "dying"), kTimeout);
  slowestDestroy = TimedDestroy(card);
  m.heal();
  EXPECT_EQ(wrong, 0);
  EXPECT_LT(slowestDestroy, kPromptDestroyMs);
  Report({std::string("card fault ") + m.name + "/" + ServiceName(std::get<1>(GetParam())), runs, 0, 3 * runs + 1, 0,
          0, wrong, 0, "destroy during fault " + std::to_string(slowestDestroy) + " ms"});
}

INSTANTIATE_TEST_SUITE_P(Faults, Misbehaving,
                         ::testing::Combine(::testing::ValuesIn(kMisbehaviours),
                                            ::testing::Values(Service::Polling, Service::Interrupt)),
                         CaseAndServiceName<Misbehaviour>);

// Odd lines from the card: each is delivered as the cells hold it, and the
// line after it arrives intact.
struct OddLine {
  const char* name;
  std::string bytes;
  bool exact;  // delivered exactly as posted; else as a prefix of what the cells hold
};

const OddLine kOddLines[] = {
    {"NoCarriageReturnShort", "abc", false},
    {"NoCarriageReturn33", std::string(33, 'x'), true},
    {"HighBytes", std::string("\x80\xFF\xC3\xA4\x7F\r", 6), true},
    {"ZeroBytes", std::string("\0a\0\r", 4), true},
    {"OnlyCarriageReturn", "\r", true},
    {"AnswerShapedUnasked", "@@@@ unasked\r", true},
};

class OddLines : public CardFaultTest, public ::testing::WithParamInterface<std::tuple<OddLine, Service>> {};

TEST_P(OddLines, DeliveredAsPostedAndTheStreamGoesOn) {
  const OddLine& odd = std::get<0>(GetParam());
  Open(std::get<1>(GetParam()));
  const int runs = 5 * Scale();
  int wrong = 0;
  for (int run = 0; run < runs; ++run) {
    ASSERT_TRUE(PostBytes(odd.bytes));
    ASSERT_TRUE(PostBytes(NumberedLine(run)));
    std::string line;
    card->ReadLine(line);
    const bool match = odd.exact ? line == odd.bytes
                                 : line.compare(0, odd.bytes.size(), odd.bytes) == 0 && line.size() <= 33;
    wrong += match ? 0 : 1;
    card->ReadLine(line);
    wrong += line == NumberedLine(run) ? 0 : 1;
    const std::string tag = "odd" + std::to_string(run);
    wrong += EchoRoundTrip(*card, tag) == EchoAnswer(tag) ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
  Report({std::string("odd line ") + odd.name + "/" + ServiceName(std::get<1>(GetParam())), runs, 3 * runs, runs, 0,
          0, wrong, 0, ""});
}

INSTANTIATE_TEST_SUITE_P(Lines, OddLines,
                         ::testing::Combine(::testing::ValuesIn(kOddLines),
                                            ::testing::Values(Service::Polling, Service::Interrupt)),
                         CaseAndServiceName<OddLine>);

// A slow card whose answer comes around the moment the read gives up: the
// late answer is never taken for the next command's.
TEST_F(CardFaultTest, LateAnswerIsNeverTakenForTheNextCommand) {
  for (Service s : {Service::Polling, Service::Interrupt}) {
    Open(s);
    const int runs = 10 * Scale();
    int wrong = 0;
    int timedOut = 0;
    for (int run = 0; run < runs; ++run) {
      const std::string r = std::to_string(run);
      DrvXSim_SetReplyDelay(Card(), 30 + (run * 7) % 45);  // 30..74 ms around a 50 ms limit
      card->FTimeout = 50;
      const std::string late = EchoRoundTrip(*card, "late" + r);
      if (late == kTimeout) {
        ++timedOut;
      } else if (late != EchoAnswer("late" + r)) {
        ++wrong;
      }
      DrvXSim_SetReplyDelay(Card(), 0);
      card->ClearInput();
      card->FTimeout = 500;
      if (EchoRoundTrip(*card, "next" + r) != EchoAnswer("next" + r)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << ServiceName(s);
    Report({std::string("late answers/") + ServiceName(s), runs, 2 * runs, runs, 0, 0, wrong, 0,
            "reads that timed out " + std::to_string(timedOut)});
    EXPECT_LT(TimedDestroy(card), kPromptDestroyMs);
  }
}

// Interrupts without a line and interrupt floods while lines and answers flow.
TEST_F(CardFaultTest, InterruptsWithoutLinesAndFloodsLoseAndDuplicateNothing) {
  Open(Service::Interrupt);
  ASSERT_EQ(CardState(*card), "@@@@ IRQ 1 INTCOM 1\r") << "the card was to be served by interrupts";
  const int lines = 200 * Scale();
  StreamCheck check(lines);
  int wrong = 0;
  long long injected = 0;
  for (int n = 0; n < lines; ++n) {
    if (n % 3 == 0) {
      DrvXSim_RaiseInterrupt(Card());
      ++injected;
    }
    if (n % 50 == 0) {
      DrvXSim_InterruptFlood(Card(), 200);
      injected += 200;
    }
    ASSERT_TRUE(PostNumberedLine(n, 4));
    ReadNumberedLine(*card, check);
    if (n % 10 == 0 && EchoRoundTrip(*card, "irq" + std::to_string(n)) != EchoAnswer("irq" + std::to_string(n))) ++wrong;
  }
  CollectLines(*card, check, lines, 20);
  EXPECT_EQ(check.Lost(), 0);
  EXPECT_EQ(check.Duplicated(), 0);
  EXPECT_EQ(check.OutOfOrder(), 0);
  EXPECT_EQ(check.Foreign(), 0);
  EXPECT_EQ(wrong, 0);
  const std::uint32_t destroyMs = TimedDestroy(card);
  EXPECT_LT(destroyMs, kPromptDestroyMs);
  Report({"interrupt faults", 1, lines + lines / 10, injected, check.Lost(), check.Duplicated(),
          check.Foreign() + wrong, 0,
          "callbacks " + std::to_string(DrvXSim_InterruptCount(Card())) + ", destroy " + std::to_string(destroyMs) + " ms"});
}

}  // namespace
