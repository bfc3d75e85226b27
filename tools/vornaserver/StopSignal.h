// StopSignal: the one "stop now" of the process, a manual-reset event that
// Ctrl-C, Ctrl-Break, closing the console, logging off, system shutdown and
// the service manager's stop all set. For the console's close, logoff and
// shutdown the system ends the process when the handler returns, so the
// handler waits (at most kCloseWaitMs) until the server says it has closed
// every card (Finished).
//
// Threads: the system runs the console handler on a thread of its own and
// the service handler on the service dispatcher's thread; both only set the
// event (and wait on the finished event). g_signal holds the one watch of
// the process while it lives (handler routines take no context). Construct
// and destroy on the main thread.
#pragma once

#include <windows.h>

#include "platform/Event.h"

namespace vornaserver {

class StopSignal {
public:
  static constexpr DWORD kCloseWaitMs = 4500;

  StopSignal();   // installs the console handler
  ~StopSignal();  // removes it
  StopSignal(const StopSignal&) = delete;
  StopSignal& operator=(const StopSignal&) = delete;

  HANDLE Event() const noexcept { return stop_.Handle(); }
  void Raise() const noexcept { stop_.SetEvent(); }
  // Every card is closed: a handler waiting for the end may return.
  void Finished() const noexcept { finished_.SetEvent(); }
  bool WaitFinished(DWORD ms) const noexcept { return finished_.WaitFor(ms) == WAIT_OBJECT_0; }

private:
  plat::TEvent stop_{plat::TEvent::Reset::Manual};
  plat::TEvent finished_{plat::TEvent::Reset::Manual};
};

}  // namespace vornaserver
