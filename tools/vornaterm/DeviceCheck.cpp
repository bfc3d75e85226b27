// vornaterm --check-device (see DeviceCheck.h).
#include "DeviceCheck.h"

#include <windows.h>

#include "Diagnostics.h"
#include "driverx/DrvX_Dyn.h"

namespace vornaterm {

namespace {

// The simulator's control API function, by its exported name (__cdecl).
using CheckDeviceFile_t = int(__cdecl*)(const char* path, char* message, int size);

}  // namespace

// Checks in order that a toolkit is loaded, that it has the simulator's check function, and that
// the function accepts the file; each failure has its own message on stderr.
int CheckDeviceFile(const std::string& path, Console& console) {
  if (drvx::DriverXLib == nullptr) {
    console.Err("vornaterm: --check-device: DRVX40.DLL was not found beside vornaterm");
    return kExitFailed;
  }
  const auto check = reinterpret_cast<CheckDeviceFile_t>(
      reinterpret_cast<void*>(GetProcAddress(drvx::DriverXLib, "DrvXSim_CheckDeviceFile")));
  // The missing export is what tells another toolkit from the simulator.
  if (check == nullptr) {
    console.Err("vornaterm: --check-device needs the simulated toolkit: this DRVX40.DLL is not the simulator");
    return kExitFailed;
  }
  // Zeroed, so it reads as an empty string if the check writes nothing. Any result but 0 means a
  // good file.
  char message[2048] = {};
  const bool good = check(path.c_str(), message, sizeof message) != 0;
  if (good) {
    console.Out(message);
    return kExitOk;
  }
  console.Err(std::string("vornaterm: ") + message);
  return kExitFailed;
}

}  // namespace vornaterm
