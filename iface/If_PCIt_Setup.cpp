// SetupDriver: installs or checks the toolkit driver and registers the card's
// device class with its device-configuration record. Runs on the caller's
// thread; touches no field of the object and takes no lock.
#include <array>
#include <cstdint>

#include "driverx/DrvX_Dyn.h"
#include "iface/If_PCIt.h"

namespace {

constexpr const char* kDeviceClass = "VornaPCI";
constexpr std::uint32_t kAll = 0xFFFFFFFFu;

// The device-configuration record: 26 little-endian 32-bit fields. The PCI
// identifiers are those the card's PITA-2 bridge presents; the other values
// belong to the toolkit and are passed as they stand.
using DeviceConfigRecord = std::array<std::uint32_t, drvx::kDeviceConfigRecordSize / 4>;
static_assert(sizeof(DeviceConfigRecord) == drvx::kDeviceConfigRecordSize, "record is 104 bytes");

DeviceConfigRecord MakeDeviceConfigRecord() {
  DeviceConfigRecord r{};
  r[0] = drvx::kDeviceConfigRecordSize;
  r[1] = kAll;
  r[2] = 5;
  r[3] = 0;
  r[4] = kAll;
  r[5] = 0;
  r[6] = 0;
  r[7] = kAll;
  r[8] = 0;
  r[9] = 6;
  r[10] = 2;
  r[11] = 0;
  r[12] = kAll;
  r[13] = 0;
  r[14] = 0;
  r[15] = kAll;
  r[16] = 0x110A;  // PCI vendor
  r[17] = 0x2104;  // PCI device
  r[18] = kAll;
  r[19] = 2;
  r[20] = 0;
  r[21] = 0x20002;
  r[22] = 0;
  r[23] = kAll;
  r[24] = 1;
  r[25] = 0;
  return r;
}

}  // namespace

void TIFACE_PCIT::SetupDriver(bool Install) {
  // The texts do not tell a missing library from a refusing toolkit; the
  // reasons do.
  const bool missing = drvx::DriverXLib == nullptr;
  const TInitReason failed = missing ? TInitReason::ToolkitMissing : TInitReason::Other;
  if (Install) {
    drvx::HwCopyDriver();  // an already present driver file is fine
    if (drvx::HwConfigureDriver() == 0) throw EInitIFACE("DriverX installation failed!!", failed);
  }
  if (drvx::HwIsDriverConfigured() == 0) {
    throw EInitIFACE("DriverX is not configured!!", missing ? TInitReason::ToolkitMissing : TInitReason::NotConfigured);
  }
  if (!Install) return;

  const DeviceConfigRecord record = MakeDeviceConfigRecord();
  if (drvx::HwConfigureDevice(kDeviceClass, record.data()) == 0) {
    throw EInitIFACE("VornaPCI Device configuration failed!!", failed);
  }
}
