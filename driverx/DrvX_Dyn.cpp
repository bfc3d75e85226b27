// DrvX_Dyn: the entry table, LoadDriverX/UnloadDriverX and the guarded calls.
// The table is written only by LoadDriverX (see the header for the threads).
#include "driverx/DrvX_Dyn.h"

#include <cstring>
#include <string>

#include "platform/Application.h"

namespace drvx {

HMODULE DriverXLib = nullptr;

namespace {

// The entry table: one code pointer per entry point, in the order LoadDriverX
// resolves them; null while unresolved.
enum Entry : int {
  eHwNewDevice, eHwConnectDevice, eHwDisconnectDevice, eHwDeleteDevice, eHwEnableIsr, eHwDisableIsr,
  eHwConnectDeviceInterrupt, eHwDisconnectInterrupt, eHwSetParentObject, eHwGetParentObject,
  eHwMapMemoryRange, eHwGetMemoryRangePointer, eHwUnmapMemoryRange, eHwConfigureDevice, eHwConfigureDriver,
  eHwCopyDriver, eHwEnumerateDevices, eHwIsDriverConfigured, eHwStartDevice, eHwStopDevice,
  eHwIsDeviceRunning, eHwGetResources, kEntryCount
};

constexpr const char* kEntryNames[kEntryCount] = {
    "HwNewDevice", "HwConnectDevice", "HwDisconnectDevice", "HwDeleteDevice", "HwEnableIsr", "HwDisableIsr",
    "HwConnectDeviceInterrupt", "HwDisconnectInterrupt", "HwSetParentObject", "HwGetParentObject",
    "HwMapMemoryRange", "HwGetMemoryRangePointer", "HwUnmapMemoryRange", "HwConfigureDevice",
    "HwConfigureDriver", "HwCopyDriver", "HwEnumerateDevices", "HwIsDriverConfigured", "HwStartDevice",
    "HwStopDevice", "HwIsDeviceRunning", "HwGetResources"};

// The simulated toolkit's account of a refused device (its control API,
// __cdecl): the text's length, at most size-1 characters and a 0 byte.
using DeviceRefusal_t = int(__cdecl*)(int card, char* buffer, int size);
constexpr const char* kDeviceRefusalName = "DrvXSim_DeviceError";

// Stored as the generic code pointer type and cast to the entry's own type
// (which carries the WINAPI convention) at the call.
using AnyEntry = void (*)();
AnyEntry Entries[kEntryCount] = {};
AnyEntry RefusalEntry = nullptr;  // optional; written with the table

// Calls entry `e` as type Fn when it is resolved; otherwise yields `fallback`.
template <typename Fn, typename R, typename... Args>
R Call(Entry e, R fallback, Args... args) noexcept {
  const Fn fn = reinterpret_cast<Fn>(Entries[e]);
  return fn != nullptr ? fn(args...) : fallback;
}

template <typename Fn, typename... Args>
void CallProc(Entry e, Args... args) noexcept {
  const Fn fn = reinterpret_cast<Fn>(Entries[e]);
  if (fn != nullptr) fn(args...);
}

constexpr const char* kLibrary = "DRVX40.DLL";

// DRVX40.DLL by its full name in `folder` (a full path, without a trailing
// backslash); 0 when the folder is empty or the library is not there.
HMODULE LoadFromFolder(const std::string& folder) {
  if (folder.empty()) return nullptr;
  return LoadLibraryA((folder + '\\' + kLibrary).c_str());
}

std::string ProgramFolder() {
  const std::string file = plat::ProgramFileName();
  const std::string::size_type pos = file.find_last_of('\\');
  return pos == std::string::npos ? std::string() : file.substr(0, pos);
}

std::string SystemFolder() {
  char buffer[MAX_PATH];
  const UINT n = GetSystemDirectoryA(buffer, MAX_PATH);
  return n > 0 && n < MAX_PATH ? std::string(buffer, n) : std::string();
}

// Loads DRVX40.DLL from the program's folder or the system folder only: a
// library planted in the current folder must never be taken. The means
// differ by system, so each is looked up at run time: a static import of one
// the system lacks would keep the program from starting at all.
HMODULE LoadToolkitLibrary() {
  const HMODULE kernel = GetModuleHandleA("kernel32.dll");
  const auto lookUp = [kernel](const char* name) {
    return kernel != nullptr ? reinterpret_cast<AnyEntry>(GetProcAddress(kernel, name)) : nullptr;
  };
  // The restricted search flags exist where SetDefaultDllDirectories does
  // (Windows 8 and later, and updated Windows 7).
  if (lookUp("SetDefaultDllDirectories") != nullptr) {
    return LoadLibraryExA(kLibrary, nullptr, LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
  }
  // Older systems: an empty DLL directory takes the current folder out of the
  // search.
  using SetDllDirectoryA_t = BOOL(WINAPI*)(LPCSTR);
  const auto setDllDirectory = reinterpret_cast<SetDllDirectoryA_t>(lookUp("SetDllDirectoryA"));
  if (setDllDirectory != nullptr && setDllDirectory("")) return LoadLibraryA(kLibrary);
  // Without either, only a full name keeps the current folder out.
  const HMODULE beside = LoadFromFolder(ProgramFolder());
  return beside != nullptr ? beside : LoadFromFolder(SystemFolder());
}

}  // namespace

void LoadDriverX() {
  for (AnyEntry& entry : Entries) entry = nullptr;
  RefusalEntry = nullptr;
  DriverXLib = LoadToolkitLibrary();
  if (DriverXLib == nullptr) return;
  for (int e = 0; e < kEntryCount; ++e) {
    Entries[e] = reinterpret_cast<AnyEntry>(GetProcAddress(DriverXLib, kEntryNames[e]));
  }
  RefusalEntry = reinterpret_cast<AnyEntry>(GetProcAddress(DriverXLib, kDeviceRefusalName));
}

std::string LibrarySearchPlaces() {
  const std::string program = ProgramFolder();
  const std::string system = SystemFolder();
  if (program.empty()) return system;
  return system.empty() ? program : program + " and " + system;
}

std::string DeviceRefusal(std::uint16_t card) {
  const auto tell = reinterpret_cast<DeviceRefusal_t>(RefusalEntry);
  if (tell == nullptr) return std::string();
  char text[1024] = {};
  if (tell(card, text, static_cast<int>(sizeof text)) <= 0) return std::string();
  return text;
}

void UnloadDriverX() {
  // Also called when loading failed; FreeLibrary(0) then fails without effect.
  // The table is left as it is: nothing calls through it any more.
  FreeLibrary(DriverXLib);
}

bool IsEntryResolved(const char* name) noexcept {
  for (int e = 0; e < kEntryCount; ++e) {
    if (std::strcmp(kEntryNames[e], name) == 0) return Entries[e] != nullptr;
  }
  return false;
}

std::int32_t HwCopyDriver() noexcept { return Call<HwCopyDriver_t>(eHwCopyDriver, 0); }
std::int32_t HwConfigureDriver() noexcept { return Call<HwConfigureDriver_t>(eHwConfigureDriver, 0); }
std::int32_t HwIsDriverConfigured() noexcept { return Call<HwIsDriverConfigured_t>(eHwIsDriverConfigured, 0); }
std::int32_t HwConfigureDevice(const char* className, const void* record) noexcept {
  return Call<HwConfigureDevice_t>(eHwConfigureDevice, 0, className, record);
}
std::int32_t HwStartDevice(const char* deviceName) noexcept {
  return Call<HwStartDevice_t>(eHwStartDevice, 0, deviceName);
}
DeviceHandle HwNewDevice(InterruptCallback callback) noexcept {
  return Call<HwNewDevice_t>(eHwNewDevice, DeviceHandle{0}, callback);
}
std::int32_t HwConnectDevice(DeviceHandle device, const char* deviceName) noexcept {
  return Call<HwConnectDevice_t>(eHwConnectDevice, 0, device, deviceName);
}
std::int32_t HwGetResources(DeviceHandle device, void* record) noexcept {
  return Call<HwGetResources_t>(eHwGetResources, 0, device, record);
}
std::int32_t HwMapMemoryRange(DeviceHandle device, std::int32_t range, std::int32_t arg1,
                              std::int32_t arg2) noexcept {
  return Call<HwMapMemoryRange_t>(eHwMapMemoryRange, 0, device, range, arg1, arg2);
}
void* HwGetMemoryRangePointer(DeviceHandle device, std::int32_t range) noexcept {
  return Call<HwGetMemoryRangePointer_t>(eHwGetMemoryRangePointer, static_cast<void*>(nullptr), device, range);
}
std::int32_t HwConnectDeviceInterrupt(DeviceHandle device) noexcept {
  return Call<HwConnectDeviceInterrupt_t>(eHwConnectDeviceInterrupt, 0, device);
}
std::int32_t HwEnableIsr(DeviceHandle device, std::int32_t arg1, std::int32_t arg2) noexcept {
  return Call<HwEnableIsr_t>(eHwEnableIsr, 0, device, arg1, arg2);
}
void HwSetParentObject(DeviceHandle device, void* parent) noexcept {
  CallProc<HwSetParentObject_t>(eHwSetParentObject, device, parent);
}
void* HwGetParentObject(DeviceHandle device) noexcept {
  return Call<HwGetParentObject_t>(eHwGetParentObject, static_cast<void*>(nullptr), device);
}
void HwDisableIsr(DeviceHandle device) noexcept { CallProc<HwDisableIsr_t>(eHwDisableIsr, device); }
std::int32_t HwDisconnectInterrupt(DeviceHandle device) noexcept {
  return Call<HwDisconnectInterrupt_t>(eHwDisconnectInterrupt, 0, device);
}
std::int32_t HwUnmapMemoryRange(DeviceHandle device, std::int32_t range) noexcept {
  return Call<HwUnmapMemoryRange_t>(eHwUnmapMemoryRange, 0, device, range);
}
void HwDisconnectDevice(DeviceHandle device) noexcept { CallProc<HwDisconnectDevice_t>(eHwDisconnectDevice, device); }
void HwDeleteDevice(DeviceHandle device) noexcept { CallProc<HwDeleteDevice_t>(eHwDeleteDevice, device); }

}  // namespace drvx
