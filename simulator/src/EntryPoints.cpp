// The toolkit's 22 entry points, exported under their plain names (see
// DRVX40.def) with the Windows DLL convention. Each one records its call,
// fails on request (result 0 or null, nothing else done), and otherwise
// hands over to the Machine. No exception ever leaves an entry point.
//
// Threads: any host thread; the Machine guards its own state.
#include <cstdio>
#include <string>
#include <type_traits>

#include "Machine.h"
#include "driverx/DrvXApi.h"

using drvx::DeviceHandle;
using drvx::InterruptCallback;

namespace {

using drvxsim::Machine;

// Arguments as the call record shows them: numbers in decimal, texts in
// double quotes, pointers as "ptr" or "null".
std::string Arg(std::int32_t v) { return std::to_string(v); }
std::string Arg(std::uint32_t v) { return std::to_string(v); }
// The text is read while the call is being recorded, so a non-null pointer must lead to a
// null-terminated string. A null pointer shows as null without quotes, which keeps it apart from
// the text "null".
std::string Arg(const char* text) { return text == nullptr ? "null" : "\"" + std::string(text) + "\""; }
// The address is left out, so the record of a call does not vary with where memory happens to lie.
std::string Arg(const void* p) { return p == nullptr ? "null" : "ptr"; }
// A function pointer does not convert implicitly to const void*, so callbacks need an overload of
// their own.
std::string Arg(InterruptCallback cb) { return cb == nullptr ? "null" : "ptr"; }

// This overload serves the exports without parameters, whose record ends in an empty pair of
// parentheses, as in "HwCopyDriver()".
std::string Join() { return {}; }
// Takes the first argument, picks its Arg overload by static type and recurses on the rest, with a
// comma and no space between them. A non-null buffer passed as const void* and a size of 256 give
// "ptr,256".
template <typename First, typename... Rest>
std::string Join(First first, Rest... rest) {
  std::string text = Arg(first);
  if constexpr (sizeof...(rest) > 0) text += "," + Join(rest...);
  return text;
}

// Runs one call in a fixed order: record it, ask whether it is to fail, then run the body. A call
// failed on request therefore still appears in the record, but its body never runs. The args serve
// the record alone; the body reaches the real parameters through its captures, which stay valid
// because it runs before the entry point returns.
template <typename Body, typename... Args>
auto Guarded(const char* name, Body body, Args... args) -> decltype(body()) {
  using Result = decltype(body());
  Machine& machine = Machine::Instance();
  machine.Calls().Add(std::string(name) + "(" + Join(args...) + ")");
  // The failure is looked up by the same name that goes into the record, so the string each export
  // passes must match its own spelling.
  if (machine.Failures().Fails(name)) {
    if constexpr (std::is_void_v<Result>) {
      return;
    } else {
      // Value initialisation gives 0 for the integer results and null for the pointers.
      return Result{};
    }
  }
  try {
    return body();
  } catch (...) {
    // An exception from the body ends in the same 0 or null as a failure on request, so the host
    // cannot tell the two apart. A void body simply falls off the end.
    if constexpr (!std::is_void_v<Result>) return Result{};
  }
}

}  // namespace

// Each use looks the instance up again; no reference is held between calls.
#define SIM Machine::Instance()

extern "C" {

DeviceHandle WINAPI HwNewDevice(InterruptCallback callback) {
  // The parameters appear twice, once in the body and once after it for the record. The compiler
  // does not check that the two agree, so change them together.
  return Guarded("HwNewDevice", [&] { return SIM.NewDevice(callback); }, callback);
}

std::int32_t WINAPI HwConnectDevice(DeviceHandle device, const char* name) {
  return Guarded("HwConnectDevice", [&] { return SIM.ConnectDevice(device, name); }, device, name);
}

void WINAPI HwDisconnectDevice(DeviceHandle device) {
  // The braces without a return make the body void, and with it the Result that Guarded works out,
  // whatever the Machine's method returns.
  Guarded("HwDisconnectDevice", [&] { SIM.DisconnectDevice(device); }, device);
}

void WINAPI HwDeleteDevice(DeviceHandle device) {
  Guarded("HwDeleteDevice", [&] { SIM.DeleteDevice(device); }, device);
}

std::int32_t WINAPI HwEnableIsr(DeviceHandle device, std::int32_t arg1, std::int32_t arg2) {
  // arg1 and arg2 are only recorded; the Machine receives the device alone, so their values do not
  // change what it does.
  return Guarded("HwEnableIsr", [&] { return SIM.EnableIsr(device); }, device, arg1, arg2);
}

void WINAPI HwDisableIsr(DeviceHandle device) {
  Guarded("HwDisableIsr", [&] { SIM.DisableIsr(device); }, device);
}

std::int32_t WINAPI HwConnectDeviceInterrupt(DeviceHandle device) {
  return Guarded("HwConnectDeviceInterrupt", [&] { return SIM.ConnectDeviceInterrupt(device); }, device);
}

std::int32_t WINAPI HwDisconnectInterrupt(DeviceHandle device) {
  return Guarded("HwDisconnectInterrupt", [&] { return SIM.DisconnectInterrupt(device); }, device);
}

void WINAPI HwSetParentObject(DeviceHandle device, void* parent) {
  // The cast affects the record only; the Machine gets the pointer as the host passed it.
  Guarded("HwSetParentObject", [&] { SIM.SetParentObject(device, parent); }, device,
          static_cast<const void*>(parent));
}

void* WINAPI HwGetParentObject(DeviceHandle device) {
  return Guarded("HwGetParentObject", [&] { return SIM.GetParentObject(device); }, device);
}

std::int32_t WINAPI HwMapMemoryRange(DeviceHandle device, std::int32_t range, std::int32_t arg1,
                                     std::int32_t arg2) {
  // Only the device and the range reach the Machine; arg1 and arg2 end in the record.
  return Guarded("HwMapMemoryRange", [&] { return SIM.MapMemoryRange(device, range); }, device, range, arg1,
                 arg2);
}

void* WINAPI HwGetMemoryRangePointer(DeviceHandle device, std::int32_t range) {
  // Null can come from the Machine itself, from a requested failure or from a caught exception.
  return Guarded("HwGetMemoryRangePointer", [&] { return SIM.GetMemoryRangePointer(device, range); }, device,
                 range);
}

std::int32_t WINAPI HwUnmapMemoryRange(DeviceHandle device, std::int32_t range) {
  return Guarded("HwUnmapMemoryRange", [&] { return SIM.UnmapMemoryRange(device, range); }, device, range);
}

std::int32_t WINAPI HwConfigureDevice(const char* className, const void* record) {
  // The call's text shows the record merely as "ptr" or "null", so the pointer is handed over
  // separately, ahead of the text.
  SIM.Calls().KeepConfigRecord(record);  // kept also when the call fails on request
  return Guarded("HwConfigureDevice", [&] { return SIM.ConfigureDevice(className, record); }, className, record);
}

std::int32_t WINAPI HwConfigureDriver() {
  return Guarded("HwConfigureDriver", [&] { return SIM.ConfigureDriver(); });
}

std::int32_t WINAPI HwCopyDriver() {
  return Guarded("HwCopyDriver", [&] { return SIM.CopyDriver(); });
}

std::int32_t WINAPI HwEnumerateDevices(char* buffer, std::uint32_t size) {
  // Without the cast, the char* would select the text overload of Arg, which would read the host's
  // output buffer as a string before anything has been written to it.
  return Guarded("HwEnumerateDevices", [&] { return SIM.EnumerateDevices(buffer, size); },
                 static_cast<const void*>(buffer), size);
}

std::int32_t WINAPI HwIsDriverConfigured() {
  return Guarded("HwIsDriverConfigured", [&] { return SIM.IsDriverConfigured(); });
}

std::int32_t WINAPI HwStartDevice(const char* name) {
  // A null name is recorded as null and passed on unchanged, so dealing with it is left to the
  // Machine.
  return Guarded("HwStartDevice", [&] { return SIM.StartDevice(name); }, name);
}

std::int32_t WINAPI HwStopDevice(const char* name) {
  return Guarded("HwStopDevice", [&] { return SIM.StopDevice(name); }, name);
}

std::int32_t WINAPI HwIsDeviceRunning(const char* name) {
  return Guarded("HwIsDeviceRunning", [&] { return SIM.IsDeviceRunning(name); }, name);
}

std::int32_t WINAPI HwGetResources(DeviceHandle device, void* record) {
  return Guarded("HwGetResources", [&] { return SIM.GetResources(device, record); }, device,
                 static_cast<const void*>(record));
}

}  // extern "C"

// Each export has exactly the type the binding resolves it as.
static_assert(std::is_same_v<decltype(&HwNewDevice), drvx::HwNewDevice_t>);
// On 32-bit x86 the calling convention is part of the function's type, so a missing WINAPI stops
// the build here instead of upsetting the stack at run time.
static_assert(std::is_same_v<decltype(&HwConnectDevice), drvx::HwConnectDevice_t>);
static_assert(std::is_same_v<decltype(&HwDisconnectDevice), drvx::HwDisconnectDevice_t>);
static_assert(std::is_same_v<decltype(&HwDeleteDevice), drvx::HwDeleteDevice_t>);
static_assert(std::is_same_v<decltype(&HwEnableIsr), drvx::HwEnableIsr_t>);
static_assert(std::is_same_v<decltype(&HwDisableIsr), drvx::HwDisableIsr_t>);
static_assert(std::is_same_v<decltype(&HwConnectDeviceInterrupt), drvx::HwConnectDeviceInterrupt_t>);
static_assert(std::is_same_v<decltype(&HwDisconnectInterrupt), drvx::HwDisconnectInterrupt_t>);
static_assert(std::is_same_v<decltype(&HwSetParentObject), drvx::HwSetParentObject_t>);
static_assert(std::is_same_v<decltype(&HwGetParentObject), drvx::HwGetParentObject_t>);
static_assert(std::is_same_v<decltype(&HwMapMemoryRange), drvx::HwMapMemoryRange_t>);
static_assert(std::is_same_v<decltype(&HwGetMemoryRangePointer), drvx::HwGetMemoryRangePointer_t>);
static_assert(std::is_same_v<decltype(&HwUnmapMemoryRange), drvx::HwUnmapMemoryRange_t>);
// is_same allows no conversions: even a const dropped from one of the pointer parameters counts as
// a different type.
static_assert(std::is_same_v<decltype(&HwConfigureDevice), drvx::HwConfigureDevice_t>);
static_assert(std::is_same_v<decltype(&HwConfigureDriver), drvx::HwConfigureDriver_t>);
static_assert(std::is_same_v<decltype(&HwCopyDriver), drvx::HwCopyDriver_t>);
static_assert(std::is_same_v<decltype(&HwEnumerateDevices), drvx::HwEnumerateDevices_t>);
static_assert(std::is_same_v<decltype(&HwIsDriverConfigured), drvx::HwIsDriverConfigured_t>);
static_assert(std::is_same_v<decltype(&HwStartDevice), drvx::HwStartDevice_t>);
static_assert(std::is_same_v<decltype(&HwStopDevice), drvx::HwStopDevice_t>);
static_assert(std::is_same_v<decltype(&HwIsDeviceRunning), drvx::HwIsDeviceRunning_t>);
// Nothing checks that this list is complete, so a new export needs its own line here.
static_assert(std::is_same_v<decltype(&HwGetResources), drvx::HwGetResources_t>);
