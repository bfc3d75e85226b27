// Firmware: the emulated card's firmware, one thread per attached card. It
// watches the card's cells and speaks the card's side of the protocol:
// takes commands from the command mailbox and hands them to its device
// (DeviceEngine: the built-in firmware or a device file), posts lines into
// the answer mailbox when the host has freed it, raises the interrupt when
// armed, keeps the digital inputs, the data block and the counter block up to
// date.
//
// Pace: idle it looks at its cells once a millisecond (a 1 ms wait on its
// stop event), which also serves the timers; for a few milliseconds after it
// took a command, posted a line or raised an interrupt, and while an
// interrupt is due soon, it only yields between passes so it reacts fast.
//
// Failure: an exception out of a pass (none is expected: every input is
// bounded) is reported on standard error, in the log and as the card's
// device error; the device is dropped and every later command is answered
// "---- firmware stopped" until the next connect. A second failure ends the
// thread, reported the same way.
//
// Threads: Start/Stop are called by the card's owner (under the card's
// lifecycle lock); AwaitPassEnd by control-API callers (never the firmware
// thread); everything else runs on the firmware thread, each pass under
// passLock_. The firmware-only fields (lineInterruptDue_, lastActive_,
// engine_, log_, dropped_, lastDropReport_, failed_) are touched by that
// thread alone once Start has returned.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "DeviceEngine.h"
#include "Outbox.h"
#include "WorkerThread.h"
#include "platform/Handle.h"

namespace drvxsim {

class Card;
class SimLog;

class Firmware {
public:
  explicit Firmware(Card& card);
  ~Firmware() { Stop(); }
  Firmware(const Firmware&) = delete;
  Firmware& operator=(const Firmware&) = delete;

  // Starts the thread with a fresh engine for `device`.
  void Start(std::shared_ptr<const DeviceModel> device, SimLog& log);
  void Stop();  // harmless when not running
  bool Running() const noexcept { return thread_.Running(); }
  // Returns once a pass over the cells that may be under way has ended, so
  // that a halt takes effect before the caller goes on.
  void AwaitPassEnd();

private:
  void Run();
  // One pass over the cells; true when something happened.
  bool Cycle(std::int64_t now);
  void RefreshDigitalInputs();
  bool TakeCommand(std::int64_t now);
  bool PostLine(std::int64_t now);
  bool RaiseInterrupt(std::int64_t now);
  bool SendTimerLines(std::int64_t now);
  bool ServeDataBlock();
  bool ServeCounterBlock();
  bool SoonBusy(std::int64_t now) const;
  // Queues a line; one the outbox refuses is counted as dropped.
  void Queue(const ScheduledLine& line, std::int64_t notBefore, Outbox::Queue queue);
  // Writes the dropped lines to the log, at most once a second.
  void ReportDrops(std::int64_t now);
  // Reports a failed pass; true when the thread may go on (the first time).
  bool Fail(const std::string& why);

  Card& card_;
  std::atomic<bool> stop_{false};
  std::mutex passLock_;  // held by the firmware thread during each pass
  plat::UniqueHandle stopEvent_;
  WorkerThread thread_;
  std::int64_t lineInterruptDue_ = -1;  // firmware thread only: -1 none
  std::int64_t lastActive_ = 0;         // firmware thread only
  std::unique_ptr<DeviceEngine> engine_;  // firmware thread only, once started; null after a failure
  SimLog* log_ = nullptr;                 // firmware thread only, once started
  std::size_t dropped_ = 0;               // firmware thread only: lines dropped, not yet reported
  std::int64_t lastDropReport_ = 0;       // firmware thread only
  bool failed_ = false;                   // firmware thread only
};

}  // namespace drvxsim
