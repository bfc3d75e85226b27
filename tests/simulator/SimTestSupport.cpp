// Test support for the simulator (see SimTestSupport.h).
#include "SimTestSupport.h"

namespace simtest {

namespace {

// T is taken from the table member, and the cast goes through void* because GetProcAddress returns
// an unrelated function type. A missing export is noted without stopping, so one run names all
// that are missing.
template <typename T>
void Resolve(HMODULE lib, const char* name, T& entry) {
  entry = reinterpret_cast<T>(reinterpret_cast<void*>(GetProcAddress(lib, name)));
  if (entry == nullptr) ADD_FAILURE() << "DRVX40.DLL does not export " << name;
}

Toolkit Load() {
  Toolkit t{};
  // Finds the DLL only if the process has already loaded it, and takes no reference to it.
  // Otherwise the table is returned with all entries null.
  HMODULE lib = GetModuleHandleA("DRVX40.DLL");
  if (lib == nullptr) {
    ADD_FAILURE() << "DRVX40.DLL is not loaded";
    return t;
  }
// Uses one name both as the export's text and as the table's member, so the two cannot drift
// apart.
#define SIMTEST_RESOLVE(name) Resolve(lib, #name, t.name)
  SIMTEST_RESOLVE(HwNewDevice);
  SIMTEST_RESOLVE(HwConnectDevice);
  SIMTEST_RESOLVE(HwDisconnectDevice);
  SIMTEST_RESOLVE(HwDeleteDevice);
  SIMTEST_RESOLVE(HwEnableIsr);
  SIMTEST_RESOLVE(HwDisableIsr);
  SIMTEST_RESOLVE(HwConnectDeviceInterrupt);
  SIMTEST_RESOLVE(HwDisconnectInterrupt);
  SIMTEST_RESOLVE(HwSetParentObject);
  SIMTEST_RESOLVE(HwGetParentObject);
  SIMTEST_RESOLVE(HwMapMemoryRange);
  SIMTEST_RESOLVE(HwGetMemoryRangePointer);
  SIMTEST_RESOLVE(HwUnmapMemoryRange);
  SIMTEST_RESOLVE(HwConfigureDevice);
  SIMTEST_RESOLVE(HwConfigureDriver);
  SIMTEST_RESOLVE(HwCopyDriver);
  SIMTEST_RESOLVE(HwEnumerateDevices);
  SIMTEST_RESOLVE(HwIsDriverConfigured);
  SIMTEST_RESOLVE(HwStartDevice);
  SIMTEST_RESOLVE(HwStopDevice);
  SIMTEST_RESOLVE(HwIsDeviceRunning);
  SIMTEST_RESOLVE(HwGetResources);
#undef SIMTEST_RESOLVE
  return t;
}

}  // namespace

const Toolkit& Dx() {
  // Resolved once, at the first call, so missing exports are reported only in the test that
  // happens to come first.
  static const Toolkit toolkit = Load();
  return toolkit;
}

bool WaitUntil(const std::function<bool()>& done, DWORD limitMs) {
  const DWORD start = GetTickCount();
  for (;;) {
    if (done()) return true;
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 gives
    // 32. The condition is asked once more at the end, in case it came true while this thread was
    // not running.
    if (GetTickCount() - start > limitMs) return done();
    Sleep(1);
  }
}

std::vector<std::string> Calls() {
  std::vector<std::string> lines;
  char buffer[256];
  for (int i = 0; DrvXSim_GetCall(i, buffer, sizeof buffer) >= 0; ++i) lines.emplace_back(buffer);
  return lines;
}

std::vector<std::uint8_t> InstallerRecord() {
  // 26 fields of 4 bytes make 104 bytes, the value in the first field. A field added or removed
  // has to change that value and the 104-byte buffer in DriverSideTest.cpp.
  const std::int32_t fields[26] = {104, -1, 5, 0, -1, 0, 0, -1, 0, 6, 2, 0, -1,
                                   0,   0,  -1, 0x110A, 0x2104, -1, 2, 0, 0x20002, 0, -1, 1, 0};
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(fields);
  return std::vector<std::uint8_t>(bytes, bytes + sizeof fields);
}

void FreshMachine(bool configure) {
  char path[MAX_PATH];
  DrvXSim_StateFilePath(path, sizeof path);
  DeleteFileA(path);
  // Reset refuses while a device is connected, so each test has to delete its own before the next
  // one starts.
  ASSERT_EQ(DrvXSim_Reset(), 1) << "a device is still connected";
  if (configure) {
    ASSERT_NE(Dx().HwConfigureDriver(), 0);
    ASSERT_NE(Dx().HwConfigureDevice("VornaPCI", InstallerRecord().data()), 0);
    // Leaves the set-up's own calls out of the record that the test will read.
    DrvXSim_ClearCalls();
  }
}

// The order matters: the driver and class are configured, the device is started, and only then is
// it connected and its ranges mapped. Each step stops the set-up if it fails, and device is
// already stored by then for TearDown to delete.
void ConnectedCard::SetUp() {
  FreshMachine(true);
  ASSERT_NE(Dx().HwStartDevice("VornaPCI0"), 0);
  device = Dx().HwNewDevice(callback_);
  ASSERT_NE(device, 0u);
  ASSERT_NE(Dx().HwConnectDevice(device, "VornaPCI0"), 0);
  ASSERT_NE(Dx().HwMapMemoryRange(device, drvx::kRangeBridgeRegs, -1, 0), 0);
  ASSERT_NE(Dx().HwMapMemoryRange(device, drvx::kRangeDpram, -1, 0), 0);
  regs = static_cast<volatile std::uint8_t*>(Dx().HwGetMemoryRangePointer(device, drvx::kRangeBridgeRegs));
  dpram = static_cast<volatile std::uint8_t*>(Dx().HwGetMemoryRangePointer(device, drvx::kRangeDpram));
  ASSERT_NE(regs, nullptr);
  ASSERT_NE(dpram, nullptr);
}

void ConnectedCard::TearDown() {
  // GoogleTest runs TearDown even after a failed SetUp, so the handle may still be 0.
  if (device != 0) Dx().HwDeleteDevice(device);
  DrvXSim_ClearFailures();
}

void ConnectedCard::HostWriteCommand(const std::string& text) {
  ASSERT_TRUE(WaitUntil([&] { return HostCell(32) == 0xFF; })) << "command mailbox never free";
  // "?ver\r" fills cells 33 to 37 and its closing zero goes to cell 38. The text may have at most
  // 30 characters: the zero is then in cell 63, and one more would overwrite cell 64, the flag of
  // the line mailbox.
  for (std::size_t i = 0; i < text.size(); ++i) SetHostCell(33 + static_cast<int>(i), static_cast<std::uint8_t>(text[i]));
  SetHostCell(33 + static_cast<int>(text.size()), 0);
  // Marks the mailbox as taken and then rings the doorbell in cell 255, both after the text, so
  // that the card finds a complete command.
  SetHostCell(32, 0);
  SetHostCell(255, 0xFF);
}

std::string ConnectedCard::HostReadLine(DWORD limitMs) {
  // An empty string means that no line came in time; a line that did come has at least one
  // character.
  if (!WaitUntil([&] { return HostCell(64) == 0xFF; }, limitMs)) return {};
  std::string line;
  for (int i = 0; i < 33; ++i) {
    const char c = static_cast<char>(HostCell(65 + i));
    line.push_back(c);
    if (c == '\r') break;
  }
  // Freed only after the copy, because the card may write its next line into the same cells as
  // soon as this is 0.
  SetHostCell(64, 0);
  return line;
}

}  // namespace simtest
