// VornaSetup.exe: the program's entry. Modules start in dependency order and
// end in reverse: the toolkit binding first in and last out, then the
// cursors, then the set-up flow. No window, no command line, exit code 0.
#include <windows.h>

#include "driverx/DrvX_Dyn.h"
#include "setup/RunAndWait.h"
#include "setup/SetupFlow.h"
#include "utils/Cursors.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const drvx::DriverXModule driverX;
  RegisterCursors();
  RunSetupFlow(RunAndWait);
  return 0;
}
