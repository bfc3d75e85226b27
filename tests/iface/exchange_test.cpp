// Commands and reads without a reader thread: the test plays the reader's
// part (queueing lines, storing answers, setting events), so each case shows
// what the read operations do with what they find. Threads that wait in a
// read are joined before the object is freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "CardProbe.h"
#include "platform/Deadline.h"

using namespace dpram;

namespace {

// Waits (bounded) until `n` read calls are in progress.
void AwaitReaders(CardProbe& card, int n) {
  // The count shows that a read has begun, not that it has reached its wait; tests that need the
  // latter sleep a little as well. More than n readers also fails the check. A failed ASSERT
  // leaves just this helper, and the calling test runs on.
  const plat::Deadline limit(10000);
  while (card.FReaders->Count() < n && !limit.Expired()) Sleep(1);
  ASSERT_EQ(card.FReaders->Count(), n);
}

// Unsigned subtraction stays right when the tick counter wraps: from 0xFFFFFFF0 to 0x10 it gives
// 32.
std::uint32_t ElapsedSince(std::uint32_t start) { return plat::TickCount() - start; }

// Starts with the command semaphore at 0xFF, meaning the mailbox is free, so WriteLine need not
// wait. A write leaves it at 0, and a test that writes again has to set it back to 0xFF.
class Exchange : public ::testing::Test {
protected:
  Exchange() {
    w.AttachTo(card);
    trace.Attach(card);
    w.Cell(DPR_CMD_SEM) = 0xFF;
  }
  CardProbe card;
  FakeWindows w;
  TraceLog trace;
};

// The text starts at cell 33, so the five characters fill 33 to 37 and the closing zero goes into
// 38. Semaphore 0 hands the mailbox over and 0xFF in the doorbell cell announces it.
TEST_F(Exchange, WriteLinePlacesTextZeroSemaphoreAndDoorbell) {
  card.WriteLine("?ver\r");
  EXPECT_EQ(std::string(1, static_cast<char>(w.Cell(33))) + static_cast<char>(w.Cell(34)), "?v");
  EXPECT_EQ(w.Cell(37), '\r');
  EXPECT_EQ(w.Cell(38), 0);
  EXPECT_EQ(w.Cell(DPR_CMD_SEM), 0);
  EXPECT_EQ(w.Cell(DPR_DOORBELL), 0xFF);
  ASSERT_EQ(trace.entries.size(), 1u);
  EXPECT_EQ(trace.entries[0].direction, 1);
  EXPECT_EQ(trace.entries[0].text, "?ver\r");
}

// Thirty characters fill cells 33 to 62 and the zero takes 63, the last cell of the mailbox. The
// 0xAB in the answer semaphore reveals a write that runs too far, and the 'q' shows that an empty
// text still writes its zero.
TEST_F(Exchange, EmptyAndThirtyCharacterTextsEndInsideTheMailbox) {
  w.Cell(33) = 'q';
  card.WriteLine("");
  EXPECT_EQ(w.Cell(33), 0);
  EXPECT_EQ(trace.entries.at(0).text, "");
  w.Cell(DPR_CMD_SEM) = 0xFF;
  w.Cell(DPR_ANS_SEM) = 0xAB;
  card.WriteLine(std::string(30, 'c'));
  EXPECT_EQ(w.Cell(62), 'c');
  EXPECT_EQ(w.Cell(63), 0);
  EXPECT_EQ(w.Cell(DPR_ANS_SEM), 0xAB);
}

// With 31 characters the closing zero would need cell 64. An embedded zero would end the command
// early; its string is built with an explicit length because the literal would otherwise stop at
// "ab". Refusal comes before any access that changes a cell, the semaphore included.
TEST_F(Exchange, WriteLineRefusesTextsThatWouldOverrunTheMailbox) {
  const std::vector<std::uint8_t> before = w.dpram;
  for (const std::string& text : {std::string(31, 'c'), std::string("ab\0cd", 5)}) {
    try {
      card.WriteLine(text);
      ADD_FAILURE() << "accepted " << text.size() << " characters";
    } catch (const EWriteIFACE& e) {
      EXPECT_NE(e.Message().find("refused"), std::string::npos) << e.Message();
    }
  }
  EXPECT_EQ(w.dpram, before);
  EXPECT_TRUE(trace.entries.empty());
}

// After 500 ms WriteLine frees the mailbox itself, traces that, and then places the command as
// usual, which is why the semaphore ends at 0 again.
TEST_F(Exchange, BusyCommandMailboxIsForcedFreeOnceWithOneTrace) {
  w.Cell(DPR_CMD_SEM) = 0;  // the card never takes the command
  const std::uint32_t start = plat::TickCount();
  card.WriteLine("!x\r");
  EXPECT_GE(ElapsedSince(start), 500u);
  ASSERT_EQ(trace.entries.size(), 2u);
  EXPECT_EQ(trace.entries[0].text, "DPRAM write timeout !! Semaphor vom API gesetzt");
  EXPECT_EQ(trace.entries[0].direction, 1);
  EXPECT_EQ(trace.entries[1].text, "!x\r");
  EXPECT_EQ(w.Cell(33), '!');
  EXPECT_EQ(w.Cell(DPR_CMD_SEM), 0);
}

// The first access of WriteLine is the read of the semaphore, so a closed card gives EReadIFACE
// and not EWriteIFACE.
TEST(ExchangeClosed, WriteLineBeforeOpenFailsOnTheSemaphoreRead) {
  CardProbe card;
  try {
    card.WriteLine("?ver\r");
    FAIL();
  } catch (const EReadIFACE& e) {
    EXPECT_EQ(e.Message(), "PCI read error!!");
  }
}

TEST_F(Exchange, QueuedLinesAreReadInOrderWithoutWaiting) {
  card.FLines->Push("A\r");
  card.FLines->Push("B\r");
  card.FLineEvent->SetEvent();
  // With no time to wait, the lines can come back only if the queue is looked at before the
  // deadline is.
  card.FTimeout = 0;
  std::string s;
  card.ReadLine(s);
  EXPECT_EQ(s, "A\r");
  card.ReadLine(s);
  EXPECT_EQ(s, "B\r");
  EXPECT_EQ(card.FReaders->Count(), 0);
  ASSERT_EQ(trace.entries.size(), 2u);
  EXPECT_EQ(trace.entries[1].direction, 0);
  EXPECT_EQ(trace.entries[1].text, "B\r");
}

// A signal is just a hint to look at the queue. Finding it empty, ReadLine must wait on until its
// deadline instead of returning an empty line as if it had been received.
TEST_F(Exchange, ReadLineTimesOutWithAnEmptyStringDespiteALeftoverLineEvent) {
  card.FLineEvent->SetEvent();  // outlived its line
  card.FTimeout = 60;
  std::string s = "old";
  try {
    card.ReadLine(s);
    FAIL();
  } catch (const EReadIFACE& e) {
    EXPECT_EQ(e.Message(), "Timeout read RS232 !");
  }
  EXPECT_EQ(s, "");
  EXPECT_EQ(card.FReaders->Count(), 0);
}

// Both lines are queued before the single SetEvent, so the second waiter must get its line without
// a signal of its own. The 10 s limit lies well below the 20 s time-out, which tells a prompt
// wake-up from an expired wait.
TEST_F(Exchange, SecondReadLineWaiterGetsTheSecondLineOfOneSignal) {
  card.FTimeout = 20000;
  auto first = std::async(std::launch::async, [&] { std::string s; card.ReadLine(s); return s; });
  auto second = std::async(std::launch::async, [&] { std::string s; card.ReadLine(s); return s; });
  AwaitReaders(card, 2);
  Sleep(20);  // let both reach their wait
  card.FLines->Push("one\r");
  card.FLines->Push("two\r");
  card.FLineEvent->SetEvent();  // two quick stores leave one signal
  const std::uint32_t start = plat::TickCount();
  const std::string a = first.get(), b = second.get();
  EXPECT_LT(ElapsedSince(start), 10000u) << "the second waiter waited for its time-out";
  // Either waiter may come first, so both pairings are accepted.
  EXPECT_TRUE((a == "one\r" && b == "two\r") || (a == "two\r" && b == "one\r")) << a << "|" << b;
}

TEST_F(Exchange, AbortReleasesAWaitingReadLine) {
  card.FTimeout = 20000;
  auto reader = std::async(std::launch::async, [&] {
    std::string s = "old";
    try {
      card.ReadLine(s);
    } catch (const EAbort&) {
      // ReadLine empties the string even when it is aborted; a surviving "old" would be returned
      // and fail the comparison.
      return s.empty() ? std::string("aborted") : s;
    }
    return std::string("returned");
  });
  AwaitReaders(card, 1);
  card.Abort();
  EXPECT_EQ(reader.get(), "aborted");
  EXPECT_EQ(card.FReaders->Count(), 0);
}

TEST_F(Exchange, AbortRacingTheStartOfAReadIsNeverLost) {
  // An abort that lands between the read's start and its wait still ends it.
  card.FTimeout = 20000;
  // Repeated because the abort lands at a different point between count and wait from round to
  // round. If a round fails, the destructor of the future still blocks until the read has timed
  // out, so the card outlives the thread.
  for (int round = 0; round < 50; ++round) {
    std::atomic<bool> started{false};
    auto reader = std::async(std::launch::async, [&] {
      started = true;
      std::string s;
      try {
        card.ReadLine(s);
      } catch (const EAbort&) {
        return true;
      }
      return false;
    });
    while (!started) SwitchToThread();
    while (card.FReaders->Count() == 0) SwitchToThread();
    card.Abort();  // once: the read may not have reached its wait yet
    ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "round " << round;
    ASSERT_TRUE(reader.get()) << "round " << round;
  }
}

// An abort applies to reads already in progress. Both calls must therefore run into their 60 ms
// time-out, with EReadIFACE and not EAbort.
TEST_F(Exchange, AbortWhileNobodyWaitsIsNotRemembered) {
  card.Abort();
  card.FAbortEvent->SetEvent();  // even a stale signal does not abort a new read
  card.FTimeout = 60;
  EXPECT_THROW({ std::string s; card.ReadLine(s); }, EReadIFACE);
  EXPECT_THROW({ std::string s; card.ReadAnswer(s); }, EReadIFACE);
}

// The helper thread routes the answer once the call is counted. By then the pending flag must be
// set, since it marks that somebody is waiting for an answer; it is cleared again when the call
// returns.
TEST_F(Exchange, ReadAnswerReturnsTheStoredAnswerAsSoonAsItIsSignalled) {
  card.FTimeout = 20000;  // no wake handle: the wait is on the two events alone
  std::atomic<bool> pendingSeen{false};
  std::thread reader([&] {
    AwaitReaders(card, 1);
    pendingSeen = card.FAnswerPending->GetValue();
    card.RouteLine("@@@@ 1\r");
  });
  const std::uint32_t start = plat::TickCount();
  std::string s;
  card.ReadAnswer(s);
  reader.join();
  EXPECT_LT(ElapsedSince(start), 10000u) << "answer returned only after the time-out";
  EXPECT_EQ(s, "@@@@ 1\r");
  EXPECT_TRUE(pendingSeen);
  EXPECT_FALSE(card.FAnswerPending->GetValue());
  EXPECT_EQ(card.FReaders->Count(), 0);
  ASSERT_EQ(trace.entries.size(), 1u);
  EXPECT_EQ(trace.entries[0].direction, 0);
}

// Both the old text and its signal are in place before the call, and ReadAnswer must drop them. On
// a time-out it leaves the caller's string alone, whereas ReadLine empties it.
TEST_F(Exchange, ReadAnswerIgnoresAnEarlierCommandsLateAnswer) {
  card.FAnswer->SetValue("T999\r");
  card.FAnswerEvent->SetEvent();
  card.FTimeout = 60;
  std::string s = "mine";
  try {
    card.ReadAnswer(s);
    FAIL();
  } catch (const EReadIFACE& e) {
    EXPECT_EQ(e.Message(), "Timeout read RS232 !");
  }
  EXPECT_EQ(s, "mine");
  EXPECT_FALSE(card.FAnswerPending->GetValue());
  EXPECT_EQ(card.FReaders->Count(), 0);
}

TEST_F(Exchange, ReadAnswerAbortLeavesTheStringUnchanged) {
  card.FTimeout = 20000;
  auto reader = std::async(std::launch::async, [&] {
    std::string s = "mine";
    try {
      card.ReadAnswer(s);
    } catch (const EAbort&) {
    }
    return s;
  });
  AwaitReaders(card, 1);
  card.Abort();
  EXPECT_EQ(reader.get(), "mine");
  EXPECT_FALSE(card.FAnswerPending->GetValue());
}

// The handler sleeps 120 ms against a time-out of 50, so the deadline has passed when it returns.
// As the handle stays signalled, a wait that did not check the deadline then would run the handler
// again and count a second wake.
TEST_F(Exchange, WakeHandlerRunsAndADeadlinePassedInItEndsTheWait) {
  plat::TEvent wake(plat::TEvent::Reset::Manual, true);  // stays signalled
  card.FWakeHandle = wake.Handle();
  int wakes = 0;
  card.OnWake = [&] {
    ++wakes;
    Sleep(120);
  };
  card.FTimeout = 50;
  std::string s = "mine";
  EXPECT_THROW(card.ReadAnswer(s), EReadIFACE);
  EXPECT_EQ(wakes, 1);
  EXPECT_EQ(s, "mine");
}

// The handler runs inside ReadAnswer, so its exception unwinds through the call. The pending flag
// and the reader count must be restored on that path too, or later calls would start from a wrong
// state.
TEST_F(Exchange, ExceptionFromTheWakeHandlerPassesOut) {
  plat::TEvent wake(plat::TEvent::Reset::Manual, true);
  card.FWakeHandle = wake.Handle();
  card.OnWake = [] { throw EInitIFACE("wake"); };
  std::string s;
  EXPECT_THROW(card.ReadAnswer(s), EInitIFACE);
  EXPECT_FALSE(card.FAnswerPending->GetValue());
  EXPECT_EQ(card.FReaders->Count(), 0);
}

// ClearInput takes one line by an ordinary read, which is traced, and drops the rest untraced. Its
// own time-out of 100 stays in FTimeout for the caller. Setting 0 afterwards makes the check for
// an empty queue immediate.
TEST_F(Exchange, ClearInputDropsQueuedLinesAndKeeps100AsTimeout) {
  card.FLines->Push("a\r");
  card.FLines->Push("b\r");
  card.ClearInput();
  EXPECT_EQ(card.FTimeout, 100);
  card.FTimeout = 0;
  EXPECT_THROW({ std::string s; card.ReadLine(s); }, EReadIFACE);
  ASSERT_EQ(trace.entries.size(), 1u);  // the line ClearInput read was traced
  EXPECT_EQ(trace.entries[0].text, "a\r");
}

// The caller's 5000 ms must not apply, so the elapsed time has to lie between 100 ms and well
// under 5 s. The time-out inside ClearInput does not reach the caller.
TEST_F(Exchange, ClearInputOnAnEmptyQueueWaitsItsOwnTimeOut) {
  card.FTimeout = 5000;
  const std::uint32_t start = plat::TickCount();
  card.ClearInput();
  EXPECT_GE(ElapsedSince(start), 100u);
  EXPECT_LT(ElapsedSince(start), 4000u);
  EXPECT_EQ(card.FTimeout, 100);
}

// The wait of ClearInput could explain 100 ms at most, so the 500 come from a pause in Reset,
// whatever the argument of 42. Both halves of the abort state, flag and event, must be cleared.
TEST_F(Exchange, ResetPausesClearsInputAndTheAbortState) {
  card.FAbortRequested = true;
  card.FAbortEvent->SetEvent();
  card.FLines->Push("x\r");
  card.FLines->Push("y\r");
  const std::uint32_t start = plat::TickCount();
  card.Reset(42);
  EXPECT_GE(ElapsedSince(start), 500u);
  EXPECT_FALSE(card.FAbortRequested);
  EXPECT_EQ(card.FAbortEvent->WaitFor(0), static_cast<DWORD>(WAIT_TIMEOUT));
  EXPECT_EQ(card.FTimeout, 100);
  card.FTimeout = 0;
  EXPECT_THROW({ std::string s; card.ReadLine(s); }, EReadIFACE);
}

// Cancel sets the flag but leaves the event unsignalled, and the flag by itself does not stop a
// read that finds a line.
TEST_F(Exchange, CancelOnlyRequestsAnAbort) {
  card.Cancel();
  EXPECT_TRUE(card.FAbortRequested);
  EXPECT_EQ(card.FAbortEvent->WaitFor(0), static_cast<DWORD>(WAIT_TIMEOUT));
  card.FLines->Push("z\r");
  std::string s;
  card.ReadLine(s);  // no wait reacts to it
  EXPECT_EQ(s, "z\r");
}

TEST_F(Exchange, CommandMailboxKeptBusyAfterItsForcedFreeEndsWithAnError) {
  w.Cell(DPR_CMD_SEM) = 0;
  // A card that clears the semaphore again as soon as the host forces it
  // free: the forced-free trace comes right after the host's write.
  std::atomic<bool> cardClears{true};
  // Replaces the handler that the fixture attached, so it has to record the entries itself. It
  // runs on the writing thread, inside WriteLine, before the mailbox is looked at again.
  card.OnTrace = [&](TIFACE_GER*, std::int32_t d, const std::string& t) {
    trace.entries.push_back({d, t});
    if (cardClears) w.Cell(DPR_CMD_SEM) = 0;
  };
  auto write = std::async(std::launch::async, [&] {
    try {
      card.WriteLine("!x\r");
    } catch (const EWriteIFACE& e) {
      return e.Message();
    }
    return std::string("written");
  });
  // A bounded wait first, because get() would block for good on a WriteLine that keeps retrying.
  const bool ended = write.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  cardClears = false;  // lets a WriteLine that never gives up end after all
  EXPECT_TRUE(ended) << "WriteLine keeps forcing the mailbox free";
  EXPECT_NE(write.get().find("command mailbox busy"), std::string::npos);
  ASSERT_FALSE(trace.entries.empty());
  EXPECT_EQ(trace.entries[0].text, "DPRAM write timeout !! Semaphor vom API gesetzt");
  // If WriteLine was still running at the limit, clearing the flag has let it place the command
  // after all, and these checks would say nothing about giving up.
  if (ended) {
    EXPECT_EQ(trace.entries.size(), 1u) << "forced free more than once, or the command traced";
    EXPECT_EQ(w.Cell(DPR_CMD_TEXT), 0) << "the command was placed";
    EXPECT_EQ(w.Cell(DPR_DOORBELL), 0);
  }
}

// Abort must be used up by one reader and leave the other waiting. Which of the two it hits is
// open, so the results are sorted before they are compared.
TEST_F(Exchange, OneAbortEndsExactlyOneOfTwoWaitingReads) {
  card.FTimeout = 20000;
  const auto read = [&] {
    std::string s;
    try {
      card.ReadLine(s);
    } catch (const EAbort&) {
      return std::string("aborted");
    }
    return s;
  };
  auto first = std::async(std::launch::async, read);
  auto second = std::async(std::launch::async, read);
  AwaitReaders(card, 2);
  Sleep(20);  // let both reach their wait
  card.Abort();
  const plat::Deadline oneLeft(10000);
  while (card.FReaders->Count() > 1 && !oneLeft.Expired()) Sleep(1);
  ASSERT_EQ(card.FReaders->Count(), 1);
  // A line signal without a line wakes the other reader: the abort was not
  // meant for it, so it waits on for a real line.
  card.FLineEvent->SetEvent();
  // Time for the remaining reader to wake and, if it wrongly took the abort as its own, to leave
  // before the real line arrives.
  Sleep(50);
  card.FLines->Push("line\r");
  card.FLineEvent->SetEvent();
  std::vector<std::string> results{first.get(), second.get()};
  std::sort(results.begin(), results.end());
  EXPECT_EQ(results, (std::vector<std::string>{"aborted", "line\r"}));
}

TEST_F(Exchange, AnInvalidWakeHandleIsLeftOutOfTheAnswerWait) {
  // Never a handle of this process: the three-object wait fails at once.
  const HANDLE invalid = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x00FFFFF0));
  // Confirms the premise: Windows rejects this handle. One bad handle makes a wait on several
  // objects fail as a whole, so ReadAnswer has to go on with its two events alone.
  ASSERT_EQ(WaitForSingleObject(invalid, 0), WAIT_FAILED);
  card.FWakeHandle = invalid;
  int wakes = 0;
  card.OnWake = [&] { ++wakes; };
  card.FTimeout = 20000;
  std::thread reader([&] {
    AwaitReaders(card, 1);
    // Delays the answer so that the call meets the failing wait first.
    Sleep(50);
    card.RouteLine("@@@@ 1\r");
  });
  const std::uint32_t start = plat::TickCount();
  std::string s;
  card.ReadAnswer(s);
  reader.join();
  EXPECT_LT(ElapsedSince(start), 10000u) << "the answer was seen only at the deadline";
  EXPECT_EQ(s, "@@@@ 1\r");
  // A failed wait must not be mistaken for a wake-up.
  EXPECT_EQ(wakes, 0);
}

// Holds the reader's routing of the first answer between its decision and
// its store, until released.
struct HeldAnswerCard : CardProbe {
  plat::TEvent decided{plat::TEvent::Reset::Manual};
  plat::TEvent release{plat::TEvent::Reset::Manual};
  std::atomic<bool> hold{true};
  // The exchange lets just the first caller see true, so the first answer is held and the second
  // passes straight through. The 10 s limit keeps a failed test from hanging the thread.
  void BeforeAnswerStored() override {
    if (!hold.exchange(false)) return;
    decided.SetEvent();
    release.WaitFor(10000);
  }
};

// The first answer is accepted while call one is pending, is held past that call's 200 ms
// time-out, and is stored while call two waits. Call two must recognise that the answer belongs to
// an earlier call and wait for "@@@@ 2".
TEST(ExchangeLateAnswer, AnAnswerRoutedForACallThatGaveUpIsNotTakenByTheNext) {
  HeldAnswerCard card;
  card.FTimeout = 200;
  auto first = std::async(std::launch::async, [&] {
    std::string s;
    try {
      card.ReadAnswer(s);
    } catch (const EReadIFACE&) {
      return std::string("timed out");
    }
    return s;
  });
  AwaitReaders(card, 1);
  std::thread reader([&] { card.RouteLine("@@@@ 1\r"); });  // routed for the first call, then held
  ASSERT_EQ(card.decided.WaitFor(10000), static_cast<DWORD>(WAIT_OBJECT_0));
  EXPECT_EQ(first.get(), "timed out");

  // Changed after the first call has ended, so it applies to the second one alone.
  card.FTimeout = 10000;
  auto second = std::async(std::launch::async, [&] {
    std::string s;
    card.ReadAnswer(s);
    return s;
  });
  AwaitReaders(card, 1);
  card.release.SetEvent();  // the late answer lands while the second call waits
  reader.join();
  // Gives the second call time to return the late answer by mistake before the right one is
  // routed.
  Sleep(50);
  card.RouteLine("@@@@ 2\r");
  EXPECT_EQ(second.get(), "@@@@ 2\r");
}

}  // namespace
