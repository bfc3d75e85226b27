// VornaSetup.exe: the program's entry. Modules start in dependency order and
// end in reverse: the toolkit binding first in and last out, then the
// cursors, then the program itself (its command line, the set-up flow and
// the exit code). No window of its own.
#include <windows.h>

#include "driverx/DrvX_Dyn.h"
#include "setup/RunAndWait.h"
#include "setup/SetupProgram.h"
#include "utils/Cursors.h"

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
  const drvx::DriverXModule driverX;
  RegisterCursors();
  return RunSetupProgram(ProgramArguments(), RunAndWait);
}
