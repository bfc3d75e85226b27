// vornapanel's card worker against the simulated card, without a window:
// the console's commands go one at a time, each after the reply before (or
// after it was given up, when it then shows late); an output switched is
// read back and looped to the inputs; the open card is held for everyone
// else and free once closed; a card another holder has is shown as held.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CardWorker.h"
#include "iface/SimFixture.h"

using namespace vornapanel;

namespace {

constexpr int kCard = 173;  // this program's card (see SimFixture.h)

class CardWorkerTest : public SimFixture {
protected:
  void SetUp() override {
    SimFixture::SetUp();
    UseCard(kCard);
  }

  // The log's texts from the first one equal to `from` on.
  std::vector<std::string> TextsFrom(const std::string& from) {
    bool gap = false;
    std::vector<std::string> texts;
    for (const LogEntry& e : log_.Since(0, gap)) {
      if (texts.empty() && e.text != from) continue;
      texts.push_back(e.text);
    }
    return texts;
  }
  bool Logged(const std::string& text) {
    bool gap = false;
    for (const LogEntry& e : log_.Since(0, gap)) {
      if (e.text == text) return true;
    }
    return false;
  }
  void OpenCard(CardWorker& worker) {
    worker.Start();
    worker.RequestOpen(kCard);
    ASSERT_TRUE(Eventually([&] { return worker.View().identity == "V1.00 Vorna-PCI simulator"; }))
        << worker.View().status;
    EXPECT_TRUE(worker.View().open);
    EXPECT_EQ(worker.View().status, "Card 173 is open (interrupt service)");
  }

  ConsoleLog log_;
};

TEST_F(CardWorkerTest, SendsTheQueuedCommandsOneAtATimeEachAfterTheReplyBefore) {
  CardWorker worker(log_, [] {});
  OpenCard(worker);
  DrvXSim_SetReplyDelay(kCard, 50);
  worker.RequestCommand("?echo a");
  worker.RequestCommand("?echo b");
  worker.RequestCommand("?echo c");
  ASSERT_TRUE(Eventually([&] { return Logged("@@@@ c"); }));
  EXPECT_EQ(TextsFrom("> ?echo a"),
            (std::vector<std::string>{"> ?echo a", "@@@@ a", "> ?echo b", "@@@@ b", "> ?echo c", "@@@@ c"}));
}

TEST_F(CardWorkerTest, AReplyLaterThanTheLimitIsShownLateNeverAsTheReplyOfTheCommandWaitingNow) {
  CardWorker worker(log_, [] {});
  OpenCard(worker);
  DrvXSim_SetReplyDelay(kCard, static_cast<int>(ConsoleLog::kReplyLimitMs) + 400);
  worker.RequestCommand("?echo slow");
  worker.RequestCommand("?echo next");  // sent once ?echo slow was given up
  ASSERT_TRUE(Eventually([&] { return Logged("[late] @@@@ next"); }));
  DrvXSim_SetReplyDelay(kCard, 0);
  worker.RequestCommand("?echo fast");
  ASSERT_TRUE(Eventually([&] { return Logged("@@@@ fast"); }));
  const std::string gaveUp = " no reply within 1000 ms -- a reply that comes later is shown [late]";
  EXPECT_EQ(TextsFrom("> ?echo slow"),
            (std::vector<std::string>{"> ?echo slow", "\"?echo slow\":" + gaveUp, "> ?echo next", "[late] @@@@ slow",
                                      "\"?echo next\":" + gaveUp, "[late] @@@@ next", "> ?echo fast", "@@@@ fast"}));
}

TEST_F(CardWorkerTest, AnOutputIsReadBackAndLoopedToTheInputs) {
  CardWorker worker(log_, [] {});
  OpenCard(worker);
  worker.RequestOutput(3, true);
  ASSERT_TRUE(Eventually([&] {
    const CardValues v = worker.View().values;
    return v.ioValid && v.outputs == 0x0008 && v.inputs == 0x0008;
  }));
  worker.RequestOutput(0, true);
  worker.RequestOutput(3, false);
  ASSERT_TRUE(Eventually([&] {
    const CardValues v = worker.View().values;
    return v.outputs == 0x0001 && v.inputs == 0x0001;
  }));
  const CardValues v = worker.View().values;
  EXPECT_TRUE(v.blockValid) << v.blockError;
  EXPECT_EQ(v.channels[2], 0x3333);
  EXPECT_TRUE(v.countersValid) << v.countersError;
  EXPECT_EQ(v.counters[1], 0x020000u);
}

TEST_F(CardWorkerTest, TheOpenCardIsHeldForOthersAndFreeOnceClosed) {
  CardWorker worker(log_, [] {});
  OpenCard(worker);
  EXPECT_EQ(TIFACE_PCIT::ProbeCard(kCard), TCardPresence::Held);  // this thread is another holder's
  ASSERT_TRUE(Eventually([&] {
    const std::vector<CardEntry> cards = worker.View().cards;
    return cards == std::vector<CardEntry>{{kCard, CardState::kOpenHere}};
  }));
  worker.RequestClose();
  ASSERT_TRUE(Eventually([&] { return worker.View().status == "Card 173 closed"; }));
  EXPECT_FALSE(worker.View().open);
  EXPECT_EQ(worker.View().identity, "");
  EXPECT_EQ(TIFACE_PCIT::ProbeCard(kCard), TCardPresence::Free);
  ASSERT_TRUE(
      Eventually([&] { return worker.View().cards == std::vector<CardEntry>{{kCard, CardState::kFree}}; }));
}

TEST_F(CardWorkerTest, ACardHeldElsewhereIsShownHeldWithTheLibrarysText) {
  TIFACE_PCIT holder;
  holder.Open(0, kCard);
  CardWorker worker(log_, [] {});
  worker.Start();
  worker.RequestOpen(kCard);
  ASSERT_TRUE(Eventually([&] { return worker.View().statusIsError; }));
  const PanelView view = worker.View();
  EXPECT_FALSE(view.open);
  EXPECT_EQ(view.status,
            "Card 173 is held by another program: Failed to create mutex for Vorna-PCI !! (used by other application)");
  EXPECT_TRUE(Logged(view.status));
  ASSERT_TRUE(Eventually([&] { return worker.View().cards == std::vector<CardEntry>{{kCard, CardState::kHeld}}; }));
}

}  // namespace
