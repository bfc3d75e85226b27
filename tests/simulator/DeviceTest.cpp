// The device side of the simulated toolkit: device names, windows, resources,
// parent objects and teardown of what was never set up.
#include "SimTestSupport.h"

using simtest::Calls;
using simtest::ConnectedCard;
using simtest::Dx;
using simtest::FreshMachine;

namespace {

// Cards in the machine, a device name to try, and whether that name should start.
struct NameCase {
  const char* cards;
  const char* name;
  bool starts;
};

class DeviceName : public ::testing::TestWithParam<NameCase> {
protected:
  void SetUp() override { FreshMachine(true); }
  // The card list outlives the test, so the usual single card 0 is put back.
  void TearDown() override { DrvXSim_SetCards("0"); }
};

TEST_P(DeviceName, StartsOnlyCardsTheMachineHolds) {
  ASSERT_EQ(DrvXSim_SetCards(GetParam().cards), 1);
  EXPECT_EQ(Dx().HwStartDevice(GetParam().name) != 0, GetParam().starts);
  // Running must agree with starting in both directions: a refused name may not be reported as
  // running.
  EXPECT_EQ(Dx().HwIsDeviceRunning(GetParam().name) != 0, GetParam().starts);
}

// A name must match exactly: upper and lower case count, the number may not be missing, and 00 is
// not taken for 0. An empty list is a machine with no cards, and 65535 is the highest card number.
INSTANTIATE_TEST_SUITE_P(Names, DeviceName,
                         ::testing::Values(NameCase{"0", "VornaPCI0", true}, NameCase{"0", "VornaPCI1", false},
                                           NameCase{"0,1", "VornaPCI1", true}, NameCase{"0", "VornaPCI00", false},
                                           NameCase{"0", "VornaPCI", false}, NameCase{"0", "vornapci0", false},
                                           NameCase{"12", "VornaPCI12", true}, NameCase{"", "VornaPCI0", false},
                                           NameCase{"65535", "VornaPCI65535", true}));

// One bad entry refuses the list even when the others are good, and 65536 is one past the highest
// number.
TEST(DeviceControl, BadCardListIsRefused) {
  EXPECT_EQ(DrvXSim_SetCards("0,x"), 0);
  EXPECT_EQ(DrvXSim_SetCards("65536"), 0);
}

// Walks the teardown calls on a device that got no further than being created. Those with a result
// must report failure by 0, and none may crash.
TEST(DeviceControl, TeardownOfWhatWasNeverDoneIsHarmless) {
  FreshMachine(true);
  const drvx::DeviceHandle device = Dx().HwNewDevice(nullptr);
  ASSERT_NE(device, 0u);
  EXPECT_EQ(Dx().HwConnectDevice(device, "VornaPCI0"), 0);  // never started
  EXPECT_EQ(Dx().HwMapMemoryRange(device, 1, -1, 0), 0);    // not connected
  EXPECT_EQ(Dx().HwGetMemoryRangePointer(device, 1), nullptr);
  Dx().HwDisableIsr(device);
  EXPECT_EQ(Dx().HwDisconnectInterrupt(device), 0);
  EXPECT_EQ(Dx().HwUnmapMemoryRange(device, 0), 0);
  EXPECT_EQ(Dx().HwUnmapMemoryRange(device, 1), 0);
  Dx().HwDisconnectDevice(device);
  Dx().HwDeleteDevice(device);
  Dx().HwDeleteDevice(device);  // twice, and an unknown handle
  Dx().HwDeleteDevice(0x7777);
  EXPECT_EQ(Dx().HwGetParentObject(device), nullptr);
  // A reset is refused while a card is connected, so its success shows that the failed connect
  // left nothing held.
  EXPECT_EQ(DrvXSim_Reset(), 1);
}

class Device : public ConnectedCard {};

TEST_F(Device, CallsAreRecordedWithTheirArguments) {
  // Drops the calls that the fixture made while connecting, so the list compared below holds just
  // these five.
  DrvXSim_ClearCalls();
  Dx().HwUnmapMemoryRange(device, 1);
  Dx().HwMapMemoryRange(device, 1, -1, 0);
  Dx().HwEnableIsr(device, 0, 0);
  Dx().HwSetParentObject(device, this);
  Dx().HwSetParentObject(device, nullptr);
  // Handles are given out at run time, so the expected text is built from the actual one. Pointers
  // are recorded only as ptr or null, which keeps the text the same from run to run.
  const std::string d = std::to_string(device);
  EXPECT_EQ(Calls(), (std::vector<std::string>{"HwUnmapMemoryRange(" + d + ",1)", "HwMapMemoryRange(" + d + ",1,-1,0)",
                                               "HwEnableIsr(" + d + ",0,0)", "HwSetParentObject(" + d + ",ptr)",
                                               "HwSetParentObject(" + d + ",null)"}));
}

TEST_F(Device, WindowsArePageAlignedAndShowTheCardsCells) {
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(dpram) % 4096, 0u);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(regs) % 4096, 0u);
  MEMORY_BASIC_INFORMATION info{};
  ASSERT_NE(VirtualQuery(const_cast<std::uint8_t*>(dpram), &info, sizeof info), 0u);
  // Cells 0 to 3081 lie four bytes apart, so the mapped region must span at least 12328 bytes.
  EXPECT_GE(info.RegionSize, static_cast<SIZE_T>(3082 * 4));

  // The firmware is stopped while cells are written, so that it cannot change them between a write
  // and its check.
  DrvXSim_SetFirmwareHalted(0, 1);
  SetHostCell(200, 0x5A);  // cell 200 at byte 800
  EXPECT_EQ(dpram[800], 0x5A);
  EXPECT_EQ(DrvXSim_ReadCell(0, 200), 0x5A);
  EXPECT_EQ(DrvXSim_DpramWindow(0)[800], 0x5A);
  DrvXSim_WriteCell(0, 3081, 0xA5);  // the counter block lies in the window
  EXPECT_EQ(HostCell(3081), 0xA5);
  regs[7] = 0x33;  // registers one byte apart
  EXPECT_EQ(DrvXSim_RegsWindow(0)[7], 0x33);
  // The window of 16384 bytes holds 4096 cells, numbered 0 to 4095, so this is the first number
  // outside it.
  EXPECT_EQ(DrvXSim_ReadCell(0, 4096), -1);
  DrvXSim_SetFirmwareHalted(0, 0);
}

// Taking away range 1 must leave range 0 usable. Range 2 cannot be mapped, as the card has just
// two.
TEST_F(Device, UnmappedRangeHasNoPointer) {
  EXPECT_NE(Dx().HwUnmapMemoryRange(device, 1), 0);
  EXPECT_EQ(Dx().HwGetMemoryRangePointer(device, 1), nullptr);
  EXPECT_NE(Dx().HwGetMemoryRangePointer(device, 0), nullptr);
  EXPECT_EQ(Dx().HwMapMemoryRange(device, 2, -1, 0), 0);
}

TEST_F(Device, ResourcesNeedTheirSizeField) {
  std::uint32_t record[77] = {};
  EXPECT_EQ(Dx().HwGetResources(device, record), 0);
  // 77 fields of four bytes each make 308. With the size field still 0, the call above has to
  // fail.
  record[0] = 308;
  ASSERT_NE(Dx().HwGetResources(device, record), 0);
  EXPECT_EQ(record[0], 308u);
  EXPECT_EQ(record[1], 2u);         // two memory ranges
  EXPECT_EQ(record[3], 256u);       // bridge registers
  EXPECT_EQ(record[5], 16384u);     // DPRAM window
}

TEST_F(Device, ParentObjectIsKeptPerDevice) {
  int parent = 0;
  Dx().HwSetParentObject(device, &parent);
  EXPECT_EQ(Dx().HwGetParentObject(device), &parent);
  // Another handle must not be given this device's parent.
  EXPECT_EQ(Dx().HwGetParentObject(device + 1), nullptr);
  // With the failure switched on, the call returns null although a parent is still set.
  ASSERT_EQ(DrvXSim_SetFailure("HwGetParentObject", 1), 1);
  EXPECT_EQ(Dx().HwGetParentObject(device), nullptr);
}

TEST_F(Device, CardHeldByOneDeviceAtATime) {
  const drvx::DeviceHandle second = Dx().HwNewDevice(nullptr);
  EXPECT_NE(second, device);
  EXPECT_EQ(Dx().HwConnectDevice(second, "VornaPCI0"), 0);
  EXPECT_EQ(Dx().HwStopDevice("VornaPCI0"), 0);  // in use
  EXPECT_EQ(DrvXSim_Reset(), 0);                 // refused while connected
  // Deleting the device also ends its connection: the firmware stops and the card is free for the
  // second device.
  Dx().HwDeleteDevice(device);
  // The handle is dead now, and zero keeps it from being used again.
  device = 0;
  EXPECT_EQ(DrvXSim_FirmwareRunning(0), 0);
  // Connects without starting the device again, so the first holder's end did not stop it.
  EXPECT_NE(Dx().HwConnectDevice(second, "VornaPCI0"), 0);
  EXPECT_EQ(DrvXSim_FirmwareRunning(0), 1);
  char names[64] = {};
  EXPECT_EQ(Dx().HwEnumerateDevices(names, sizeof names), 1);
  EXPECT_STREQ(names, "VornaPCI0");
  // The second device belongs to this test alone and is deleted here to free the card.
  Dx().HwDeleteDevice(second);
}

}  // namespace
