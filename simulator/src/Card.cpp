// Card: memory access, power-on and attach/detach (see Card.h).
#include "Card.h"

#include "AccessTracer.h"

namespace drvxsim {

Card::Card(int number, const CardDefaults& defaults)
    : settings(defaults), number_(number), dpram_(kDpramWindowSize), regs_(kRegsWindowSize), firmware_(*this) {
  ClearMemory();
}

Card::~Card() {
  Detach();
  std::lock_guard<std::mutex> hold(traceLock_);
  if (traceUsed_) {
    AccessTracer::Instance().Forget(dpram_);
    AccessTracer::Instance().Forget(regs_);
  }
}

std::uint8_t Card::Cell(int cell) const noexcept {
  if (cell < 0 || cell >= kCellCount) return 0;
  return dpram_.CardView()[static_cast<std::size_t>(cell) * kCellStride];
}

void Card::SetCell(int cell, std::uint8_t value) noexcept {
  if (cell < 0 || cell >= kCellCount) return;
  dpram_.CardView()[static_cast<std::size_t>(cell) * kCellStride] = value;
}

std::uint16_t Card::Word(int cell) const noexcept {
  return static_cast<std::uint16_t>(Cell(cell) | (Cell(cell + 1) << 8));
}

void Card::SetWord(int cell, std::uint16_t value) noexcept {
  SetCell(cell, static_cast<std::uint8_t>(value & 0xFF));
  SetCell(cell + 1, static_cast<std::uint8_t>(value >> 8));
}

std::uint8_t Card::Reg(int reg) const noexcept {
  if (reg < 0 || reg >= static_cast<int>(kRegsWindowSize)) return 0;
  return regs_.CardView()[reg];
}

void Card::SetReg(int reg, std::uint8_t value) noexcept {
  if (reg < 0 || reg >= static_cast<int>(kRegsWindowSize)) return;
  regs_.CardView()[reg] = value;
}

void Card::ClearMemory() noexcept {
  for (std::size_t i = 0; i < dpram_.Size(); ++i) dpram_.CardView()[i] = 0;
  for (std::size_t i = 0; i < regs_.Size(); ++i) regs_.CardView()[i] = 0;
  SetCell(kCellCmdSem, kSemSet);  // command mailbox free
  SetCell(kCellAnsSem, kSemFree);  // answer mailbox free for the card
  SetCell(kCellIrqSupport, settings.irqOffered ? 0xFF : 0x00);
  SetReg(kRegIrqStatus, kRegArmed);  // nothing pending; not armed until register 0 reads 2
}

bool Card::PowerOn(const CardDefaults& defaults) {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  if (attached_) return false;
  SetAccessTrace(false);
  accesses.Clear();
  settings.Apply(defaults);
  ClearMemory();
  outbox.Clear();
  traffic.Clear();
  irq.ResetDelivered();
  dataRefreshes = 0;
  counterRefreshes = 0;
  intcom = false;
  return true;
}

void Card::SetIrqOffered(bool offered) noexcept {
  settings.irqOffered = offered;
  SetCell(kCellIrqSupport, offered ? 0xFF : 0x00);
}

void Card::SetFirmwareHalted(bool halted) {
  settings.halted = halted;
  if (halted) firmware_.AwaitPassEnd();
}

bool Card::Attach(drvx::DeviceHandle device, drvx::InterruptCallback callback) {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  if (attached_) return false;
  irq.Start(device, callback);
  try {
    firmware_.Start();
  } catch (...) {
    irq.Stop();
    throw;
  }
  attached_ = true;
  return true;
}

void Card::Detach() {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  SetAccessTrace(false);
  if (!attached_) return;
  firmware_.Stop();
  irq.Stop();
  attached_ = false;
}

bool Card::Attached() const {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  return attached_;
}

void Card::SetAccessTrace(bool on) {
  std::lock_guard<std::mutex> hold(traceLock_);
  if (on == traced_) return;
  AccessTracer& tracer = AccessTracer::Instance();
  if (on) {
    traceUsed_ = true;
    tracer.Watch(dpram_, WindowKind::Dpram, accesses);
    tracer.Watch(regs_, WindowKind::Regs, accesses);
  } else {
    tracer.Unwatch(dpram_);
    tracer.Unwatch(regs_);
  }
  traced_ = on;
}

bool Card::AccessTraced() const {
  std::lock_guard<std::mutex> hold(traceLock_);
  return traced_;
}

}  // namespace drvxsim
