// The read contract on a card object without a reader thread (the test plays
// the reader's part): limits that belong to the call and leave FTimeout
// alone, time-outs told by their type, the sticky shutdown, and the settle
// of ClearInput that lets an abort through. Threads that wait in a read are
// joined before the object is freed.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <thread>
#include <string>
#include <vector>

#include "CardProbe.h"
#include "platform/Deadline.h"

using namespace dpram;

namespace {

std::uint32_t ElapsedSince(std::uint32_t start) { return plat::TickCount() - start; }

class ReadContract : public ::testing::Test {
protected:
  ReadContract() { w.AttachTo(card); }

  // Waits (bounded) until `n` reads are counted in progress.
  void AwaitReaders(int n) {
    const plat::Deadline limit(10000);
    while (card.FReaders->Count() < n && !limit.Expired()) Sleep(1);
    ASSERT_EQ(card.FReaders->Count(), n);
  }

  CardProbe card;
  FakeWindows w;
};

// Each wait with a limit of its own: how it is made to run out here.
struct LimitCase {
  const char* name;
  std::function<void(CardProbe&, std::uint32_t)> wait;
};

class OwnLimit : public ReadContract, public ::testing::WithParamInterface<LimitCase> {};

TEST_P(OwnLimit, RunsOutAfterItsOwnLimitWithATimeOutAndStoresNothing) {
  // A limit stored by another client (or by an old-form operation) must not
  // lengthen the call's own.
  card.FTimeout = 20000;
  const std::uint32_t start = plat::TickCount();
  EXPECT_THROW(GetParam().wait(card, 30), ETimeoutIFACE);
  const std::uint32_t spent = ElapsedSince(start);
  EXPECT_GE(spent + 2, 30u);  // tick granularity
  EXPECT_LT(spent, 5000u) << "waited for FTimeout";
  EXPECT_EQ(card.FTimeout.load(), 20000);
  EXPECT_EQ(card.FReaders->Count(), 0);
}

const LimitCase kLimitCases[] = {
    {"ReadLine", [](CardProbe& c, std::uint32_t ms) { std::string s; c.ReadLine(s, ms); }},
    {"ReadAnswer", [](CardProbe& c, std::uint32_t ms) { std::string s; c.ReadAnswer(s, ms); }},
    // The data block's semaphore stays clear: its wait runs out.
    {"ReadChannel", [](CardProbe& c, std::uint32_t ms) { c.ReadChannel(1, ms); }},
    {"ReadStatusWords",
     [](CardProbe& c, std::uint32_t ms) {
       std::uint16_t a, b, d;
       c.ReadStatusWords(a, b, d, ms);
     }},
    {"ReadCounters",
     [](CardProbe& c, std::uint32_t ms) {
       std::int32_t a, b, d;
       c.ReadCounters(a, b, d, ms);
     }},
};
INSTANTIATE_TEST_SUITE_P(Waits, OwnLimit, ::testing::ValuesIn(kLimitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& info) { return std::string(info.param.name); });

// Two threads on one object: one reads with a short limit of its own while
// the other stores long limits into FTimeout, directly and through the old
// forms of ClearInput and the data-block read. The short reads stay short.
TEST_F(ReadContract, AnotherThreadsStoresIntoFTimeoutNeverLengthenAReadsOwnLimit) {
  std::atomic<bool> storing{true};
  std::thread other([&] {
    while (storing) {
      card.FTimeout = 20000;
      card.ClearInput();  // stores 100
      card.FTimeout = 20000;
      w.Cell(DPR_DATA_SEM) = 0xFF;
      card.ReadChannel(1);  // stores 500
    }
  });
  std::uint32_t longest = 0;
  for (int i = 0; i < 40; ++i) {
    const std::uint32_t start = plat::TickCount();
    std::string s;
    try {
      card.ReadLine(s, 10);
    } catch (const ETimeoutIFACE&) {
    }
    const std::uint32_t spent = ElapsedSince(start);
    longest = spent > longest ? spent : longest;
  }
  storing = false;
  other.join();
  EXPECT_LT(longest, 400u) << "a 10 ms read waited for a limit stored by the other thread";
}

TEST_F(ReadContract, ZeroLooksOnceAndForeverOutlastsAShortStoredLimit) {
  card.FLines->Push("queued\r");
  std::string s;
  card.ReadLine(s, 0);
  EXPECT_EQ(s, "queued\r");
  EXPECT_THROW(card.ReadLine(s, 0), ETimeoutIFACE);

  card.FTimeout = 1;
  auto reader = std::async(std::launch::async, [&] {
    std::string line;
    card.ReadLine(line, TIFACE_GER::kWaitForever);
    return line;
  });
  AwaitReaders(1);
  Sleep(100);  // far past the stored limit
  card.FLines->Push("late\r");
  card.FLineEvent->SetEvent();
  ASSERT_EQ(reader.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(reader.get(), "late\r");
}

TEST_F(ReadContract, OnlyTheTimeOutIsATimeOut) {
  std::string s;
  EXPECT_THROW(card.ReadLine(s, 0), ETimeoutIFACE);
  CardProbe unmapped;  // no DPRAM: the data block's read fails, it does not time out
  try {
    unmapped.ReadChannel(1, 0);
    ADD_FAILURE() << "read a channel without a DPRAM";
  } catch (const ETimeoutIFACE&) {
    ADD_FAILURE() << "a read failure counted as a time-out";
  } catch (const EReadIFACE& e) {
    EXPECT_EQ(e.Message(), "PCI read error!!");
  }
}

TEST_F(ReadContract, ShutdownReleasesEveryWaitingReadAndEveryLaterOne) {
  w.Cell(DPR_DATA_SEM) = 0;  // the data block never comes
  const auto aborted = [](std::function<void()> read) {
    return std::async(std::launch::async, [read] {
      try {
        read();
      } catch (const EAbort&) {
        return true;
      }
      return false;
    });
  };
  // Long limits of their own: a read the shutdown missed ends by its limit
  // and shows as not aborted, instead of hanging the test.
  constexpr std::uint32_t kLong = 20000;
  std::vector<std::future<bool>> reads;
  for (int i = 0; i < 3; ++i) reads.push_back(aborted([&] { std::string s; card.ReadLine(s, kLong); }));
  reads.push_back(aborted([&] { std::string s; card.ReadAnswer(s, kLong); }));
  AwaitReaders(4);
  reads.push_back(aborted([&] { card.ReadChannel(0, kLong); }));
  Sleep(50);  // all of them in their waits
  std::thread([&] { card.Shutdown(); }).join();  // from another thread, returning at once
  for (auto& read : reads) {
    EXPECT_EQ(read.wait_for(std::chrono::seconds(10)), std::future_status::ready) << "a read was not released";
    EXPECT_TRUE(read.get());
  }
  // Sticky: later reads end at once, even with a line queued.
  card.Shutdown();
  card.FLines->Push("queued\r");
  card.FLineEvent->SetEvent();
  std::string s = "old";
  EXPECT_THROW(card.ReadLine(s, kLong), EAbort);
  EXPECT_EQ(s, "");
  EXPECT_THROW(card.ReadAnswer(s, kLong), EAbort);
  EXPECT_THROW(card.ReadLine(s), EAbort);
  EXPECT_THROW(card.ClearInput(kLong), EAbort);
  w.Cell(DPR_DATA_SEM) = 0xFF;
  EXPECT_THROW(card.ReadChannel(0, kLong), EAbort);
  EXPECT_EQ(card.FReaders->Count(), 0);
}

TEST_F(ReadContract, ClearInputWithASettleLetsAnAbortThroughAndStillClears) {
  card.FTimeout = 77;
  TraceLog trace;
  trace.Attach(card);
  // The line must come while the settle waits, past its look at the queue.
  // A settle held up past the pause (a busy machine) takes it as its own
  // line, traced as read: that round shows nothing and is run again.
  bool settleWaited = false;
  for (int round = 0; round < 5 && !settleWaited; ++round) {
    trace.entries.clear();
    auto clear = std::async(std::launch::async, [&] {
      try {
        card.ClearInput(20000);
      } catch (const EAbort&) {
        return true;
      }
      return false;
    });
    AwaitReaders(1);
    Sleep(50);  // let the settle reach its wait, past its look at the queue
    card.FLines->Push("left\r");  // no line event: the settle does not take it, its way out clears it
    card.Abort();
    ASSERT_EQ(clear.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const bool aborted = clear.get();
    settleWaited = trace.entries.empty();
    if (!settleWaited) {
      ASSERT_EQ(trace.entries.size(), 1u);
      EXPECT_EQ(trace.entries[0].text, "left\r");
      EXPECT_FALSE(aborted);
      continue;
    }
    EXPECT_TRUE(aborted) << "the abort was swallowed";
  }
  ASSERT_TRUE(settleWaited) << "the settle never reached its wait before the line came";
  std::string s;
  card.FLines->Pop(s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(card.FTimeout.load(), 77);

  // A settle that runs out clears as the old form does, and stores nothing.
  card.FLines->Push("a\r");
  card.FLines->Push("b\r");
  EXPECT_NO_THROW(card.ClearInput(0));
  card.FLines->Pop(s);
  EXPECT_EQ(s, "");
  EXPECT_EQ(card.FTimeout.load(), 77);
}

}  // namespace
