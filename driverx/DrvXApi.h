// The binary interface of the driver toolkit's user-mode library DRVX40.DLL:
// the type of every entry point this system resolves, the device handle and the
// interrupt callback. Shared by the binding (DrvX_Dyn) and by the simulator that
// stands in for the toolkit, so that both sides agree on one signature each.
//
// Calling convention: every entry point, and the interrupt callback, use the
// Windows DLL convention (WINAPI, i.e. __stdcall on i686). The library exports
// them under their plain, undecorated names ("HwNewDevice", not "_HwNewDevice@4").
//
// All values are 32 bits wide; texts are zero-terminated 8-bit strings.
// Results documented "non-zero = success" are plain 32-bit integers.
#pragma once

#include <windows.h>

#include <cstdint>

namespace drvx {

// The handle that HwNewDevice returns and every later device call takes.
using DeviceHandle = std::uint32_t;

// Called by the toolkit when a device raises its interrupt, on a thread of the
// toolkit's choosing, with the handle of the device that raised it.
using InterruptCallback = void(WINAPI*)(DeviceHandle device);

// Entry point types, in the order the binding resolves them.
using HwNewDevice_t = DeviceHandle(WINAPI*)(InterruptCallback callback);
using HwConnectDevice_t = std::int32_t(WINAPI*)(DeviceHandle device, const char* deviceName);
using HwDisconnectDevice_t = void(WINAPI*)(DeviceHandle device);
using HwDeleteDevice_t = void(WINAPI*)(DeviceHandle device);
using HwEnableIsr_t = std::int32_t(WINAPI*)(DeviceHandle device, std::int32_t arg1, std::int32_t arg2);
using HwDisableIsr_t = void(WINAPI*)(DeviceHandle device);
using HwConnectDeviceInterrupt_t = std::int32_t(WINAPI*)(DeviceHandle device);
using HwDisconnectInterrupt_t = std::int32_t(WINAPI*)(DeviceHandle device);
using HwSetParentObject_t = void(WINAPI*)(DeviceHandle device, void* parent);
using HwGetParentObject_t = void*(WINAPI*)(DeviceHandle device);
using HwMapMemoryRange_t = std::int32_t(WINAPI*)(DeviceHandle device, std::int32_t range, std::int32_t arg1,
                                                 std::int32_t arg2);
using HwGetMemoryRangePointer_t = void*(WINAPI*)(DeviceHandle device, std::int32_t range);
using HwUnmapMemoryRange_t = std::int32_t(WINAPI*)(DeviceHandle device, std::int32_t range);
using HwConfigureDevice_t = std::int32_t(WINAPI*)(const char* className, const void* record);
using HwConfigureDriver_t = std::int32_t(WINAPI*)();
using HwCopyDriver_t = std::int32_t(WINAPI*)();
// Resolved but never called by this system: the buffer receives the names of
// the started devices, each zero-terminated; the result is their number.
using HwEnumerateDevices_t = std::int32_t(WINAPI*)(char* buffer, std::uint32_t size);
using HwIsDriverConfigured_t = std::int32_t(WINAPI*)();
using HwStartDevice_t = std::int32_t(WINAPI*)(const char* deviceName);
using HwStopDevice_t = std::int32_t(WINAPI*)(const char* deviceName);
using HwIsDeviceRunning_t = std::int32_t(WINAPI*)(const char* deviceName);
using HwGetResources_t = std::int32_t(WINAPI*)(DeviceHandle device, void* record);

// Sizes of the records handed to the toolkit.
constexpr std::uint32_t kDeviceConfigRecordSize = 104;  // HwConfigureDevice
constexpr std::uint32_t kResourcesRecordSize = 308;     // HwGetResources

// Memory ranges of a card's device.
constexpr std::int32_t kRangeBridgeRegs = 0;  // PITA-2 bridge register window
constexpr std::int32_t kRangeDpram = 1;       // dual-ported RAM window

}  // namespace drvx
