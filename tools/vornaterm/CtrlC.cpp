// The console control handler of vornaterm (see CtrlC.h).
#include "CtrlC.h"

#include <atomic>

namespace vornaterm {

namespace {

std::atomic<HANDLE> g_pressed{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) return FALSE;  // closing: the default applies
  const HANDLE pressed = g_pressed.load();
  if (pressed == nullptr) return FALSE;
  SetEvent(pressed);
  return TRUE;
}

}  // namespace

CtrlC::CtrlC() {
  g_pressed = pressed_.Handle();
  SetConsoleCtrlHandler(nullptr, FALSE);  // a process started in a group of its own ignores Ctrl-C otherwise
  SetConsoleCtrlHandler(&OnControl, TRUE);
}

CtrlC::~CtrlC() {
  SetConsoleCtrlHandler(&OnControl, FALSE);
  g_pressed = nullptr;
}

}  // namespace vornaterm
