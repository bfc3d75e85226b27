// vornaterm --check-device FILE: has the simulated toolkit check a device
// file without a card and reports the verdict. The check lives in the
// simulator (DrvXSim_CheckDeviceFile, found by name in the loaded DRVX40.DLL),
// so it is the very reader a connect uses; with the real toolkit there is
// nothing to check against and the option fails.
//
// Threads: the main thread, with the toolkit loaded (drvx::DriverXModule).
#pragma once

#include <string>

#include "Console.h"

namespace vornaterm {

// Prints the one-line verdict (stdout when good, stderr when not) and returns
// the exit code: kExitOk for a good file, kExitFailed otherwise.
int CheckDeviceFile(const std::string& path, Console& console);

}  // namespace vornaterm
