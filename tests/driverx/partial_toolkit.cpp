// A stand-in toolkit library that exports only three of the entry points, with
// results a test can recognise; the binding must leave the others unbound.
#include <windows.h>

#include <cstdint>
#include <cstring>

extern "C" {

std::int32_t WINAPI HwIsDriverConfigured() { return 7; }

std::int32_t WINAPI HwStartDevice(const char* deviceName) {
  return std::strcmp(deviceName, "VornaPCI0") == 0 ? 11 : 0;
}

void* WINAPI HwGetParentObject(std::uint32_t device) {
  static int parent;
  return device == 5 ? &parent : nullptr;
}

}  // extern "C"
