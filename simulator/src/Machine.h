// Machine: the simulated computer as the toolkit sees it: which cards it
// holds, the driver's state file, the devices the host created (by handle),
// the devices started (by name), the call record and the failures asked for.
// One instance per process (Instance()), the one global object of the
// simulator; created on first use, deleted only when the DLL is freed with
// FreeLibrary (at process exit it is left alone: other threads are gone by
// then, possibly in the middle of holding its locks).
//
// Threads: every toolkit entry point and control-API call, from any thread,
// including the interrupt thread (HwGetParentObject from a callback).
// lock_ guards devices_, cards_, present_, started_, nextHandle_, defaults_.
// It is never held while a card's threads are started or stopped or its
// interrupt service is switched off (stopping may wait for a callback, which
// may take lock_). A card is reserved for a device under lock_ and attached
// after it is released, so no lock_ holder ever waits for a card's lock.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "CallRecord.h"
#include "Card.h"
#include "CardSettings.h"
#include "SimLog.h"
#include "StateFile.h"
#include "driverx/DrvXApi.h"

namespace drvxsim {

class Machine {
public:
  static Machine& Instance();
  static void DestroyInstance();

  CallRecord& Calls() noexcept { return calls_; }
  FailureSet& Failures() noexcept { return failures_; }
  StateFile& State() noexcept { return state_; }
  SimLog& Log() noexcept { return log_; }

  // Driver and device class.
  std::int32_t CopyDriver();
  std::int32_t ConfigureDriver();
  std::int32_t IsDriverConfigured();
  std::int32_t ConfigureDevice(const char* className, const void* record);

  // Devices by name ("VornaPCI" and a card number).
  std::int32_t StartDevice(const char* name);
  std::int32_t StopDevice(const char* name);
  std::int32_t IsDeviceRunning(const char* name);
  std::int32_t EnumerateDevices(char* buffer, std::uint32_t size);

  // Devices by handle.
  drvx::DeviceHandle NewDevice(drvx::InterruptCallback callback);
  std::int32_t ConnectDevice(drvx::DeviceHandle device, const char* name);
  void DisconnectDevice(drvx::DeviceHandle device);
  void DeleteDevice(drvx::DeviceHandle device);
  std::int32_t GetResources(drvx::DeviceHandle device, void* record);
  std::int32_t MapMemoryRange(drvx::DeviceHandle device, std::int32_t range);
  void* GetMemoryRangePointer(drvx::DeviceHandle device, std::int32_t range);
  std::int32_t UnmapMemoryRange(drvx::DeviceHandle device, std::int32_t range);
  std::int32_t ConnectDeviceInterrupt(drvx::DeviceHandle device);
  std::int32_t EnableIsr(drvx::DeviceHandle device);
  void DisableIsr(drvx::DeviceHandle device);
  std::int32_t DisconnectInterrupt(drvx::DeviceHandle device);
  void SetParentObject(drvx::DeviceHandle device, void* parent);
  void* GetParentObject(drvx::DeviceHandle device);

  // Control.
  bool Reset();
  bool SetCards(const std::string& list);
  std::shared_ptr<Card> CardFor(int number);  // created on first use; null outside 0..65535

private:
  struct Device {
    drvx::InterruptCallback callback = nullptr;
    void* parent = nullptr;
    std::shared_ptr<Card> card;  // set while connected
    bool mapped[2] = {false, false};
  };

  Machine();
  void ReadEnvironment_locked();
  std::shared_ptr<Card> CardFor_locked(int number);
  Device* Find_locked(drvx::DeviceHandle device);
  std::shared_ptr<Card> ConnectedCard(drvx::DeviceHandle device);
  // The card number a device name stands for under the configured class.
  bool ParseDeviceName(const char* name, int& number) const;

  CallRecord calls_;
  FailureSet failures_;
  StateFile state_;
  SimLog log_;  // before cards_: every card refers to it

  std::mutex lock_;
  CardDefaults defaults_;
  std::set<int> present_;
  std::set<int> started_;
  std::map<int, std::shared_ptr<Card>> cards_;
  std::map<drvx::DeviceHandle, Device> devices_;
  drvx::DeviceHandle nextHandle_ = 1;
};

}  // namespace drvxsim
