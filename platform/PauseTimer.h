// TPauseTimer: a pause of a given length that any of a few handles may end
// early. Where the system offers a high-resolution waitable timer, the pause
// is timed by one, so that a pause of 1 ms lasts about 1 ms without raising
// the system's timer resolution. Elsewhere (systems that refuse the flag, or
// lack CreateWaitableTimerExW, which is looked up at run time so that the
// program still starts there) the pause is the wait's plain time-out, which
// lasts until the system's next timer tick.
//
// Owns its timer. One thread at a time may wait on an object (the timer is
// re-armed by each wait); give each waiting thread its own.
#pragma once

#include <windows.h>

#include "platform/Handle.h"

namespace plat {

class TPauseTimer {
public:
  // CreateWaitableTimerExW's signature.
  using CreateTimerExFn = HANDLE(WINAPI*)(LPSECURITY_ATTRIBUTES, LPCWSTR, DWORD, DWORD);

  // Uses the system's CreateWaitableTimerExW, if it has one.
  TPauseTimer();
  // Creates the high-resolution timer with `create`; none when it is null
  // or refuses. Never throws: without a timer the pauses are plain time-outs.
  explicit TPauseTimer(CreateTimerExFn create) noexcept;

  TPauseTimer(TPauseTimer&&) noexcept = default;
  TPauseTimer& operator=(TPauseTimer&&) noexcept = default;

  // Whether pauses are timed by the high-resolution timer.
  bool HighResolution() const noexcept { return static_cast<bool>(timer_); }

  // Waits up to pauseMs (INFINITE for no limit) for any of the `count`
  // handles (fewer than MAXIMUM_WAIT_OBJECTS). Returns WAIT_OBJECT_0 + i
  // when handle i ended the pause, WAIT_TIMEOUT when the pause ran its full
  // length, otherwise what the wait returned (WAIT_FAILED, WAIT_ABANDONED_0 + i).
  DWORD Wait(DWORD pauseMs, const HANDLE* handles, DWORD count) noexcept;

private:
  UniqueHandle timer_;  // a manual-reset high-resolution timer, or none
};

}  // namespace plat
