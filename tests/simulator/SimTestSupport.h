// Test support for the simulator: the toolkit's entry points resolved by
// name from DRVX40.DLL (the way the binding reaches them), bounded waits, and
// a fixture that brings card 0 up to a connected, mapped device and tears it
// down again. Used on the test's main thread only, except where a test says.
#pragma once

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "driverx/DrvXApi.h"
#include "simulator/include/DrvXSim.h"

namespace simtest {

struct Toolkit {
  drvx::HwNewDevice_t HwNewDevice;
  drvx::HwConnectDevice_t HwConnectDevice;
  drvx::HwDisconnectDevice_t HwDisconnectDevice;
  drvx::HwDeleteDevice_t HwDeleteDevice;
  drvx::HwEnableIsr_t HwEnableIsr;
  drvx::HwDisableIsr_t HwDisableIsr;
  drvx::HwConnectDeviceInterrupt_t HwConnectDeviceInterrupt;
  drvx::HwDisconnectInterrupt_t HwDisconnectInterrupt;
  drvx::HwSetParentObject_t HwSetParentObject;
  drvx::HwGetParentObject_t HwGetParentObject;
  drvx::HwMapMemoryRange_t HwMapMemoryRange;
  drvx::HwGetMemoryRangePointer_t HwGetMemoryRangePointer;
  drvx::HwUnmapMemoryRange_t HwUnmapMemoryRange;
  drvx::HwConfigureDevice_t HwConfigureDevice;
  drvx::HwConfigureDriver_t HwConfigureDriver;
  drvx::HwCopyDriver_t HwCopyDriver;
  drvx::HwEnumerateDevices_t HwEnumerateDevices;
  drvx::HwIsDriverConfigured_t HwIsDriverConfigured;
  drvx::HwStartDevice_t HwStartDevice;
  drvx::HwStopDevice_t HwStopDevice;
  drvx::HwIsDeviceRunning_t HwIsDeviceRunning;
  drvx::HwGetResources_t HwGetResources;
};

// Resolved once from the DLL this program already loaded; a missing export
// fails the calling test.
const Toolkit& Dx();

// Polls `done` every millisecond until it holds or `limitMs` has passed.
bool WaitUntil(const std::function<bool()>& done, DWORD limitMs = 2000);

// The call record as lines.
std::vector<std::string> Calls();

// The 104-byte record the installer hands over.
std::vector<std::uint8_t> InstallerRecord();

// Deletes the state file and resets the simulator; configures the driver and
// the "VornaPCI" class through the entry points when asked.
void FreshMachine(bool configure);

// Card 0 started, a device created with `callback`, connected and both
// ranges mapped; the host views in regs/dpram. TearDown deletes the device.
class ConnectedCard : public ::testing::Test {
protected:
  explicit ConnectedCard(drvx::InterruptCallback callback = nullptr) : callback_(callback) {}
  void SetUp() override;
  void TearDown() override;

  // Host-side cell access through the mapped DPRAM view.
  std::uint8_t HostCell(int cell) const { return dpram[cell * DRVXSIM_DPRAM_CELL_STRIDE]; }
  void SetHostCell(int cell, std::uint8_t v) { dpram[cell * DRVXSIM_DPRAM_CELL_STRIDE] = v; }

  // The host's half of the command mailbox: text from cell 33, a 0 byte,
  // semaphore 0, doorbell. Waits (bounded) for the mailbox to be free first.
  void HostWriteCommand(const std::string& text);
  // Waits for a posted line, copies it (up to its carriage return, at most
  // 33 cells) and frees the mailbox. Empty when none came within limitMs.
  std::string HostReadLine(DWORD limitMs = 2000);

  drvx::InterruptCallback callback_;
  drvx::DeviceHandle device = 0;
  volatile std::uint8_t* regs = nullptr;
  volatile std::uint8_t* dpram = nullptr;
};

}  // namespace simtest
