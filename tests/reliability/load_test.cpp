// Load: long runs of command round trips and of unsolicited lines, in polling
// mode, in interrupt mode and in interrupt mode with a late interrupt (the
// reader then fetches lines before the card's interrupt is taken). Every line
// must arrive exactly once, in order, at the reader it belongs to; several
// ReadLine callers sharing one stream get each line exactly once between them.
//
// Threads: the test's main thread owns the card object; producer and consumer
// threads are joined before it is destroyed.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "SimCard.h"
#include "Soak.h"
#include "platform/Deadline.h"
#include "simulator/include/DrvXSim.h"

using namespace soak;

namespace {

struct LoadMode {
  const char* name;
  Service service;
  int interruptDelayUs;
};

class Load : public SimCardTest, public ::testing::WithParamInterface<LoadMode> {
protected:
  void SetUp() override {
    SimCardTest::SetUp();
    UseService(GetParam().service);
    DrvXSim_SetInterruptDelay(Card(), GetParam().interruptDelayUs);
    card = OpenCard();
  }
  void TearDown() override {
    if (card) TimedDestroy(card);
    SimCardTest::TearDown();
  }
  std::string Name(const char* what) const { return std::string(what) + "/" + GetParam().name; }

  // Lines still queued in the object: each is one that reached no reader.
  int StrayLines() {
    card->FTimeout = 20;
    int stray = 0;
    for (;;) {
      std::string line;
      try {
        card->ReadLine(line);
        ++stray;
      } catch (const EReadIFACE&) {
        return stray;
      }
    }
  }

  std::unique_ptr<TIFACE_PCIT> card;
};

TEST_P(Load, EveryRoundTripGetsItsOwnAnswer) {
  const int runs = 150 * Scale();
  int wrong = 0;
  std::string firstWrong;
  for (int i = 0; i < runs; ++i) {
    const std::string tag = "rt" + std::to_string(i);
    const std::string answer = EchoRoundTrip(*card, tag);
    if (answer != EchoAnswer(tag)) {
      if (wrong++ == 0) firstWrong = tag + " -> " + answer;
    }
  }
  const int stray = StrayLines();
  Report({Name("round trips"), runs, runs, 0, wrong, 0, stray, 0, ""});
  EXPECT_EQ(wrong, 0) << "first: " << firstWrong;
  EXPECT_EQ(stray, 0);
}

TEST_P(Load, UnsolicitedLinesArriveOnceAndInOrder) {
  const int lines = 300 * Scale();
  std::atomic<bool> producerOk{true};
  std::thread producer([&] {
    for (int n = 0; n < lines && producerOk; ++n) producerOk = PostNumberedLine(n, 4);
  });
  StreamCheck check(lines);
  const plat::Deadline limit(static_cast<std::uint32_t>(10000 + 40 * lines));
  int timeouts = 0;
  while (check.Received() + check.Foreign() < lines && !limit.Expired()) {
    if (!ReadNumberedLine(*card, check)) ++timeouts;  // the producer was slower than the time limit
  }
  producer.join();
  ASSERT_TRUE(producerOk);
  const int stray = StrayLines();
  Report({Name("unsolicited lines"), 1, lines, 0, check.Lost(), check.Duplicated(), check.Foreign() + stray, 0,
          "out of order " + std::to_string(check.OutOfOrder()) + ", read time-outs " + std::to_string(timeouts)});
  EXPECT_EQ(check.Lost(), 0);
  EXPECT_EQ(check.Duplicated(), 0);
  EXPECT_EQ(check.OutOfOrder(), 0);
  EXPECT_EQ(check.Foreign() + stray, 0);
}

// Answers and unsolicited lines mixed in one mailbox: lines that arrive while
// an answer is awaited go to the line queue, answers to their ReadAnswer.
TEST_P(Load, AnswersAndLinesInterleavedKeepTheirReaders) {
  const int runs = 100 * Scale();
  const int lines = 2 * runs;
  int wrong = 0;
  for (int i = 0; i < runs; ++i) {
    ASSERT_TRUE(PostBytes(NumberedLine(2 * i)));
    ASSERT_TRUE(PostBytes(NumberedLine(2 * i + 1)));
    const std::string tag = "mix" + std::to_string(i);
    if (EchoRoundTrip(*card, tag) != EchoAnswer(tag)) ++wrong;
  }
  StreamCheck check(lines);
  card->FTimeout = 500;
  CollectLines(*card, check, lines, lines + 10);
  const int stray = StrayLines();
  Report({Name("interleaved"), runs, runs + lines, 0, check.Lost() + wrong, check.Duplicated(),
          check.Foreign() + stray, 0, "answers wrong " + std::to_string(wrong)});
  EXPECT_EQ(wrong, 0);
  EXPECT_EQ(check.Lost(), 0);
  EXPECT_EQ(check.Duplicated(), 0);
  EXPECT_EQ(check.OutOfOrder(), 0);
  EXPECT_EQ(check.Foreign() + stray, 0);
}

TEST_P(Load, SeveralReadLineCallersShareOneStream) {
  constexpr int kCallers = 4;
  const int lines = 200 * Scale();
  std::atomic<int> taken{0};
  std::vector<StreamCheck> checks(kCallers, StreamCheck(lines));
  std::vector<std::thread> callers;
  const plat::Deadline limit(static_cast<std::uint32_t>(10000 + 40 * lines));
  for (int c = 0; c < kCallers; ++c) {
    callers.emplace_back([&, c] {
      while (taken < lines && !limit.Expired()) {
        std::string line;
        try {
          card->ReadLine(line);
          checks[static_cast<std::size_t>(c)].Seen(LineNumber(line));
          ++taken;
        } catch (const EReadIFACE&) {
        }
      }
    });
  }
  bool producerOk = true;
  for (int n = 0; n < lines && producerOk; ++n) producerOk = PostNumberedLine(n, 4);
  for (auto& t : callers) t.join();
  ASSERT_TRUE(producerOk);
  StreamCheck all(lines);
  int callersServed = 0;
  int outOfOrder = 0;
  for (const auto& c : checks) {
    all.Merge(c);
    outOfOrder += c.OutOfOrder();
    callersServed += c.Received() > 0 ? 1 : 0;
  }
  Report({Name("shared ReadLine"), kCallers, lines, 0, all.Lost(), all.Duplicated(), all.Foreign(), 0,
          "callers served " + std::to_string(callersServed) + ", out of order within a caller " +
              std::to_string(outOfOrder)});
  EXPECT_EQ(all.Lost(), 0);
  EXPECT_EQ(all.Duplicated(), 0);
  EXPECT_EQ(all.Foreign(), 0);
  EXPECT_EQ(outOfOrder, 0);
}

INSTANTIATE_TEST_SUITE_P(Modes, Load,
                         ::testing::Values(LoadMode{"Polling", Service::Polling, 0},
                                           LoadMode{"Interrupt", Service::Interrupt, 0},
                                           LoadMode{"InterruptLate", Service::Interrupt, 3000}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
