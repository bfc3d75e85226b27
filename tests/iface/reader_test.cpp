// The reader thread and the exchange end to end on the simulated card, in
// polling and in interrupt mode: routing, line shapes, no mailbox access
// without a read in progress, release and re-arm, aborts during a copy, how
// soon polling mode finds a line where one is likely, and how quickly
// destruction ends the thread.
#include <windows.h>

#include <atomic>
#include <future>
#include <string>
#include <thread>

#include "CardProbe.h"
#include "SimFixture.h"

using namespace dpram;

namespace {

constexpr int kCard = 21;  // this program's card (see SimFixture.h)

enum class Mode { Polling, Interrupt };

std::string ModeName(const ::testing::TestParamInfo<Mode>& info) {
  return info.param == Mode::Polling ? "Polling" : "Interrupt";
}

// Keeps a read in progress until the reader has released the mailbox. In
// interrupt mode a line fetched before its interrupt came (the greeting's,
// say) is released only at a pass of the reader after that interrupt.
void AwaitMailboxReleased(CardProbe& card) {
  card.FReaders->Increment();
  card.FDemandEvent->SetEvent();
  EXPECT_TRUE(Eventually([] { return DrvXSim_ReadCell(kCard, DPR_ANS_SEM) == 0; }));
  card.FReaders->Decrement();
}

class Reader : public SimFixture, public ::testing::WithParamInterface<Mode> {
protected:
  void SetUp() override {
    SimFixture::SetUp();
    if (HasFatalFailure()) return;
    card = OpenSimCard(kCard, GetParam() == Mode::Interrupt);
    ASSERT_EQ(card->FIrqMode, GetParam() == Mode::Interrupt);
    AwaitMailboxReleased(*card);
    trace.Attach(*card);
  }
  void TearDown() override { card.reset(); }

  void Post(const std::string& bytes) {
    ASSERT_EQ(DrvXSim_PostLine(kCard, bytes.data(), static_cast<int>(bytes.size())), 1);
  }
  // Waits until the card has put its one queued line into the mailbox.
  void AwaitPosted() {
    ASSERT_TRUE(Eventually([] { return DrvXSim_PendingLines(kCard) == 0 && DrvXSim_ReadCell(kCard, DPR_ANS_SEM) == 0xFF; }));
  }
  // Gives the reader thread time to finish the pass of the greeting's read
  // and go idle (its pauses are 10 ms), so that a new pause length applies.
  static void LetReaderGoIdle() { Sleep(200); }
  std::string ReadLine(std::int32_t timeout = 5000) { return card->ReadLineWithin(timeout); }

  std::unique_ptr<CardProbe> card;
  TraceLog trace;
};

TEST_P(Reader, AnswerShapedLineGoesToTheAnswerOnlyWhileOneIsAwaited) {
  Post("@S-T\r");
  AwaitPosted();
  card->FTimeout = 5000;
  std::string answer;
  card->ReadAnswer(answer);
  EXPECT_EQ(answer, "@S-T\r");

  Post("@S-T\r");
  EXPECT_EQ(ReadLine(), "@S-T\r");  // no answer awaited: queued as a line
}

TEST_P(Reader, OtherLinesGoToTheQueueDuringAnAnswerWait) {
  Post("@S-\r");  // three of the set: not an answer
  Post("\r");
  card->FTimeout = 300;
  std::string answer = "mine";
  EXPECT_THROW(card->ReadAnswer(answer), EReadIFACE);
  EXPECT_EQ(answer, "mine");
  EXPECT_EQ(ReadLine(), "@S-\r");
  EXPECT_EQ(ReadLine(), "\r");
}

TEST_P(Reader, CommandAndAnswerRoundTrip) {
  card->WriteLine("?echo ping\r");
  card->FTimeout = 5000;
  std::string answer;
  card->ReadAnswer(answer);
  EXPECT_EQ(answer, "@@@@ ping\r");
  // Replies of several lines: the answer first, the rest in order.
  card->WriteLine("!send 3\r");
  card->ReadAnswer(answer);
  EXPECT_EQ(answer, "@@@@ SEND 3\r");
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(ReadLine(), "MSG " + std::to_string(i) + " OF 3\r");
  ASSERT_GE(trace.entries.size(), 2u);
  EXPECT_EQ(trace.entries[0].direction, 1);
  EXPECT_EQ(trace.entries[1].direction, 0);
  EXPECT_EQ(trace.entries[1].text, "@@@@ ping\r");
}

TEST_P(Reader, LinesOfOne33And33WithoutCarriageReturn) {
  const std::string longest = std::string(32, 'L') + "\r";
  const std::string unended(33, 'U');
  Post("\r");
  Post(longest);
  Post(unended);
  EXPECT_EQ(ReadLine(), "\r");
  EXPECT_EQ(ReadLine(), longest);
  EXPECT_EQ(ReadLine(), unended);
}

TEST_P(Reader, LineWaitsInTheMailboxWhileNoReadIsInProgress) {
  Post("V2\r");
  AwaitPosted();
  // Nothing reads or frees it, however long no read comes.
  EXPECT_FALSE(Eventually([] { return DrvXSim_ReadCell(kCard, DPR_ANS_SEM) != 0xFF; }, 200));
  EXPECT_EQ(ReadLine(), "V2\r");
  EXPECT_TRUE(Eventually([] { return DrvXSim_ReadCell(kCard, DPR_ANS_SEM) == 0; }));
}

TEST_P(Reader, SemaphoreOtherThan0xFFIsNoLine) {
  DrvXSim_SetFirmwareHalted(kCard, 1);
  volatile unsigned char* cells = DrvXSim_DpramWindow(kCard);
  cells[4 * DPR_ANS_TEXT] = 'V';
  cells[4 * (DPR_ANS_TEXT + 1)] = '\r';
  for (const int value : {0x00, 0x01, 0xFE}) {
    cells[4 * DPR_ANS_SEM] = static_cast<unsigned char>(value);
    EXPECT_THROW(ReadLine(100), EReadIFACE) << value;
    EXPECT_EQ(DrvXSim_ReadCell(kCard, DPR_ANS_SEM), value);
  }
}

TEST_P(Reader, AbortsDuringTheCopyLeaveTheLineForALaterPoll) {
  Post(std::string(32, 'A') + "\r");
  AwaitPosted();
  // Cancel without pause while a read waits: polls meet the request in the
  // middle of their copy and abandon it, the reader thread goes on.
  std::atomic<bool> spam{true};
  std::thread canceller([&] {
    while (spam) card->Cancel();
  });
  auto line = std::async(std::launch::async, [&] { return ReadLine(20000); });
  Sleep(300);
  spam = false;
  canceller.join();
  ASSERT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "the reader thread ended";
  EXPECT_EQ(line.get(), std::string(32, 'A') + "\r");
  Post("B\r");
  EXPECT_EQ(ReadLine(), "B\r");
}

TEST_P(Reader, AbortEndsAWaitOfTheOpenCard) {
  auto line = std::async(std::launch::async, [&] {
    try {
      ReadLine(20000);
    } catch (const EAbort&) {
      return true;
    }
    return false;
  });
  ASSERT_TRUE(Eventually([&] { return card->FReaders->Count() == 1; }));
  card->Abort();
  ASSERT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_TRUE(line.get());
  Post("after\r");
  EXPECT_EQ(ReadLine(), "after\r");  // the object still reads
}

// A read with a limit of 0 looks once at the mailbox too: a line the card
// posted while no read was in progress is found, every time.
TEST_P(Reader, LookingOnceFindsALineWaitingInTheMailbox) {
  for (int i = 0; i < 10; ++i) {
    AwaitMailboxReleased(*card);
    const std::string line = "look " + std::to_string(i) + "\r";
    Post(line);
    AwaitPosted();
    EXPECT_EQ(card->ReadLineWithin(0), line) << "look " << i;
  }
  const std::uint32_t start = plat::TickCount();
  EXPECT_THROW(card->ReadLineWithin(0), ETimeoutIFACE);  // nothing there
  EXPECT_LT(plat::TickCount() - start, 1000u);
}

TEST_P(Reader, IdleReaderEndsAtOnceOnDestruction) {
  LetReaderGoIdle();
  card->FPollInterval = 3000;
  const std::uint32_t start = plat::TickCount();
  card.reset();
  EXPECT_LT(plat::TickCount() - start, 2000u) << "destruction waited for a pause";
}

TEST_P(Reader, PollingReaderEndsAtOnceOnDestruction) {
  LetReaderGoIdle();
  card->FPollInterval = 3000;
  card->FReaders->Increment();  // a read in progress keeps the thread polling
  card->FDemandEvent->SetEvent();
  Sleep(1100);  // in the pause from about 1 s to 2 s after the read began
  const std::uint32_t start = plat::TickCount();
  card.reset();
  EXPECT_LT(plat::TickCount() - start, 400u) << "destruction waited for the end of the pause";
}

TEST_P(Reader, SettingsFlippedUnderTheReaderNeverMakeAWaitEndless) {
  // Another thread flips the poll interval and the time-out between 1 and -1
  // (which counts as 0) as fast as it can while commands go back and forth.
  std::atomic<bool> flipping{true};
  std::thread flipper([&] {
    while (flipping) {
      card->FPollInterval = 1;
      card->FTimeout = 1;
      card->FPollInterval = -1;
      card->FTimeout = -1;
    }
  });
  auto exchanges = std::async(std::launch::async, [&] {
    const plat::Deadline busy(500);
    while (!busy.Expired()) {
      try {
        card->WriteLine("?echo x\r");
        std::string answer;
        card->ReadAnswer(answer);
      } catch (const EReadIFACE&) {
        // a time-out of 0 or 1 ms
      }
    }
  });
  const bool ended = exchanges.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  flipping = false;
  flipper.join();
  ASSERT_TRUE(ended) << "a pause or a wait became endless";

  // The reader still polls: the answer of a fresh command comes through
  // behind whatever the flipped exchanges left.
  card->FPollInterval = 1;
  card->FTimeout = 2000;
  card->WriteLine("?echo y\r");
  const plat::Deadline limit(10000);
  bool answered = false;
  while (!answered && !limit.Expired()) {
    std::string answer;
    ASSERT_NO_THROW(card->ReadAnswer(answer));
    answered = answer == "@@@@ y\r";
  }
  EXPECT_TRUE(answered);
}

INSTANTIATE_TEST_SUITE_P(Modes, Reader, ::testing::Values(Mode::Polling, Mode::Interrupt), ModeName);

// Polling mode's pauses: short where a line is likely, whatever the poll
// interval (here far longer than the default, so that a line found at a
// poll after a full interval shows).
class PollingPace : public Reader {
protected:
  static std::uint32_t MsSince(std::uint32_t start) { return plat::TickCount() - start; }
};

// Pauses of the full interval: a read in progress (counted without a
// demand of its own) for longer than the ramp of short pauses takes, so the
// next poll is up to kLongPollMs away. A line found only there comes about
// kLongPollMs late; one found at the card's speed well under kFoundWithinMs.
constexpr std::uint32_t kLongPollMs = 2000;
constexpr std::uint32_t kRampMs = 2200;  // the pauses 1, 2, 4 ... 1024 ms, and a little
constexpr std::uint32_t kFoundWithinMs = 1000;

class LongPauses : public Reader {
protected:
  void SetUp() override {
    Reader::SetUp();
    if (HasFatalFailure()) return;
    LetReaderGoIdle();
    card->FPollInterval = kLongPollMs;
  }
  void TearDown() override {
    if (counted_) card->FReaders->Decrement();
    Reader::TearDown();
  }
  // A read in progress from now on, without a demand of its own after this one.
  void KeepReading() {
    card->FReaders->Increment();
    counted_ = true;
    card->FDemandEvent->SetEvent();
  }
  // The card's side, with its firmware halted: a line in the answer mailbox.
  static void PlaceLine(const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      DrvXSim_WriteCell(kCard, DPR_ANS_TEXT + static_cast<int>(i), static_cast<unsigned char>(text[i]));
    DrvXSim_WriteCell(kCard, DPR_ANS_SEM, 0xFF);
  }
  // Milliseconds from `start` until `line` is ready (bounded), its value checked.
  static std::uint32_t ReadyAfter(std::future<std::string>& line, std::uint32_t start, const std::string& expected) {
    EXPECT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::uint32_t ms = plat::TickCount() - start;
    EXPECT_EQ(line.get(), expected);
    return ms;
  }
  bool counted_ = false;
};

// The reply to a command, taken by a read that was already waiting, comes at
// the card's speed: the command's write restarts the short pauses.
TEST_P(LongPauses, ReplyToACommandReachesAReadThatWasAlreadyWaiting) {
  auto line = std::async(std::launch::async, [&] { return ReadLine(20000); });
  Sleep(kRampMs);
  const std::uint32_t written = plat::TickCount();
  card->WriteLine("?echo fast\r");
  EXPECT_LT(ReadyAfter(line, written, "@@@@ fast\r"), kFoundWithinMs) << "found only at the poll after a full interval";
}

// A read that begins while the reader makes long pauses ends the pause at
// once: the line already in the mailbox is found then.
TEST_P(LongPauses, ADemandEndsTheLongPause) {
  DrvXSim_SetFirmwareHalted(kCard, 1);
  KeepReading();
  Sleep(kRampMs);
  PlaceLine("waiting\r");
  const std::uint32_t start = plat::TickCount();
  auto line = std::async(std::launch::async, [&] { return ReadLine(20000); });
  EXPECT_LT(ReadyAfter(line, start, "waiting\r"), kFoundWithinMs) << "the demand did not end the pause";
}

// ... and the pauses after it are short again: a line that comes soon after
// the read began is found soon.
TEST_P(LongPauses, ADemandRestartsTheShortPauses) {
  DrvXSim_SetFirmwareHalted(kCard, 1);
  KeepReading();
  Sleep(kRampMs);
  auto line = std::async(std::launch::async, [&] { return ReadLine(20000); });
  ASSERT_TRUE(Eventually([&] { return card->FReaders->Count() == 2; }));
  Sleep(30);  // the read's first polls have found nothing
  const std::uint32_t placed = plat::TickCount();
  PlaceLine("soon\r");
  EXPECT_LT(ReadyAfter(line, placed, "soon\r"), kFoundWithinMs) << "the pauses stayed at the full interval";
}

INSTANTIATE_TEST_SUITE_P(Modes, LongPauses, ::testing::Values(Mode::Polling), ModeName);

// In interrupt mode the card's interrupt ends a long pause: a line the card
// posts unasked while a read waits is delivered at once.
class LongPausesWithInterrupts : public LongPauses {};

TEST_P(LongPausesWithInterrupts, TheInterruptEndsTheLongPause) {
  auto line = std::async(std::launch::async, [&] { return ReadLine(20000); });
  Sleep(kRampMs);
  const std::uint32_t posted = plat::TickCount();
  Post("unasked\r");
  EXPECT_LT(ReadyAfter(line, posted, "unasked\r"), kFoundWithinMs) << "found only at the poll after a full interval";
  EXPECT_GT(DrvXSim_InterruptCount(kCard), 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, LongPausesWithInterrupts, ::testing::Values(Mode::Interrupt), ModeName);

TEST_P(PollingPace, LineSoonAfterTheReadBeganIsNotLeftForAFullInterval) {
  LetReaderGoIdle();
  card->FPollInterval = 3000;
  auto line = std::async(std::launch::async, [&] { return ReadLine(20000); });
  Sleep(30);  // the read's first poll has found nothing
  const std::uint32_t posted = plat::TickCount();
  Post("soon\r");
  ASSERT_EQ(line.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(line.get(), "soon\r");
  EXPECT_LT(MsSince(posted), 1500u) << "found only at the poll after a full interval";
}

TEST_P(PollingPace, NextLineSoonAfterALineWasTakenIsNotLeftForAFullInterval) {
  DrvXSim_SetFirmwareHalted(kCard, 1);  // the test puts the lines into the mailbox
  LetReaderGoIdle();
  card->FPollInterval = 500;
  card->FReaders->Increment();  // a read in progress throughout, and no new demand
  card->FDemandEvent->SetEvent();
  Sleep(1500);  // pauses have grown to the full interval
  const auto place = [](const std::string& text) {
    for (std::size_t i = 0; i < text.size(); ++i)
      DrvXSim_WriteCell(kCard, DPR_ANS_TEXT + static_cast<int>(i), static_cast<unsigned char>(text[i]));
    DrvXSim_WriteCell(kCard, DPR_ANS_SEM, 0xFF);
  };
  const auto taken = [] { return DrvXSim_ReadCell(kCard, DPR_ANS_SEM) == 0; };
  place("first\r");
  ASSERT_TRUE(Eventually(taken));
  const std::uint32_t posted = plat::TickCount();
  place("next\r");
  ASSERT_TRUE(Eventually(taken));
  EXPECT_LT(MsSince(posted), 250u) << "found only at the poll after a full interval";
  card->FReaders->Decrement();
  std::string s;
  card->FLines->Pop(s);
  EXPECT_EQ(s, "first\r");
  card->FLines->Pop(s);
  EXPECT_EQ(s, "next\r");
}

INSTANTIATE_TEST_SUITE_P(Modes, PollingPace, ::testing::Values(Mode::Polling), ModeName);

// Interrupt mode only: the mailbox is released by the re-arm, once the card's
// interrupt has been taken.
class InterruptReader : public SimFixture {
protected:
  void SetUp() override {
    SimFixture::SetUp();
    if (HasFatalFailure()) return;
    card = OpenSimCard(kCard, true);
    ASSERT_TRUE(card->FIrqMode);
    AwaitMailboxReleased(*card);
  }
  void TearDown() override { card.reset(); }
  std::string ReadLine(std::int32_t timeout) { return card->ReadLineWithin(timeout); }
  std::unique_ptr<CardProbe> card;
};

TEST_F(InterruptReader, LineFetchedBeforeItsInterruptIsDeliveredOnce) {
  DrvXSim_SetInterruptDelay(kCard, 800000);  // the interrupt follows the line late
  const std::string line = "late irq\r";
  ASSERT_EQ(DrvXSim_PostLine(kCard, line.data(), static_cast<int>(line.size())), 1);
  EXPECT_EQ(ReadLine(5000), line);
  EXPECT_EQ(DrvXSim_ReadCell(kCard, DPR_ANS_SEM), 0xFF);  // not yet released
  EXPECT_THROW(ReadLine(200), EReadIFACE);            // and not routed again
  // Once the interrupt has come, the reader re-arms and frees the mailbox.
  AwaitMailboxReleased(*card);
  EXPECT_EQ(DrvXSim_ReadCell(kCard, DPR_IRQ_ACK), 0);
  EXPECT_EQ(DrvXSim_RegsWindow(kCard)[0], 2);
  EXPECT_EQ(DrvXSim_RegsWindow(kCard)[2], 2);
}

TEST_F(InterruptReader, ReArmWritesFollowEachLineTakenWithItsInterrupt) {
  DrvXSim_SetFirmwareHalted(kCard, 1);
  volatile unsigned char* cells = DrvXSim_DpramWindow(kCard);
  volatile unsigned char* regs = DrvXSim_RegsWindow(kCard);
  cells[4 * DPR_ANS_TEXT] = 'X';
  cells[4 * (DPR_ANS_TEXT + 1)] = '\r';
  cells[4 * DPR_IRQ_ACK] = 1;
  regs[0] = 0x11;
  regs[2] = 0;  // the interrupt is pending
  cells[4 * DPR_ANS_SEM] = 0xFF;
  EXPECT_EQ(ReadLine(5000), "X\r");
  EXPECT_TRUE(Eventually([&] { return cells[4 * DPR_ANS_SEM] == 0; }));
  EXPECT_EQ(cells[4 * DPR_IRQ_ACK], 0);
  EXPECT_EQ(regs[0], 2);
  EXPECT_EQ(regs[2], 2);
}

TEST_F(InterruptReader, InterruptCutsThePauseShort) {
  card->FPollInterval = 4000;
  DrvXSim_SetReplyDelay(kCard, 200);  // the reply comes after the first poll
  card->WriteLine("?echo irq\r");
  const std::uint32_t start = plat::TickCount();
  card->FTimeout = 10000;
  std::string answer;
  card->ReadAnswer(answer);
  EXPECT_EQ(answer, "@@@@ irq\r");
  EXPECT_LT(plat::TickCount() - start, 3000u) << "the answer waited for the end of a pause";
  EXPECT_GT(DrvXSim_InterruptCount(kCard), 0);
}

}  // namespace
