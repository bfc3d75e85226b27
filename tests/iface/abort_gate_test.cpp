// The abort gate with real waiting threads: one abort ends one read, and a
// close (or shut) that follows an abort after a gap still reaches every
// waiter left, however the one signal of the auto-reset event was consumed.
// Each waiter has a 20 s limit of its own, so a waiter the gate forgot ends
// by it and shows as "timed out" instead of hanging the test.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <vector>

#include "iface/AbortGate.h"
#include "platform/Deadline.h"

namespace {

constexpr DWORD kOwnLimitMs = 20000;
constexpr auto kBound = std::chrono::seconds(10);

enum class Ended { kAborted, kTimedOut };

class AbortGateTest : public ::testing::Test {
protected:
  // A read's wait as the card object makes it: the take at the top of each
  // turn, then the abort event.
  std::future<Ended> StartWaiter() {
    return std::async(std::launch::async, [this] {
      const TAbortGate::Waiter waiter(gate, event);
      ++inside;
      const plat::Deadline limit(kOwnLimitMs);
      for (;;) {
        if (waiter.TakeAbort()) return Ended::kAborted;
        if (event.WaitFor(limit.RemainingMs()) == WAIT_TIMEOUT) return Ended::kTimedOut;
      }
    });
  }
  void AwaitInside(int n) {
    const plat::Deadline limit(10000);
    while (inside < n && !limit.Expired()) Sleep(1);
    ASSERT_EQ(inside.load(), n);
    Sleep(20);  // let them reach their waits
  }

  TAbortGate gate;
  plat::TEvent event;  // auto-reset, as the card's abort event
  std::atomic<int> inside{0};
};

TEST_F(AbortGateTest, CloseAfterAnAbortAndAGapReleasesTheWaitersLeft) {
  std::vector<std::future<Ended>> waiters;
  for (int i = 0; i < 3; ++i) waiters.push_back(StartWaiter());
  AwaitInside(3);
  gate.Raise(event);  // one of them takes it and leaves
  Sleep(50);          // before the close: nothing is left to pass the signal on
  auto closed = std::async(std::launch::async, [this] { gate.Close(event); });
  ASSERT_EQ(closed.wait_for(kBound), std::future_status::ready) << "a waiter was released only by its own limit";
  for (auto& w : waiters) EXPECT_EQ(w.get(), Ended::kAborted);
}

TEST_F(AbortGateTest, ShutReleasesEveryWaiterAndStaysShut) {
  std::vector<std::future<Ended>> waiters;
  for (int i = 0; i < 4; ++i) waiters.push_back(StartWaiter());
  AwaitInside(4);
  gate.Shut(event);  // one signal for four waiters: each passes it on
  for (auto& w : waiters) {
    ASSERT_EQ(w.wait_for(kBound), std::future_status::ready) << "a waiter was not passed the signal";
    EXPECT_EQ(w.get(), Ended::kAborted);
  }
  EXPECT_TRUE(gate.IsShut());
  EXPECT_EQ(StartWaiter().get(), Ended::kAborted);  // a later read ends at once
  gate.Shut(event);                                 // again: harmless
  gate.Close(event);
}

TEST_F(AbortGateTest, OneAbortEndsOneOfTwoAndIsNotKeptForLater) {
  auto first = StartWaiter();
  auto second = StartWaiter();
  AwaitInside(2);
  gate.Raise(event);
  gate.Raise(event);  // two aborts for two waiters
  EXPECT_EQ(first.get(), Ended::kAborted);
  EXPECT_EQ(second.get(), Ended::kAborted);
  gate.Raise(event);  // nobody waits: not remembered
  const TAbortGate::Waiter later(gate, event);
  EXPECT_FALSE(later.TakeAbort());
}

}  // namespace
