// DrvX_Dyn: the binding of the driver toolkit's user-mode library DRVX40.DLL.
//
// The library is loaded at run time, not linked, so that a program starts and
// can report the failure when the library is missing. LoadDriverX resolves the
// entry points by name; every entry point has one guarded function here, under
// its own name and with its own arguments, that calls through the resolved
// entry and returns its result, or returns 0 (null for pointers; nothing for
// procedures) while the library or the entry is missing. Guarded functions
// never throw and report nothing: callers test the results.
//
// Threads: DriverXLib and the entry table are written by LoadDriverX only
// (UnloadDriverX frees the library and writes nothing), and read without a
// lock by the guarded functions on any thread. That is safe only when the
// one call of LoadDriverX happens before every other use and is ordered
// before it. The binder provides the order, not this module: a program
// binds with a DriverXModule on its main thread before it starts a thread
// that uses the toolkit (thread creation orders the writes before the new
// thread); the C interface binds on the first call that needs the toolkit,
// from whichever thread makes it, inside a one-time initialisation that
// makes concurrent first callers wait and orders the writes before every
// later read. UnloadDriverX must come after the last use, when no other
// thread calls in any more. LoadDriverX clears the table before it fills
// it, so a second call while other threads use the toolkit would let them
// find entries missing for a moment.
#pragma once

#include <cstdint>
#include <string>

#include "driverx/DrvXApi.h"

namespace drvx {

// The module handle of DRVX40.DLL; 0 while the library is not loaded.
extern HMODULE DriverXLib;

// Loads the library and resolves the entry table. Run once at start-up,
// before every other module of the program. The library is looked for in the
// program's own folder and the system folder, never in the current folder.
void LoadDriverX();
// Frees the library; run once at process end, after every other module.
void UnloadDriverX();

// Binds the toolkit for the life of a scope: the first module in, the last
// out. The program's entry function holds one.
class DriverXModule {
public:
  DriverXModule() { LoadDriverX(); }
  ~DriverXModule() { UnloadDriverX(); }
  DriverXModule(const DriverXModule&) = delete;
  DriverXModule& operator=(const DriverXModule&) = delete;
};

// Guarded entry points, in the order the toolkit's users call them.
std::int32_t HwCopyDriver() noexcept;
std::int32_t HwConfigureDriver() noexcept;
std::int32_t HwIsDriverConfigured() noexcept;
std::int32_t HwConfigureDevice(const char* className, const void* record) noexcept;
std::int32_t HwStartDevice(const char* deviceName) noexcept;
DeviceHandle HwNewDevice(InterruptCallback callback) noexcept;
std::int32_t HwConnectDevice(DeviceHandle device, const char* deviceName) noexcept;
std::int32_t HwGetResources(DeviceHandle device, void* record) noexcept;
std::int32_t HwMapMemoryRange(DeviceHandle device, std::int32_t range, std::int32_t arg1, std::int32_t arg2) noexcept;
void* HwGetMemoryRangePointer(DeviceHandle device, std::int32_t range) noexcept;
std::int32_t HwConnectDeviceInterrupt(DeviceHandle device) noexcept;
std::int32_t HwEnableIsr(DeviceHandle device, std::int32_t arg1, std::int32_t arg2) noexcept;
void HwSetParentObject(DeviceHandle device, void* parent) noexcept;
void* HwGetParentObject(DeviceHandle device) noexcept;
void HwDisableIsr(DeviceHandle device) noexcept;
std::int32_t HwDisconnectInterrupt(DeviceHandle device) noexcept;
std::int32_t HwUnmapMemoryRange(DeviceHandle device, std::int32_t range) noexcept;
void HwDisconnectDevice(DeviceHandle device) noexcept;
void HwDeleteDevice(DeviceHandle device) noexcept;

// HwEnumerateDevices, HwStopDevice and HwIsDeviceRunning are resolved as well,
// but nothing in the system calls them, so they have no guarded function.

// Whether an entry point was resolved, by its export name (for diagnostics
// and tests).
bool IsEntryResolved(const char* name) noexcept;

// Where LoadDriverX looks for DRVX40.DLL: the program's folder and the
// system folder, as full paths ("C:\prog\bin and C:\windows\system32").
std::string LibrarySearchPlaces();

// Why the toolkit refused card `card`'s device at its last connect, for a
// toolkit that can tell (the simulated one names a device file it refused,
// its place and its fault); empty when nothing was refused or the toolkit
// cannot tell.
std::string DeviceRefusal(std::uint16_t card);

}  // namespace drvx
