// Digital I/O, the data block and the counter block as the emulated card
// keeps them, with the semaphore hand-over seen from the host's side.
#include "SimTestSupport.h"

using simtest::ConnectedCard;
using simtest::WaitUntil;

namespace {

class DataBlock : public ConnectedCard {
protected:
  // Words lie low byte first: cells 2 and 3 holding 0x34 and 0x12 read as 0x1234.
  std::uint16_t HostWord(int cell) const { return static_cast<std::uint16_t>(HostCell(cell) | HostCell(cell + 1) << 8); }
  // A counter takes three cells from 3073 on, low byte first. Counter 2 starts at 3079 and has its
  // top byte in 3081.
  std::uint32_t HostCounter(int k) const { return HostWord(3073 + 3 * k) | static_cast<std::uint32_t>(HostCell(3075 + 3 * k)) << 16; }
};

// The host writes outputs to cells 2 and 3 and reads inputs from cells 0 and 1. Cells 2 and 3 are
// written once, so the last wait can see 0x1234 only if the loopback is live again.
TEST_F(DataBlock, InputsFollowOutputsUntilFixed) {
  SetHostCell(2, 0x34);
  SetHostCell(3, 0x12);
  EXPECT_TRUE(WaitUntil([&] { return HostWord(0) == 0x1234; }));
  EXPECT_EQ(DrvXSim_GetDigitalOutputs(0), 0x1234);
  DrvXSim_SetDigitalInputs(0, 0x1A2B);
  EXPECT_TRUE(WaitUntil([&] { return HostWord(0) == 0x1A2B; }));
  DrvXSim_SetDigitalLoopback(0);
  EXPECT_TRUE(WaitUntil([&] { return HostWord(0) == 0x1234; }));
}

TEST_F(DataBlock, BlockIsRefreshedOnlyAfterHostHandsItBack) {
  ASSERT_TRUE(WaitUntil([&] { return HostCell(4) == 0xFF; }));
  EXPECT_EQ(HostWord(5), 0x1111);
  EXPECT_EQ(HostWord(11), 0x4444);
  EXPECT_EQ(HostWord(13), 1);
  // Taken while cell 4 is 0xFF, when the block belongs to the host, so the count cannot move
  // before the semaphore is cleared.
  const int refreshes = DrvXSim_DataBlockRefreshes(0);
  DrvXSim_SetChannel(0, 1, 0xBEEF);
  DrvXSim_SetStatusWord(0, 2, 0x0102);
  Sleep(10);
  EXPECT_EQ(HostWord(7), 0x2222);  // not yet handed back: unchanged
  EXPECT_EQ(DrvXSim_DataBlockRefreshes(0), refreshes);
  SetHostCell(4, 0);
  ASSERT_TRUE(WaitUntil([&] { return HostCell(4) == 0xFF; }));
  EXPECT_EQ(HostWord(7), 0xBEEF);
  EXPECT_EQ(HostWord(17), 0x0102);
  EXPECT_EQ(DrvXSim_DataBlockRefreshes(0), refreshes + 1);
}

// The semaphore still goes round in this mode, so a host sees a healthy hand-over with stale data
// in it.
TEST_F(DataBlock, FrozenBlockIsHandedOverWithOldValues) {
  ASSERT_TRUE(WaitUntil([&] { return HostCell(4) == 0xFF; }));
  DrvXSim_SetDataBlockMode(0, DRVXSIM_BLOCK_FROZEN);
  DrvXSim_SetChannel(0, 0, 0x9999);
  SetHostCell(4, 0);
  ASSERT_TRUE(WaitUntil([&] { return HostCell(4) == 0xFF; }));
  EXPECT_EQ(HostWord(5), 0x1111);
}

TEST_F(DataBlock, TimedOutBlocksNeverSetTheirSemaphore) {
  ASSERT_TRUE(WaitUntil([&] { return HostCell(4) == 0xFF && HostCell(3072) == 0xFF; }));
  DrvXSim_SetDataBlockMode(0, DRVXSIM_BLOCK_TIMEOUT);
  DrvXSim_SetCounterBlockMode(0, DRVXSIM_BLOCK_TIMEOUT);
  // Read without a wait: the mode call itself has to clear both semaphores before it returns.
  EXPECT_EQ(HostCell(4), 0);
  EXPECT_EQ(HostCell(3072), 0);
  EXPECT_FALSE(WaitUntil([&] { return HostCell(4) != 0 || HostCell(3072) != 0; }, 50));
  // Only the data block goes back to live, which shows that the mode is not final.
  DrvXSim_SetDataBlockMode(0, DRVXSIM_BLOCK_LIVE);
  EXPECT_TRUE(WaitUntil([&] { return HostCell(4) == 0xFF; }));
}

TEST_F(DataBlock, CountersAreTwentyFourBitsUnderTheirOwnSemaphore) {
  ASSERT_TRUE(WaitUntil([&] { return HostCell(3072) == 0xFF; }));
  EXPECT_EQ(HostCounter(0), 0x010000u);
  EXPECT_EQ(HostCounter(2), 0x030000u);
  DrvXSim_SetCounter(0, 1, 0xABCDEF);
  DrvXSim_SetCounter(0, 2, 0x7123456);  // only 24 bits are kept
  SetHostCell(3072, 0);
  ASSERT_TRUE(WaitUntil([&] { return HostCell(3072) == 0xFF; }));
  EXPECT_EQ(HostCounter(1), 0xABCDEFu);
  EXPECT_EQ(HostCounter(2), 0x123456u);
  EXPECT_EQ(HostCell(4), 0xFF);  // the data block was not touched
}

}  // namespace
