// Digital I/O, the data block and the counter block of an open simulated
// card: the values the card publishes come through, and each block's
// semaphore is handed back.
#include "CardProbe.h"
#include "SimFixture.h"

using namespace dpram;

namespace {

constexpr int kCard = 22;  // this program's card (see SimFixture.h)

class CardData : public SimFixture {
protected:
  void SetUp() override {
    SimFixture::SetUp();
    if (HasFatalFailure()) return;
    card = OpenSimCard(kCard, true);
  }
  void TearDown() override { card.reset(); }
  std::unique_ptr<CardProbe> card;
};

TEST_F(CardData, ChannelsStatusWordsAndCountersComeFromTheCard) {
  for (int c = 0; c < 4; ++c) DrvXSim_SetChannel(kCard, c, 0x1000 * (c + 1) + c);
  DrvXSim_SetStatusWord(kCard, 0, 0xBEEF);
  DrvXSim_SetStatusWord(kCard, 2, 0x0102);
  DrvXSim_SetCounter(kCard, 0, 0x123456);
  DrvXSim_SetCounter(kCard, 1, 0);
  DrvXSim_SetCounter(kCard, 2, 0xFFFFFF);
  // The block read first may still hold the values of the refresh before.
  card->ReadChannel(0);
  for (int c = 0; c < 4; ++c) EXPECT_EQ(card->ReadChannel(c), 0x1000 * (c + 1) + c);
  std::uint16_t s1 = 0, s2 = 0, s3 = 0;
  card->ReadStatusWords(s1, s2, s3);
  EXPECT_EQ(s1, 0xBEEF);
  EXPECT_EQ(s3, 0x0102);
  std::int32_t c1 = 0, c2 = 0, c3 = 0;
  card->ReadCounters(c1, c2, c3);
  card->ReadCounters(c1, c2, c3);
  EXPECT_EQ(c1, 0x123456);
  EXPECT_EQ(c2, 0);
  EXPECT_EQ(c3, 0xFFFFFF);
  EXPECT_GE(DrvXSim_CounterBlockRefreshes(kCard), 2);
}

TEST_F(CardData, CounterTimeOutHandsTheSemaphoreBack) {
  DrvXSim_SetCounterBlockMode(kCard, DRVXSIM_BLOCK_TIMEOUT);
  DrvXSim_WriteCell(kCard, DPR_COUNTER_SEM, 0x01);
  std::int32_t c1 = 9, c2 = 9, c3 = 9;
  EXPECT_THROW(card->ReadCounters(c1, c2, c3), EReadIFACE);
  EXPECT_EQ(DrvXSim_ReadCell(kCard, DPR_COUNTER_SEM), 0);
  EXPECT_EQ(c1 + c2 + c3, 0);
}

TEST_F(CardData, OutputsReachTheCardAndInputsComeBack) {
  card->WriteDigitalOutputs(0x00F0);
  card->SetDigitalOutput(0, 1);
  EXPECT_EQ(DrvXSim_GetDigitalOutputs(kCard), 0x00F1);
  DrvXSim_SetDigitalInputs(kCard, 0x1A2B);
  EXPECT_TRUE(Eventually([&] { return card->ReadDigitalInputs() == 0x1A2B; }));
}

// A card whose DPRAM window the toolkit maps only 1 KiB long (256 cells): the
// mailboxes and the data block are inside, the counter block is not.
class ShortWindow : public SimFixture {
protected:
  void SetUp() override {
    SimFixture::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_EQ(DrvXSim_SetDpramLength(kCard, 1024), 1);
    card = OpenSimCard(kCard, true);
  }
  void TearDown() override { card.reset(); }
  std::unique_ptr<CardProbe> card;
};

TEST_F(ShortWindow, CountersBeyondTheWindowAreRefusedTheRestWorks) {
  std::int32_t c1 = 9, c2 = 9, c3 = 9;
  try {
    card->ReadCounters(c1, c2, c3);
    ADD_FAILURE() << "counters read beyond the window";
  } catch (const EReadIFACE& e) {
    EXPECT_EQ(e.Message(), "PCI read error!!");
  }
  EXPECT_EQ(c1 + c2 + c3, 0);
  DrvXSim_SetChannel(kCard, 1, 0x2468);
  card->ReadChannel(1);  // may still hold the refresh before
  EXPECT_EQ(card->ReadChannel(1), 0x2468);
  EXPECT_EQ(DrvXSim_SetDpramLength(kCard, 16384), 0) << "changed under a connected device";
}

}  // namespace
