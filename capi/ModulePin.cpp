// Pinning vornapci.dll in the process (see ModulePin.h).
#include "capi/ModulePin.h"

#include <windows.h>

namespace capi {

namespace {

INIT_ONCE pinOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK Pin(PINIT_ONCE, PVOID, PVOID*) {
  HMODULE self = nullptr;
  // Any address inside the module names it; the pin holds until the process
  // ends. A failure leaves the module as it was: nothing better can be done.
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                     reinterpret_cast<LPCWSTR>(&pinOnce), &self);
  return TRUE;
}

}  // namespace

void PinThisModule() noexcept { InitOnceExecuteOnce(&pinOnce, Pin, nullptr, nullptr); }

}  // namespace capi
