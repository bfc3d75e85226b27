// Open: claims the card with its named mutex, checks the driver, starts,
// connects and maps the toolkit device, chooses interrupt or polling
// service, starts the reader thread and greets the card. Undoes nothing on
// failure: the destructor releases what was acquired. Each failure carries
// its reason (TInitReason). Also ProbeCard, which looks at a card the way
// Open's first steps do without claiming it.
//
// Threads: runs on the caller's thread, which then owns the mutex. Every
// field the reader thread reads (FDevice, FRegs, FDpram, FIrqMode) is written
// before the thread starts. The interrupt callback may run from the moment
// interrupt service is enabled; it finds this object only once it has been
// registered as the device's parent. ProbeCard runs on any caller thread and
// starts one short-lived thread for its mutex probe, joined before it returns.
#include <array>
#include <string>

#include "driverx/DrvX_Dyn.h"
#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"
#include "platform/Deadline.h"
#include "platform/Handle.h"

using namespace dpram;

namespace {

const char* const kMutexFailed = "Failed to create mutex for Vorna-PCI !! (used by other application)";
const char* const kNoResponse = "Vorna-PCI does not respond!!";
const char* const kRegistersNotMapped = "Unable to map PITA-2 registers!!";
const char* const kNoInterrupt = "Vorna-PCI interrupt service not available!!";

// The greeting: the reply to the version query is awaited this long, and
// before the query is written, the lines the card still had queued (from a
// previous session, say) are taken until none has come for a quiet spell,
// for at most kQueueDrainMaxMs. A card with nothing queued costs every Open
// the first spell, kQueueQuietMs. Once a line has come, the card is known to
// hold a queue, whose lines a busy host takes in with gaps of tens of
// milliseconds (each needs the card, the reader thread and this thread in
// turn): from then on the spell is kQueueQuietAfterLineMs.
constexpr std::uint32_t kGreetingTimeoutMs = 500;
constexpr std::uint32_t kQueueQuietMs = 20;
constexpr std::uint32_t kQueueQuietAfterLineMs = 100;
constexpr std::uint32_t kQueueDrainMaxMs = 1000;

// Whether anyone holds the mutex `name` now: taken for a moment and given
// back at once. Probed from a thread of its own, so that a card the calling
// thread holds counts as held too (a thread would take its own mutex again).
struct MutexProbe {
  std::string name;
  bool held = false;
  static DWORD WINAPI Run(LPVOID self) {
    auto& probe = *static_cast<MutexProbe*>(self);
    const plat::UniqueHandle mutex(OpenMutexA(SYNCHRONIZE, FALSE, probe.name.c_str()));
    if (!mutex) return 0;  // no such mutex: nobody has the card open
    const DWORD taken = WaitForSingleObject(mutex.get(), 0);
    if (taken == WAIT_OBJECT_0 || taken == WAIT_ABANDONED) {
      ReleaseMutex(mutex.get());
    } else {
      probe.held = true;
    }
    return 0;
  }
};

bool MutexHeld(const std::string& name) {
  MutexProbe probe{name};
  const plat::UniqueHandle thread(CreateThread(nullptr, 0, &MutexProbe::Run, &probe, 0, nullptr));
  if (!thread) {
    MutexProbe::Run(&probe);  // no thread to spare: the calling thread's own holds count as free
  } else {
    WaitForSingleObject(thread.get(), INFINITE);
  }
  return probe.held;
}

std::string StartDeviceFailed(const std::string& deviceName) {
  return "Unable to create " + deviceName +
         " device!!\r\nPlease setup the Vorna-PCI by installing VornaPCIxx.inf\r\n(on Windows 9x and 2K) and restart "
         "your PC.";
}

}  // namespace

std::string TIFACE_PCIT::DeviceName(std::uint16_t DeviceNumber) { return "VornaPCI" + std::to_string(DeviceNumber); }

TCardPresence TIFACE_PCIT::ProbeCard(std::uint16_t DeviceNumber) {
  const std::string name = DeviceName(DeviceNumber);
  if (drvx::HwStartDevice(name.c_str()) == 0) return TCardPresence::Absent;
  return MutexHeld(name) ? TCardPresence::Held : TCardPresence::Free;
}

void TIFACE_PCIT::Open(std::int32_t /*Port: not used by the card*/, std::uint16_t DeviceNumber) {
  FDeviceNumber = DeviceNumber;
  FDeviceName = DeviceName(DeviceNumber);

  FMutex.reset(CreateMutexA(nullptr, FALSE, FDeviceName.c_str()));
  if (!FMutex) throw EInitIFACE(kMutexFailed);
  // Never wait: a card held elsewhere fails at once. A mutex left abandoned
  // by a holder that ended is taken over.
  const DWORD taken = WaitForSingleObject(FMutex.get(), 0);
  if (taken == WAIT_TIMEOUT) throw EInitIFACE(kMutexFailed, TInitReason::HeldByOther);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) throw EInitIFACE(kMutexFailed);

  SetupDriver(false);

  if (drvx::HwStartDevice(FDeviceName.c_str()) == 0) {
    throw EInitIFACE(StartDeviceFailed(FDeviceName), TInitReason::NoSuchCard);
  }
  FDevice = drvx::HwNewDevice(&InterruptCallback);  // 0 makes the connect fail
  if (drvx::HwConnectDevice(FDevice, FDeviceName.c_str()) == 0) {
    // A toolkit that refused the card's device description says why.
    const bool refused = FDevice != 0 && !drvx::DeviceRefusal(DeviceNumber).empty();
    throw EInitIFACE("Unable to connect to PITA-2!!", refused ? TInitReason::DeviceFileRefused : TInitReason::Other);
  }

  std::array<std::uint32_t, drvx::kResourcesRecordSize / 4> resources{};
  static_assert(sizeof(resources) == drvx::kResourcesRecordSize, "resources record is 308 bytes");
  resources[0] = drvx::kResourcesRecordSize;
  if (drvx::HwGetResources(FDevice, resources.data()) == 0) throw EInitIFACE("HwGetResources failed!!");

  if (drvx::HwMapMemoryRange(FDevice, drvx::kRangeBridgeRegs, -1, 0) == 0) throw EInitIFACE(kRegistersNotMapped);
  FRegs = static_cast<volatile std::uint8_t*>(drvx::HwGetMemoryRangePointer(FDevice, drvx::kRangeBridgeRegs));
  // The bridge registers have no guard of their own: a mapping without a
  // window is a failed mapping.
  if (FRegs == nullptr) throw EInitIFACE(kRegistersNotMapped);
  if (drvx::HwMapMemoryRange(FDevice, drvx::kRangeDpram, -1, 0) == 0) throw EInitIFACE("Unable to map DPRAM!!");
  // What the toolkit reports about the window's length is its own business:
  // the system says how far the mapping really reaches.
  SetDpramWindow(static_cast<volatile std::uint8_t*>(drvx::HwGetMemoryRangePointer(FDevice, drvx::kRangeDpram)));

  const bool irqOffered = ReadDpram(DPR_IRQ_SUPPORT) == DPR_SEM_SET;
  if (FServiceRequest == TServiceMode::Interrupt && !irqOffered) throw EInitIFACE(kNoInterrupt);
  if (irqOffered && FServiceRequest != TServiceMode::Polling) {
    drvx::HwConnectDeviceInterrupt(FDevice);
    FIrqMode = drvx::HwEnableIsr(FDevice, 0, 0) != 0;
    if (FIrqMode) RearmInterrupt(false);
    drvx::HwSetParentObject(FDevice, this);
    if (FServiceRequest == TServiceMode::Interrupt && !FIrqMode) throw EInitIFACE(kNoInterrupt);
  }

  DWORD threadId = 0;
  FThread.reset(CreateThread(nullptr, 0, &ReaderThreadProc, this, 0, &threadId));
  FThreadId = threadId;

  WriteDpram(DPR_ANS_SEM, DPR_SEM_FREE);  // drops a line left from before
  WriteLine("!intcom 1\r");
  FTimeout = kGreetingTimeoutMs;  // kept for later operations
  Greet();
}

void TIFACE_PCIT::Greet() {
  // The version line must be the reply to this greeting's own query. What
  // the card had queued before it (lines a previous session left behind, a
  // version line of a greeting that gave up) comes first, in the card's
  // order: it is taken and dropped before the query is written, and a line
  // that is no version line is passed over after it.
  try {
    const plat::Deadline drainEnd(kQueueDrainMaxMs);
    std::uint32_t quietMs = kQueueQuietMs;
    for (;;) {
      std::string stale;
      try {
        ReadLine(stale, quietMs);
      } catch (const ETimeoutIFACE&) {
        break;  // quiet: nothing more was queued
      }
      quietMs = kQueueQuietAfterLineMs;
      if (drainEnd.Expired()) break;
    }
    FLines->Clear();
    WriteLine("?ver\r");
    const plat::Deadline limit(kGreetingTimeoutMs);
    for (;;) {
      std::string line;
      ReadLine(line, limit.RemainingMs());  // a time-out once the limit has gone by
      if (!line.empty() && line[0] == 'V') return;
    }
  } catch (...) {
    throw EInitIFACE(kNoResponse, TInitReason::NoResponse);
  }
}
