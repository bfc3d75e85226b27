// Card: memory access, power-on and attach/detach (see Card.h).
#include "Card.h"

#include <cstdio>

#include "AccessTracer.h"
#include "DeviceFile.h"
#include "Environment.h"

namespace drvxsim {

namespace {

// DRVXSIM_DEVICE_<n> for this card, else DRVXSIM_DEVICE, else the built-in.
std::string DeviceFileFromEnvironment(int number) {
  std::string path;
  if (EnvText(("DRVXSIM_DEVICE_" + std::to_string(number)).c_str(), path)) return path;
  if (EnvText("DRVXSIM_DEVICE", path)) return path;
  return std::string();
}

}  // namespace

Card::Card(int number, const CardDefaults& defaults, SimLog& log)
    : settings(defaults),
      number_(number),
      log_(log),
      deviceFile_(DeviceFileFromEnvironment(number)),
      dpram_(kDpramWindowSize, defaults.dpramLength),
      regs_(kRegsWindowSize),
      firmware_(*this) {
  // Needs settings and both windows built, as it writes through the windows and reads irqOffered.
  ClearMemory();
}

Card::~Card() {
  // Stops the threads and the trace first. The body runs before the members are destroyed, so both
  // windows still exist when the tracer forgets them; a card that was never traced does not touch
  // the tracer at all.
  Detach();
  std::lock_guard<std::mutex> hold(traceLock_);
  if (traceUsed_) {
    AccessTracer::Instance().Forget(dpram_);
    AccessTracer::Instance().Forget(regs_);
  }
}

std::uint8_t Card::Cell(int cell) const noexcept {
  if (cell < 0 || cell >= kCellCount) return 0;
  // Neighbouring cells lie kCellStride bytes apart in the window, so the cell number is scaled
  // here; registers are indexed byte by byte.
  return dpram_.CardView()[static_cast<std::size_t>(cell) * kCellStride];
}

void Card::SetCell(int cell, std::uint8_t value) noexcept {
  if (cell < 0 || cell >= kCellCount) return;
  dpram_.CardView()[static_cast<std::size_t>(cell) * kCellStride] = value;
}

std::uint16_t Card::Word(int cell) const noexcept {
  // Low byte in the lower cell: 0x34 followed by 0x12 gives 0x1234. For the last cell the high
  // byte is out of range and reads 0.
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
  // The setting alone is enough here: deviceOffersIrq_ starts true, and PowerOn sets it back to
  // true after this call.
  SetCell(kCellIrqSupport, settings.irqOffered ? 0xFF : 0x00);
  SetReg(kRegIrqStatus, kRegArmed);  // nothing pending; not armed until register 0 reads 2
}

bool Card::PowerOn(const CardDefaults& defaults) {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  if (attached_) return false;
  // Tracing ends before the record is cleared, so no late host access lands in the emptied record.
  SetAccessTrace(false);
  accesses.Clear();
  // Must come before ClearMemory, which derives the interrupt support cell from
  // settings.irqOffered.
  settings.Apply(defaults);
  SetDpramLength_locked(defaults.dpramLength);
  ClearMemory();
  outbox.Clear();
  traffic.Clear();
  irq.ResetDelivered();
  dataRefreshes = 0;
  counterRefreshes = 0;
  deviceOffersIrq_ = true;
  std::lock_guard<std::mutex> device(deviceLock_);
  deviceFile_ = DeviceFileFromEnvironment(number_);
  deviceError_.clear();
  return true;
}

bool Card::SetDpramLength(std::size_t bytes) {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  if (attached_) return false;
  return SetDpramLength_locked(bytes);
}

bool Card::SetDpramLength_locked(std::size_t bytes) {
  // An unchanged length succeeds at once and leaves a running trace alone.
  if (bytes == dpram_.HostSize()) return true;
  if (bytes == 0 || bytes > dpram_.Size()) return false;
  // Called before traceLock_ is taken below, because SetAccessTrace locks that same non-recursive
  // mutex and would deadlock.
  SetAccessTrace(false);
  std::lock_guard<std::mutex> hold(traceLock_);
  // The tracer knows the host view by its address, which the remap changes.
  if (traceUsed_) AccessTracer::Instance().Forget(dpram_);
  return dpram_.SetHostSize(bytes);
}

void Card::SetIrqOffered(bool offered) noexcept {
  settings.irqOffered = offered;
  SetCell(kCellIrqSupport, IrqOffered() ? 0xFF : 0x00);
}

void Card::SetDeviceFile(std::string path) {
  std::lock_guard<std::mutex> hold(deviceLock_);
  deviceFile_ = std::move(path);
}

std::string Card::DeviceFile() const {
  std::lock_guard<std::mutex> hold(deviceLock_);
  return deviceFile_;
}

std::string Card::DeviceError() const {
  std::lock_guard<std::mutex> hold(deviceLock_);
  return deviceError_;
}

void Card::NoteFirmwareFailure(const std::string& message) {
  // Takes deviceLock_ only, so the firmware thread can report a failure even while Attach or
  // Detach holds lifecycleLock_.
  std::lock_guard<std::mutex> hold(deviceLock_);
  deviceError_ = message;
}

std::shared_ptr<const DeviceModel> Card::LoadDevice() {
  // Works on a copy of the path, so deviceLock_ is not held while the file is read and a
  // SetDeviceFile call meanwhile affects the next attach.
  const std::string path = DeviceFile();
  std::string error;
  std::shared_ptr<const DeviceModel> device = path.empty() ? BuiltinDevice(error) : LoadDeviceFile(path, error);
  {
    std::lock_guard<std::mutex> hold(deviceLock_);
    deviceError_ = device ? std::string() : error;
  }
  if (!device) {
    const std::string message = "card " + std::to_string(number_) + ": device file refused: " + error;
    std::fprintf(stderr, "DRVX40 simulator: %s\n", message.c_str());
    std::fflush(stderr);
    log_.Write(message);
    return nullptr;
  }
  // What the device states about the card's published values replaces the
  // settings; what it leaves out stays as set.
  const CardValues& values = device->card;
  if (values.inputsLoopback) settings.digInLoopback = *values.inputsLoopback;
  if (values.inputsValue) settings.digInValue = *values.inputsValue;
  for (int c = 0; c < kChannelCount; ++c) {
    if (values.channels[c]) settings.channels[c] = *values.channels[c];
  }
  for (int s = 0; s < kStatusCount; ++s) {
    if (values.status[s]) settings.status[s] = *values.status[s];
  }
  for (int k = 0; k < kCounterCount; ++k) {
    if (values.counters[k]) settings.counters[k] = *values.counters[k];
  }
  // Cell 220 changes only when the device's offer does, so that what a test
  // wrote there before connecting stays.
  if (deviceOffersIrq_.exchange(device->interrupts) != device->interrupts) {
    SetCell(kCellIrqSupport, IrqOffered() ? 0xFF : 0x00);
  }
  return device;
}

void Card::SetFirmwareHalted(bool halted) {
  settings.halted = halted;
  // The flag is set before the wait, so the wait covers a pass that began before the change.
  // Resuming has nothing to wait for.
  if (halted) firmware_.AwaitPassEnd();
}

void Card::SetCommandMailboxStuck(bool stuck) {
  settings.commandMailboxStuck = stuck;
  if (stuck) firmware_.AwaitPassEnd();
}

bool Card::Attach(drvx::DeviceHandle device, drvx::InterruptCallback callback) {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  if (attached_) return false;
  // Loaded before any thread starts, so a refusal has no thread to stop and the firmware starts
  // with the device's values already in settings.
  std::shared_ptr<const DeviceModel> model = LoadDevice();
  if (!model) return false;
  irq.Start(device, callback);
  try {
    firmware_.Start(std::move(model), log_);
  } catch (...) {
    // attached_ is still false here, so a later Detach would return early and leave the interrupt
    // thread running; it has to be stopped on this path.
    irq.Stop();
    throw;
  }
  attached_ = true;
  return true;
}

void Card::Detach() {
  std::lock_guard<std::mutex> hold(lifecycleLock_);
  // Comes before the attached_ check because a trace can be switched on with no device connected,
  // and it must end in that case too.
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
  // Repeated calls with the same value change nothing, which lets Detach, PowerOn and
  // SetDpramLength_locked switch tracing off without asking first.
  if (on == traced_) return;
  AccessTracer& tracer = AccessTracer::Instance();
  if (on) {
    // Stays true after tracing stops, since Unwatch leaves the window known to the tracer; the
    // destructor and a length change use it to decide whether Forget is needed.
    traceUsed_ = true;
    // Both windows feed the same record, so DPRAM and register accesses keep their common order
    // and are told apart by the entry's window field.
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
