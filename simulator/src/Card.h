// Card: the state structure of one emulated Vorna-PCI card: its two windows
// (DPRAM and bridge registers), its settings and published values, its
// outbox and traffic record, its interrupt line, its firmware and the device
// file that firmware runs (read at each attach; the built-in one by default).
//
// Threads: the host touches the windows through its view at any time; the
// firmware thread and control-API callers through the card's view. Settings,
// outbox, traffic and interrupt line guard themselves (see their headers).
// lifecycleLock_ guards attached_ and serialises Attach/Detach/PowerOn, so
// the firmware and interrupt threads are started and stopped by one caller
// at a time. traceLock_ guards the access trace switch (traced_,
// traceUsed_); it is taken after lifecycleLock_ or alone, never before it.
// deviceLock_ guards deviceFile_ and deviceError_; taken after
// lifecycleLock_ or alone, and held for no call out.
// Start order: interrupt thread, then firmware; stop order is the reverse.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

#include "AccessRecord.h"
#include "CardMap.h"
#include "CardSettings.h"
#include "Firmware.h"
#include "InterruptLine.h"
#include "Outbox.h"
#include "SharedWindow.h"
#include "SimLog.h"
#include "TrafficRecord.h"

namespace drvxsim {

class Card {
public:
  // `log` outlives the card.
  Card(int number, const CardDefaults& defaults, SimLog& log);
  ~Card();
  Card(const Card&) = delete;
  Card& operator=(const Card&) = delete;

  int Number() const noexcept { return number_; }

  // The card's view of its memory. Cells outside 0..4095 and registers
  // outside 0..255 read 0 and ignore writes.
  std::uint8_t Cell(int cell) const noexcept;
  void SetCell(int cell, std::uint8_t value) noexcept;
  std::uint16_t Word(int cell) const noexcept;
  void SetWord(int cell, std::uint16_t value) noexcept;
  std::uint8_t Reg(int reg) const noexcept;
  void SetReg(int reg, std::uint8_t value) noexcept;

  SharedWindow& Dpram() noexcept { return dpram_; }
  SharedWindow& Regs() noexcept { return regs_; }

  // Power-on: memory cleared to its start values, settings to `defaults`
  // (the host's DPRAM window length included), the device file to the
  // environment's choice, records cleared. Refused (false) while a device
  // is attached.
  bool PowerOn(const CardDefaults& defaults);
  // The host's DPRAM window: its first `bytes` bytes (1..kDpramWindowSize)
  // instead of all; the card keeps its whole memory. Refused (false) while
  // a device is attached or for a length out of range.
  bool SetDpramLength(std::size_t bytes);
  void SetIrqOffered(bool offered) noexcept;
  // Interrupt service offered: by the settings and by the device.
  bool IrqOffered() const noexcept { return settings.irqOffered && deviceOffersIrq_; }

  // The device file the next attach reads; empty for the built-in firmware.
  void SetDeviceFile(std::string path);
  std::string DeviceFile() const;
  // Why the last attach refused its device file, or why the firmware of
  // this connection failed; empty after a good attach.
  std::string DeviceError() const;
  // The firmware thread reports its failure (see Firmware.h).
  void NoteFirmwareFailure(const std::string& message);
  // Halts or resumes the firmware; a halt has taken effect on return.
  void SetFirmwareHalted(bool halted);
  // Keeps the command mailbox untaken or lets the firmware take commands
  // again; like a halt, a stuck mailbox has taken effect on return (a
  // firmware pass in progress, which may still take a command, has ended).
  void SetCommandMailboxStuck(bool stuck);

  // A device connects to / disconnects from the card: reads the device file
  // and starts the interrupt thread and the firmware; stops them. Attach is
  // refused while attached, and when the device file is refused (the reason
  // goes to standard error and the log; nothing of it is used).
  bool Attach(drvx::DeviceHandle device, drvx::InterruptCallback callback);
  void Detach();
  bool Attached() const;

  // Records every host access to both windows in `accesses` while on (see
  // AccessTracer.h). Ends by itself when a window is unmapped, the device
  // disconnected or deleted, and at power-on; the record stays until
  // cleared or power-on.
  void SetAccessTrace(bool on);
  bool AccessTraced() const;

  CardSettings settings;
  Outbox outbox;
  TrafficRecord traffic;
  InterruptLine irq;
  std::atomic<int> dataRefreshes{0};
  std::atomic<int> counterRefreshes{0};
  AccessRecord accesses;

private:
  void ClearMemory() noexcept;
  // The device for an attach, its card values applied; null when refused.
  std::shared_ptr<const DeviceModel> LoadDevice();
  bool SetDpramLength_locked(std::size_t bytes);  // lifecycleLock_ held, not attached

  int number_;
  SimLog& log_;
  std::atomic<bool> deviceOffersIrq_{true};
  mutable std::mutex deviceLock_;
  std::string deviceFile_;   // guarded by deviceLock_
  std::string deviceError_;  // guarded by deviceLock_
  SharedWindow dpram_;
  SharedWindow regs_;
  mutable std::mutex lifecycleLock_;
  bool attached_ = false;  // guarded by lifecycleLock_
  mutable std::mutex traceLock_;
  bool traced_ = false;     // guarded by traceLock_
  bool traceUsed_ = false;  // guarded by traceLock_: the tracer knows the windows
  Firmware firmware_;      // last: stopped before everything it uses
};

}  // namespace drvxsim
