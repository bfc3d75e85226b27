// The holders under real concurrency: queue order, empty takes, a counter
// driven from several threads, a string never read half-written.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "iface/SyncHolders.h"

namespace {

TEST(SyncStringQueue, PopsInPushOrderWithDuplicatesAndEmptyStrings) {
  TSyncStringQueue q;
  for (const char* s : {"A\r", "", "A\r", "B\r"}) q.Push(s);
  std::string s = "stale";
  // Receives whether strings remain after the take: true after the first of four, false after the
  // last.
  bool more = false;
  q.Pop(s, more);
  EXPECT_EQ(s, "A\r");
  EXPECT_TRUE(more);
  q.Pop(s);
  EXPECT_EQ(s, "");
  q.Pop(s);
  EXPECT_EQ(s, "A\r");
  q.Pop(s, more);
  EXPECT_EQ(s, "B\r");
  EXPECT_FALSE(more);
}

TEST(SyncStringQueue, PopOnEmptyOrClearedQueueGivesEmptyAndQueueStaysUsable) {
  TSyncStringQueue q;
  std::string s = "stale";
  q.Pop(s);
  EXPECT_EQ(s, "");
  q.Push("x");
  q.Push("y");
  q.Clear();
  // Refilled so that an empty result proves Pop overwrote the string.
  s = "stale";
  bool more = true;
  q.Pop(s, more);
  EXPECT_EQ(s, "");
  EXPECT_FALSE(more);
  q.Push("z");
  q.Pop(s);
  EXPECT_EQ(s, "z");
}

// Only the order within one producer is checked, since the threads may interleave freely.
TEST(SyncStringQueue, ConcurrentProducersLoseNothingAndKeepEachProducersOrder) {
  TSyncStringQueue q;
  constexpr int kThreads = 4, kEach = 2000;
  std::vector<std::thread> producers;
  for (int t = 0; t < kThreads; ++t) {
    producers.emplace_back([&q, t] {
      for (int i = 0; i < kEach; ++i) q.Push(std::to_string(t) + ":" + std::to_string(i));
    });
  }
  std::vector<int> next(kThreads, 0);
  int taken = 0;
  std::string s;
  while (taken < kThreads * kEach) {
    q.Pop(s);
    // Producers never push an empty string, so empty here means nothing was queued yet and the
    // loop tries again.
    if (s.empty()) continue;
    // "2:17" splits into producer 2 and item 17, which must equal next[2]; a lost, repeated or
    // swapped item breaks the match.
    const int t = std::stoi(s.substr(0, s.find(':')));
    const int i = std::stoi(s.substr(s.find(':') + 1));
    ASSERT_EQ(i, next[t]) << s;
    ++next[t];
    ++taken;
  }
  for (auto& p : producers) p.join();
  q.Pop(s);
  EXPECT_EQ(s, "");
}

// The counter starts the threads at -1. Even threads pair each increment with a decrement, odd
// ones add 20000 and then take 20000 away, so every thread nets 0 and a lost update shows as a
// final value other than -1.
TEST(SyncRefCounter, DecrementBelowZeroAndConcurrentUseReturnsToStart) {
  TSyncRefCounter c;
  c.Decrement();
  EXPECT_EQ(c.Count(), -1);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&c, t] {
      for (int i = 0; i < 20000; ++i) {
        if (t % 2 == 0) {
          c.Increment();
          c.Decrement();
        } else {
          c.Increment();
        }
      }
      if (t % 2 == 1) {
        for (int i = 0; i < 20000; ++i) c.Decrement();
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(c.Count(), -1);
}

TEST(SyncString, ReaderNeverSeesAMixtureOfOldAndNew) {
  TSyncString value;
  // The two values differ in length as well as in letter, so a size from one with characters from
  // the other matches neither.
  const std::string a(4096, 'a'), b(8192, 'b');
  // Set before the writer starts; otherwise the first read could return the initial value, which
  // is neither a nor b.
  value.SetValue(a);
  std::atomic<bool> stop{false};
  std::thread writer([&] {
    for (int i = 0; i < 20000 && !stop; ++i) value.SetValue(i % 2 ? a : b);
    // The flag works both ways: the writer ends the reading loop here, and the reader sets it
    // after a mismatch to end the writer early.
    stop = true;
  });
  int checked = 0;
  std::string s;
  while (!stop) {
    value.GetValue(s);
    if (s != a && s != b) {
      stop = true;
      ADD_FAILURE() << "torn read of " << s.size() << " characters";
    }
    ++checked;
  }
  writer.join();
  // Guards against passing without a single read, should the writer finish before the loop begins.
  EXPECT_GT(checked, 0);
}

TEST(SyncFlag, SetOnOneThreadReadsOnAnother) {
  TSyncFlag flag;
  EXPECT_FALSE(flag.GetValue());
  // Joining at once completes the write before the flag is read, so the result does not depend on
  // timing.
  std::thread([&] { flag.SetValue(true); }).join();
  EXPECT_TRUE(flag.GetValue());
}

}  // namespace
