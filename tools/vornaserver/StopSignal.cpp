// The process's stop (see StopSignal.h).
#include "StopSignal.h"

#include <atomic>

namespace vornaserver {

namespace {

std::atomic<const StopSignal*> g_signal{nullptr};

BOOL WINAPI OnControl(DWORD event) {
  const StopSignal* signal = g_signal.load();
  if (signal == nullptr) return FALSE;
  signal->Raise();
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) {
    // The process ends when this returns: let the cards be closed first.
    signal->WaitFinished(StopSignal::kCloseWaitMs);
  }
  return TRUE;
}

}  // namespace

StopSignal::StopSignal() {
  g_signal = this;
  SetConsoleCtrlHandler(nullptr, FALSE);  // a process started in a group of its own ignores Ctrl-C otherwise
  SetConsoleCtrlHandler(&OnControl, TRUE);
}

StopSignal::~StopSignal() {
  SetConsoleCtrlHandler(&OnControl, FALSE);
  g_signal = nullptr;
}

}  // namespace vornaserver
