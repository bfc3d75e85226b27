// Card: the state structure of one emulated Vorna-PCI card: its two windows
// (DPRAM and bridge registers), its settings and published values, its
// outbox and traffic record, its interrupt line and its firmware.
//
// Threads: the host touches the windows through its view at any time; the
// firmware thread and control-API callers through the card's view. Settings,
// outbox, traffic and interrupt line guard themselves (see their headers).
// lifecycleLock_ guards attached_ and serialises Attach/Detach/PowerOn, so
// the firmware and interrupt threads are started and stopped by one caller
// at a time. traceLock_ guards the access trace switch (traced_,
// traceUsed_); it is taken after lifecycleLock_ or alone, never before it.
// Start order: interrupt thread, then firmware; stop order is the reverse.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "AccessRecord.h"
#include "CardMap.h"
#include "CardSettings.h"
#include "Firmware.h"
#include "InterruptLine.h"
#include "Outbox.h"
#include "SharedWindow.h"
#include "TrafficRecord.h"

namespace drvxsim {

class Card {
public:
  Card(int number, const CardDefaults& defaults);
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

  // Power-on: memory cleared to its start values, settings to `defaults`,
  // records cleared. Refused (false) while a device is attached.
  bool PowerOn(const CardDefaults& defaults);
  void SetIrqOffered(bool offered) noexcept;
  // Halts or resumes the firmware; a halt has taken effect on return.
  void SetFirmwareHalted(bool halted);

  // A device connects to / disconnects from the card: starts and stops the
  // interrupt thread and the firmware. Attach is refused while attached.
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
  std::atomic<bool> intcom{false};  // set by "!intcom 1", reported by "?state"
  AccessRecord accesses;

private:
  void ClearMemory() noexcept;

  int number_;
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
