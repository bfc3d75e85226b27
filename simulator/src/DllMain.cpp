// The DLL's entry: frees the simulated machine when the library is freed
// with FreeLibrary. At process exit (reserved != null) it is left alone on
// purpose: the other threads are gone by then, possibly while holding its
// locks. A freed library has no simulator thread left: each one holds a
// reference on the DLL while it runs (WorkerThread).
#include <windows.h>

#include "Machine.h"

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID reserved) {
  if (reason == DLL_PROCESS_DETACH && reserved == nullptr) drvxsim::Machine::DestroyInstance();
  return TRUE;
}
