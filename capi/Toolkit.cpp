// Binding the toolkit on first use, under a one-time initialisation.
#include "capi/Toolkit.h"

#include <windows.h>

#include "driverx/DrvX_Dyn.h"

namespace capi {

const char* const kNoToolkitText = "DRVX40.DLL not found beside the program or in the system folder!!";

namespace {

INIT_ONCE toolkitOnce = INIT_ONCE_STATIC_INIT;

BOOL CALLBACK BindToolkit(PINIT_ONCE, PVOID, PVOID*) {
  drvx::LoadDriverX();
  return TRUE;
}

}  // namespace

bool ToolkitLoaded() noexcept {
  InitOnceExecuteOnce(&toolkitOnce, BindToolkit, nullptr, nullptr);
  return drvx::DriverXLib != nullptr;
}

}  // namespace capi
