// InterruptLine: the interrupt thread and the service switch (see
// InterruptLine.h for the threads and locks).
#include "InterruptLine.h"

#include <stdexcept>

namespace drvxsim {

// Makes the device's callbacks on a thread of its own. Deliver adds to queued_ and sets wake_;
// Dispatch takes the whole count and calls back once for each, checking the service switch under
// serviceLock_ every time. Requests met while the service is off are discarded, not kept for the
// next Enable. Connect must come before Enable, and Start before callbacks can run.
InterruptLine::InterruptLine() : wake_(CreateEventA(nullptr, FALSE, FALSE, nullptr)) {
  if (!wake_) throw std::runtime_error("simulator: cannot create the interrupt event");
}

void InterruptLine::Start(drvx::DeviceHandle device, drvx::InterruptCallback callback) {
  {
    std::lock_guard<std::mutex> hold(serviceLock_);
    device_ = device;
    callback_ = callback;
  }
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    queued_ = 0;
  }
  stopping_ = false;
  thread_ = WorkerThread([this] { Dispatch(); });
}

void InterruptLine::Stop() {
  SwitchOff(true);
  // Set before the event, so that the woken thread sees it and returns instead of waiting again.
  stopping_ = true;
  SetEvent(wake_.get());
  thread_.Join();
  std::lock_guard<std::mutex> hold(serviceLock_);
  device_ = 0;
  callback_ = nullptr;
}

void InterruptLine::Connect() {
  std::lock_guard<std::mutex> hold(serviceLock_);
  connected_ = true;
}

void InterruptLine::Disconnect() { SwitchOff(true); }

bool InterruptLine::Enable() {
  std::lock_guard<std::mutex> hold(serviceLock_);
  if (!connected_) return false;
  enabled_ = true;
  return true;
}

void InterruptLine::Disable() { SwitchOff(false); }

void InterruptLine::SwitchOff(bool disconnect) {
  // Locking again here would deadlock, since the mutex is not recursive.
  if (thread_.IsCurrent()) {  // inside a callback: this thread holds serviceLock_
    enabled_ = false;
    if (disconnect) connected_ = false;
    return;
  }
  std::lock_guard<std::mutex> hold(serviceLock_);  // waits for a running callback
  enabled_ = false;
  if (disconnect) connected_ = false;
}

void InterruptLine::Deliver(int count) {
  if (count <= 0) return;
  {
    std::lock_guard<std::mutex> hold(queueLock_);
    queued_ += count;
  }
  SetEvent(wake_.get());
}

void InterruptLine::Dispatch() {
  for (;;) {
    WaitForSingleObject(wake_.get(), INFINITE);
    if (stopping_) return;
    int count = 0;
    {
      std::lock_guard<std::mutex> hold(queueLock_);
      // Several SetEvent calls can merge into one wake-up of an auto-reset event, so the number is
      // carried by queued_.
      count = queued_;
      queued_ = 0;
    }
    for (int i = 0; i < count && !stopping_; ++i) {
      std::lock_guard<std::mutex> hold(serviceLock_);
      if (!enabled_ || !connected_ || callback_ == nullptr) continue;
      ++delivered_;
      callback_(device_);
    }
  }
}

}  // namespace drvxsim
