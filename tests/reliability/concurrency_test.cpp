// Concurrency: Abort and Cancel storms from other threads while reads are in
// progress, destruction right after a read returns, and SetPriority while the
// reader thread polls; repeated so that rare interleavings show. An abort may
// end a wait, but it must never lose, duplicate or misroute a line, never end
// the reader thread, and never hand a caller another command's answer.
//
// Threads: the test's main thread owns the card; storm, consumer and
// priority threads use it and are joined before it is destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "Resources.h"
#include "SimCard.h"
#include "Soak.h"
#include "platform/Deadline.h"
#include "simulator/include/DrvXSim.h"

using namespace soak;

namespace {

// Calls `poke` on the card from its own thread, once every `periodMs`,
// until stopped; counts the calls. (Faster storms only stretch the time a
// line takes: every abort that meets a copy sends the line back to the
// mailbox for the next pass.)
class Storm {
public:
  template <class Poke>
  explicit Storm(Poke poke, DWORD periodMs = 1) : thread_([this, poke, periodMs] {
      while (!stop_) {
        poke();
        ++calls_;
        Sleep(periodMs);
      }
    }) {}
  ~Storm() { Stop(); }
  long long Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    return calls_;
  }

private:
  std::atomic<bool> stop_{false};
  std::atomic<long long> calls_{0};
  std::thread thread_;
};

// Drops every line until the card has been quiet for 100 ms; unlike
// ClearInput it goes on when an abort ends one of its reads, and an aborted
// read does not start the quiet again (a storm that aborts every few
// milliseconds would otherwise keep it going for all its reads).
void Drain(TIFACE_PCIT& card) {
  constexpr std::uint32_t kQuietMs = 100;
  card.FTimeout = kQuietMs;
  plat::Deadline quiet(kQuietMs);
  for (int reads = 0; reads < 1000 && !quiet.Expired(); ++reads) {
    std::string line;
    try {
      card.ReadLine(line);
      quiet = plat::Deadline(kQuietMs);
    } catch (const EAbort&) {
    } catch (const EReadIFACE&) {
      break;
    }
  }
  card.FTimeout = 500;
}

class Concurrency : public SimCardTest, public ::testing::WithParamInterface<Service> {
protected:
  void SetUp() override {
    SimCardTest::SetUp();
    UseService(GetParam());
    card = OpenCard();
  }
  void TearDown() override {
    if (card) TimedDestroy(card);
    SimCardTest::TearDown();
  }
  std::string Name(const char* what) const { return std::string(what) + "/" + ServiceName(GetParam()); }
  std::unique_ptr<TIFACE_PCIT> card;
};

TEST_P(Concurrency, AbortAndCancelStormsLoseNoLine) {
  const int lines = 300 * Scale();
  std::atomic<bool> producerOk{true};
  std::thread producer([&] {
    for (int n = 0; n < lines && producerOk; ++n) producerOk = PostNumberedLine(n, 4);
  });
  Storm aborts([this] { card->Abort(); });
  Storm cancels([this] { card->Cancel(); });
  StreamCheck check(lines);
  long long aborted = 0;
  const plat::Deadline limit(static_cast<std::uint32_t>(20000 + 60 * lines));
  while (check.Received() + check.Foreign() < lines && !limit.Expired()) {
    try {
      ReadNumberedLine(*card, check);
    } catch (const EAbort&) {
      ++aborted;
    }
  }
  const long long storms = aborts.Stop() + cancels.Stop();
  producer.join();
  ASSERT_TRUE(producerOk);
  // The reader thread lived through it: the card still answers.
  EXPECT_EQ(EchoRoundTrip(*card, "after"), EchoAnswer("after"));
  Report({Name("abort/cancel storm, lines"), 1, lines, storms, check.Lost(), check.Duplicated(), check.Foreign(), 0,
          "reads aborted " + std::to_string(aborted)});
  EXPECT_EQ(check.Lost(), 0);
  EXPECT_EQ(check.Duplicated(), 0);
  EXPECT_EQ(check.OutOfOrder(), 0);
  EXPECT_EQ(check.Foreign(), 0);
  EXPECT_GT(aborted, 0) << "the storm never met a waiting read";
}

TEST_P(Concurrency, AbortStormNeverHandsOutAnotherCommandsAnswer) {
  constexpr std::uint32_t kAnswerGivenUpMs = 2000;
  const int runs = 40 * Scale();
  Storm aborts([this] { card->Abort(); }, 3);
  int wrong = 0;
  int givenUp = 0;
  long long aborted = 0;
  for (int i = 0; i < runs; ++i) {
    const std::string tag = "ab" + std::to_string(i);
    card->WriteLine("?echo " + tag + "\r");
    std::string answer;
    bool done = false;
    // An answer that met an abort is dropped with it and never comes: it is
    // given up once the card, which answers within milliseconds, has not
    // delivered it in kAnswerGivenUpMs of aborted reads.
    const plat::Deadline answerLimit(kAnswerGivenUpMs);
    for (int attempt = 0; attempt < 1000 && !done && !answerLimit.Expired(); ++attempt) {
      try {
        card->ReadAnswer(answer);
        done = true;
        if (answer != EchoAnswer(tag)) ++wrong;
      } catch (const EAbort&) {
        ++aborted;
      } catch (const EReadIFACE&) {
        ++givenUp;  // the answer met an abort and was dropped with it
        done = true;
      }
    }
    if (!done) ++givenUp;
    if (!done || answer != EchoAnswer(tag)) Drain(*card);
  }
  const long long storms = aborts.Stop();
  EXPECT_EQ(EchoRoundTrip(*card, "after"), EchoAnswer("after"));
  Report({Name("abort storm, answers"), runs, runs, storms, 0, 0, wrong, 0,
          "reads aborted " + std::to_string(aborted) + ", answers given up " + std::to_string(givenUp)});
  EXPECT_EQ(wrong, 0);
}

TEST_P(Concurrency, SetPriorityWhilePollingLosesNothing) {
  const int lines = 200 * Scale();
  const int priorities[] = {THREAD_PRIORITY_IDLE,         THREAD_PRIORITY_LOWEST,  THREAD_PRIORITY_BELOW_NORMAL,
                            THREAD_PRIORITY_NORMAL,       THREAD_PRIORITY_ABOVE_NORMAL, THREAD_PRIORITY_HIGHEST,
                            THREAD_PRIORITY_TIME_CRITICAL};
  std::atomic<int> next{0};
  Storm priority([&] { card->SetPriority(priorities[next++ % 7]); });
  StreamCheck check(lines);
  int wrong = 0;
  for (int n = 0; n < lines; ++n) {
    ASSERT_TRUE(PostNumberedLine(n, 4));
    ReadNumberedLine(*card, check);
    if (n % 4 == 0 && EchoRoundTrip(*card, "p" + std::to_string(n)) != EchoAnswer("p" + std::to_string(n))) ++wrong;
  }
  CollectLines(*card, check, lines, 20);
  const long long changes = priority.Stop();
  card->SetPriority(THREAD_PRIORITY_NORMAL);
  Report({Name("SetPriority while polling"), 1, lines + lines / 4, changes, check.Lost(), check.Duplicated(),
          check.Foreign() + wrong, 0, ""});
  EXPECT_EQ(check.Lost(), 0);
  EXPECT_EQ(check.Duplicated(), 0);
  EXPECT_EQ(check.OutOfOrder(), 0);
  EXPECT_EQ(wrong, 0);
}

// Each object is destroyed the moment its read returns, while its reader
// thread may still be in the middle of a pass.
TEST_P(Concurrency, DestructionRightAfterAReadReturns) {
  TimedDestroy(card);
  const ResourceCount before = CountResources();
  const int runs = 30 * Scale();
  int wrong = 0;
  std::uint32_t slowest = 0;
  for (int run = 0; run < runs; ++run) {
    auto fresh = OpenCard();
    std::string line;
    switch (run % 3) {
      case 0:
        wrong += EchoRoundTrip(*fresh, "d") == EchoAnswer("d") ? 0 : 1;
        break;
      case 1:
        PostBytes(NumberedLine(run));
        fresh->ReadLine(line);
        wrong += line == NumberedLine(run) ? 0 : 1;
        break;
      default:  // a read that timed out
        fresh->FTimeout = 20;
        try {
          fresh->ReadLine(line);
          ++wrong;
        } catch (const EReadIFACE&) {
        }
        break;
    }
    const std::uint32_t ms = TimedDestroy(fresh);
    slowest = ms > slowest ? ms : slowest;
  }
  const ResourceCount after = CountResourcesSettled(before);
  EXPECT_EQ(wrong, 0);
  EXPECT_LE(Leaked(before, after), LazyAllowance(runs)) << "before: " << Describe(before) << "; after: " << Describe(after);
  EXPECT_TRUE(CardMutexFree(Card()));
  EXPECT_LT(slowest, 2000u);
  Report({Name("destroy after read"), runs, runs, 0, 0, 0, wrong, Leaked(before, after),
          "slowest destroy " + std::to_string(slowest) + " ms"});
}

INSTANTIATE_TEST_SUITE_P(Modes, Concurrency, ::testing::Values(Service::Polling, Service::Interrupt),
                         [](const auto& info) { return std::string(ServiceName(info.param)); });

}  // namespace
