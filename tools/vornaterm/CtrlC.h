// CtrlC: turns Ctrl-C and Ctrl-Break at the console into a manual-reset event
// that the main thread's waits include, instead of the system's default of
// ending the process at once.
//
// Threads: the system runs the handler on a thread of its own; it only sets
// the event. The one watch of the process is the handler's sole state (the
// handler routine takes no context): g_pressed holds its event's handle
// while the watch lives. Construct and destroy on the main thread.
#pragma once

#include <windows.h>

#include "platform/Event.h"

namespace vornaterm {

class CtrlC {
public:
  CtrlC();   // installs the handler
  ~CtrlC();  // removes it
  CtrlC(const CtrlC&) = delete;
  CtrlC& operator=(const CtrlC&) = delete;

  HANDLE Event() const noexcept { return pressed_.Handle(); }
  bool Pressed() const noexcept { return pressed_.WaitFor(0) == WAIT_OBJECT_0; }

private:
  plat::TEvent pressed_{plat::TEvent::Reset::Manual};
};

}  // namespace vornaterm
