// InterruptLine: one card's interrupt as a device sees it. It holds the
// interrupt connection (HwConnectDeviceInterrupt), the interrupt service
// switch (HwEnableIsr / HwDisableIsr) and the device's callback, and runs the
// simulator's interrupt thread, on which every callback is made: never on
// the host's threads, never on the firmware thread.
//
// Threads and locks:
// - serviceLock_ is held while a callback runs and whenever the service is
//   switched off; so once Disable or Disconnect has returned, no callback is
//   running and none will start. Called from inside a callback (on the
//   interrupt thread) they switch off without taking the lock.
// - connected_ and enabled_ are atomics so the firmware can test them
//   without a lock; they are written only with serviceLock_ held (or on the
//   interrupt thread inside a callback, which holds it).
// - queueLock_ guards queued_, the callbacks requested by the firmware.
// - Start/Stop are called by the card's owner (Card) only, in that order.
// Lock order: serviceLock_, then whatever the callback takes (the machine's
// lock through HwGetParentObject); nobody takes serviceLock_ while holding
// the machine's lock.
#pragma once

#include <atomic>
#include <mutex>

#include "WorkerThread.h"
#include "driverx/DrvXApi.h"
#include "platform/Handle.h"

namespace drvxsim {

class InterruptLine {
public:
  InterruptLine();
  ~InterruptLine() { Stop(); }
  InterruptLine(const InterruptLine&) = delete;
  InterruptLine& operator=(const InterruptLine&) = delete;

  // Starts the interrupt thread for `device`, whose callback is `callback`
  // (may be null: then nothing is called).
  void Start(drvx::DeviceHandle device, drvx::InterruptCallback callback);
  // Switches the service off, ends the interrupt thread and forgets the
  // device. Harmless when not started.
  void Stop();

  void Connect();
  void Disconnect();
  bool Connected() const noexcept { return connected_; }
  // Switches the service on; false when not connected.
  bool Enable();
  void Disable();
  bool Enabled() const noexcept { return enabled_ && connected_; }

  // Asks for `count` callbacks, made on the interrupt thread as long as the
  // service stays enabled.
  void Deliver(int count);
  int Delivered() const noexcept { return delivered_; }
  void ResetDelivered() noexcept { delivered_ = 0; }

private:
  void Dispatch();
  void SwitchOff(bool disconnect);

  std::mutex serviceLock_;
  drvx::DeviceHandle device_ = 0;                 // guarded by serviceLock_
  drvx::InterruptCallback callback_ = nullptr;    // guarded by serviceLock_
  std::atomic<bool> connected_{false};
  std::atomic<bool> enabled_{false};
  std::atomic<int> delivered_{0};

  std::mutex queueLock_;
  int queued_ = 0;  // guarded by queueLock_
  std::atomic<bool> stopping_{false};
  plat::UniqueHandle wake_;  // auto-reset: callbacks queued, or stopping
  WorkerThread thread_;
};

}  // namespace drvxsim
