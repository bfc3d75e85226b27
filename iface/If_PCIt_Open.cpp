// Open: claims the card with its named mutex, checks the driver, starts,
// connects and maps the toolkit device, chooses interrupt or polling
// service, starts the reader thread and greets the card. Undoes nothing on
// failure: the destructor releases what was acquired.
//
// Threads: runs on the caller's thread, which then owns the mutex. Every
// field the reader thread reads (FDevice, FRegs, FDpram, FIrqMode) is written
// before the thread starts. The interrupt callback may run from the moment
// interrupt service is enabled; it finds this object only once it has been
// registered as the device's parent.
#include <array>
#include <string>

#include "driverx/DrvX_Dyn.h"
#include "iface/DpramMap.h"
#include "iface/If_PCIt.h"

using namespace dpram;

namespace {

const char* const kMutexFailed = "Failed to create mutex for Vorna-PCI !! (used by other application)";
const char* const kNoResponse = "Vorna-PCI does not respond!!";
const char* const kRegistersNotMapped = "Unable to map PITA-2 registers!!";

std::string StartDeviceFailed(const std::string& deviceName) {
  return "Unable to create " + deviceName +
         " device!!\r\nPlease setup the Vorna-PCI by installing VornaPCIxx.inf\r\n(on Windows 9x and 2K) and restart "
         "your PC.";
}

}  // namespace

std::string TIFACE_PCIT::DeviceName(std::uint16_t DeviceNumber) { return "VornaPCI" + std::to_string(DeviceNumber); }

void TIFACE_PCIT::Open(std::int32_t /*Port: not used by the card*/, std::uint16_t DeviceNumber) {
  FDeviceNumber = DeviceNumber;
  FDeviceName = DeviceName(DeviceNumber);

  FMutex.reset(CreateMutexA(nullptr, FALSE, FDeviceName.c_str()));
  if (!FMutex) throw EInitIFACE(kMutexFailed);
  // Never wait: a card held elsewhere fails at once. A mutex left abandoned
  // by a holder that ended is taken over.
  const DWORD taken = WaitForSingleObject(FMutex.get(), 0);
  if (taken != WAIT_OBJECT_0 && taken != WAIT_ABANDONED) throw EInitIFACE(kMutexFailed);

  SetupDriver(false);

  if (drvx::HwStartDevice(FDeviceName.c_str()) == 0) throw EInitIFACE(StartDeviceFailed(FDeviceName));
  FDevice = drvx::HwNewDevice(&InterruptCallback);  // 0 makes the connect fail
  if (drvx::HwConnectDevice(FDevice, FDeviceName.c_str()) == 0) throw EInitIFACE("Unable to connect to PITA-2!!");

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

  if (ReadDpram(DPR_IRQ_SUPPORT) == DPR_SEM_SET) {
    drvx::HwConnectDeviceInterrupt(FDevice);
    FIrqMode = drvx::HwEnableIsr(FDevice, 0, 0) != 0;
    if (FIrqMode) RearmInterrupt(false);
    drvx::HwSetParentObject(FDevice, this);
  }

  DWORD threadId = 0;
  FThread.reset(CreateThread(nullptr, 0, &ReaderThreadProc, this, 0, &threadId));
  FThreadId = threadId;

  WriteDpram(DPR_ANS_SEM, DPR_SEM_FREE);  // drops a line left from before
  WriteLine("!intcom 1\r");
  FTimeout = 500;

  std::string version;
  try {
    WriteLine("?ver\r");
    ReadLine(version);
  } catch (...) {
    throw EInitIFACE(kNoResponse);
  }
  if (version.empty() || version[0] != 'V') throw EInitIFACE(kNoResponse);
}
