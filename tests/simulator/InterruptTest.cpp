// The emulated card's interrupt: delivery on the simulator's own thread,
// holding until the host re-arms, delays, floods, and the promise that no
// callback runs once the service is switched off.
#include <atomic>

#include "SimTestSupport.h"

using simtest::ConnectedCard;
using simtest::Dx;
using simtest::WaitUntil;

namespace {

// Written by the callback on the simulator's interrupt thread.
std::atomic<int> g_calls{0};
std::atomic<DWORD> g_thread{0};
std::atomic<drvx::DeviceHandle> g_device{0};
// -1 means that no callback has read register 2 yet; the register itself gives 0 while an
// interrupt is pending.
std::atomic<int> g_regStatusSeen{-1};
std::atomic<bool> g_afterDisable{false};  // set by the test once HwDisableIsr returned
std::atomic<int> g_callsAfterDisable{0};
std::atomic<int> g_sleepMs{0};
volatile std::uint8_t* g_regs = nullptr;

void WINAPI OnInterrupt(drvx::DeviceHandle device) {
  // Looked at on entry, before the sleep, so that only callbacks which begin after the switch-off
  // count.
  if (g_afterDisable) ++g_callsAfterDisable;
  g_thread = GetCurrentThreadId();
  g_device = device;
  if (g_regs != nullptr) g_regStatusSeen = g_regs[2];
  if (g_sleepMs > 0) Sleep(static_cast<DWORD>(g_sleepMs.load()));
  // Counted last: the tests wait for g_calls and then read the other values, which must be stored
  // by then.
  ++g_calls;
}

// Hands OnInterrupt to ConnectedCard, which creates the device with it. The interrupt itself stays
// off until a test connects and enables it.
class Interrupt : public ConnectedCard {
protected:
  Interrupt() : ConnectedCard(&OnInterrupt) {}
  void SetUp() override {
    ConnectedCard::SetUp();
    // A failed ASSERT in the base SetUp leaves only that function, so without this check the
    // set-up would go on with a card that is only half connected.
    if (HasFatalFailure()) return;
    // The values can be reset without a race, because no interrupt is connected yet and so no
    // callback runs.
    g_calls = 0;
    g_thread = 0;
    g_regStatusSeen = -1;
    g_afterDisable = false;
    g_callsAfterDisable = 0;
    g_sleepMs = 0;
    g_regs = regs;
  }
  void TearDown() override {
    ConnectedCard::TearDown();  // deletes the device: no callback after this
    g_regs = nullptr;
  }
  void EnableAndArm() {
    // Cell 220 holds 0xFF when the card offers the interrupt service and 0 when it does not. The
    // connection has to come before HwEnableIsr, which fails without one.
    ASSERT_EQ(HostCell(220), 0xFF);
    ASSERT_NE(Dx().HwConnectDeviceInterrupt(device), 0);
    ASSERT_NE(Dx().HwEnableIsr(device, 0, 0), 0);
    Rearm();
  }
  // Clears the card's mark in cell 254 and arms the bridge again. Register 2 reads 2 while armed
  // and 0 while an interrupt is pending; as long as it reads 0 the next interrupt is held back.
  void Rearm() {
    SetHostCell(254, 0);
    regs[0] = 2;
    regs[2] = 2;
  }
  // The reader's re-arm after a line: re-arm, then free the mailbox.
  void RearmAndFree() {
    // Freeing the mailbox lets the card post its next line at once, so the interrupt is armed
    // before that.
    Rearm();
    SetHostCell(64, 0);
  }
};

TEST_F(Interrupt, LineRaisesInterruptOnSimulatorThread) {
  EnableAndArm();
  const unsigned char line[] = {'h', 'i', '\r'};
  ASSERT_EQ(DrvXSim_PostLine(0, line, 3), 1);
  ASSERT_TRUE(WaitUntil([] { return g_calls == 1; }));
  EXPECT_NE(g_thread.load(), GetCurrentThreadId());
  EXPECT_EQ(g_device.load(), device);
  EXPECT_EQ(g_regStatusSeen.load(), 0);  // pending as the callback runs
  EXPECT_NE(HostCell(254), 0);
  EXPECT_EQ(HostCell(64), 0xFF);
  EXPECT_EQ(DrvXSim_InterruptCount(0), 1);
}

TEST_F(Interrupt, NoNewInterruptUntilHostRearms) {
  EnableAndArm();
  DrvXSim_RaiseInterrupt(0);
  ASSERT_TRUE(WaitUntil([] { return g_calls == 1; }));
  DrvXSim_RaiseInterrupt(0);
  EXPECT_FALSE(WaitUntil([] { return g_calls > 1; }, 50));  // held while register 2 reads 0
  // The second request was held, not lost: re-arming alone delivers it, with no further raise.
  Rearm();
  EXPECT_TRUE(WaitUntil([] { return g_calls == 2; }));
  EXPECT_EQ(regs[2], 0);
}

TEST_F(Interrupt, ExchangeInInterruptModeReleasesMailboxThroughRearm) {
  EnableAndArm();
  HostWriteCommand("!send 1\r");
  ASSERT_TRUE(WaitUntil([] { return g_calls == 1; }));
  // '@' begins the answer "@@@@ SEND 1" and, after the mailbox is freed, 'M' begins "MSG 1 OF 1".
  // One cell is enough to tell the two lines apart.
  EXPECT_EQ(HostCell(65), '@');
  RearmAndFree();
  ASSERT_TRUE(WaitUntil([] { return g_calls == 2; }));
  EXPECT_EQ(HostCell(65), 'M');
}

TEST_F(Interrupt, DelayedInterruptLetsHostFetchLineFirst) {
  // The delay is in microseconds: 40000 gives the test 40 ms in which the line is visible and
  // register 2 still reads 2.
  DrvXSim_SetInterruptDelay(0, 40000);
  EnableAndArm();
  const unsigned char line[] = {'x', '\r'};
  ASSERT_EQ(DrvXSim_PostLine(0, line, 2), 1);
  ASSERT_TRUE(WaitUntil([&] { return HostCell(64) == 0xFF; }));
  EXPECT_EQ(regs[2], 2);  // the line is there, the interrupt not yet
  ASSERT_TRUE(WaitUntil([] { return g_calls == 1; }));
  DrvXSimTraffic posted{}, raised{};
  ASSERT_EQ(DrvXSim_GetTraffic(0, 0, &posted), 1);
  ASSERT_EQ(DrvXSim_GetTraffic(0, 1, &raised), 1);
  EXPECT_EQ(posted.kind, DRVXSIM_TRAFFIC_LINE_POSTED);
  EXPECT_EQ(raised.kind, DRVXSIM_TRAFFIC_INTERRUPT);
  EXPECT_GE(raised.timeMicros - posted.timeMicros, 40000);
}

TEST_F(Interrupt, NoCallbackOnceServiceIsDisabled) {
  EnableAndArm();
  // Each callback now lasts at least a millisecond, so that the flood of 1000 is still running
  // when the service is switched off.
  g_sleepMs = 1;
  DrvXSim_InterruptFlood(0, 1000);
  ASSERT_TRUE(WaitUntil([] { return g_calls >= 5; }));
  Dx().HwDisableIsr(device);
  g_afterDisable = true;
  // Read after HwDisableIsr has returned, so a callback that was still running by then would raise
  // the count and fail the comparison below.
  const int seen = g_calls;
  Sleep(30);
  EXPECT_EQ(g_calls.load(), seen);
  EXPECT_EQ(g_callsAfterDisable.load(), 0);
  // Shows that the flood was really cut short. Had all 1000 been delivered, the silence afterwards
  // would prove nothing.
  EXPECT_LT(seen, 1000);
}

TEST_F(Interrupt, NoCallbackOnceInterruptIsDisconnected) {
  EnableAndArm();
  g_sleepMs = 1;
  DrvXSim_InterruptFlood(0, 1000);
  ASSERT_TRUE(WaitUntil([] { return g_calls >= 5; }));
  EXPECT_NE(Dx().HwDisconnectInterrupt(device), 0);
  g_afterDisable = true;
  Sleep(30);
  EXPECT_EQ(g_callsAfterDisable.load(), 0);
  EXPECT_EQ(Dx().HwEnableIsr(device, 0, 0), 0);  // no connection any more
}

TEST_F(Interrupt, FloodDeliversEveryCallback) {
  EnableAndArm();
  // Armed only once, yet all 200 arrive: unlike RaiseInterrupt, a flood does not wait for the host
  // to re-arm between callbacks.
  DrvXSim_InterruptFlood(0, 200);
  EXPECT_TRUE(WaitUntil([] { return g_calls == 200; }));
}

TEST_F(Interrupt, EnableFailsOnRequest) {
  // The connection still succeeds; only the enabling fails, and a raised interrupt then reaches no
  // callback.
  DrvXSim_SetIsrEnableFails(0, 1);
  ASSERT_NE(Dx().HwConnectDeviceInterrupt(device), 0);
  EXPECT_EQ(Dx().HwEnableIsr(device, 0, 0), 0);
  DrvXSim_RaiseInterrupt(0);
  EXPECT_FALSE(WaitUntil([] { return g_calls > 0; }, 50));
}

TEST_F(Interrupt, CardWithoutServiceSaysSoInCell220) {
  DrvXSim_SetIrqOffered(0, 0);
  EXPECT_EQ(HostCell(220), 0);
  EXPECT_EQ(Dx().HwConnectDeviceInterrupt(device), 0);
  EXPECT_EQ(Dx().HwEnableIsr(device, 0, 0), 0);
}

TEST_F(Interrupt, DeleteReleasesConnectionNeverEnabled) {
  ASSERT_NE(Dx().HwConnectDeviceInterrupt(device), 0);
  Dx().HwDeleteDevice(device);
  // Stored in the fixture's handle, so that TearDown deletes the new device. The pointers in regs
  // and dpram came from the deleted one and must not be used from here on.
  device = Dx().HwNewDevice(&OnInterrupt);
  ASSERT_NE(Dx().HwConnectDevice(device, "VornaPCI0"), 0);
  EXPECT_EQ(Dx().HwEnableIsr(device, 0, 0), 0);  // the old connection is gone
}

// Runs on the interrupt thread, where a HwDisableIsr that waited for the running callback to end
// would wait for itself. The count goes up only after it returns, so a deadlock shows as g_calls
// staying at 0.
void WINAPI DisableFromCallback(drvx::DeviceHandle device) {
  Dx().HwDisableIsr(device);
  ++g_calls;
}

TEST_F(Interrupt, DisableFromInsideCallbackDoesNotDeadlock) {
  // The callback is fixed when a device is created, so the fixture's device has to be replaced.
  // DisableFromCallback does not read g_regs, which still points into the old device's mapping.
  Dx().HwDeleteDevice(device);
  device = Dx().HwNewDevice(&DisableFromCallback);
  ASSERT_NE(Dx().HwConnectDevice(device, "VornaPCI0"), 0);
  ASSERT_NE(Dx().HwConnectDeviceInterrupt(device), 0);
  ASSERT_NE(Dx().HwEnableIsr(device, 0, 0), 0);
  DrvXSim_InterruptFlood(0, 10);
  ASSERT_TRUE(WaitUntil([] { return g_calls >= 1; }));
  EXPECT_FALSE(WaitUntil([] { return g_calls > 1; }, 30));  // switched off by the first
}

}  // namespace
