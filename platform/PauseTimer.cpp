// TPauseTimer: creation of the high-resolution timer and the timed wait.
#include "platform/PauseTimer.h"

#include <algorithm>

namespace plat {

namespace {

// Not in every SDK's headers; the systems that know the flag all use this value.
constexpr DWORD kHighResolutionFlag = 0x00000002;  // CREATE_WAITABLE_TIMER_HIGH_RESOLUTION
constexpr DWORD kManualResetFlag = 0x00000001;     // CREATE_WAITABLE_TIMER_MANUAL_RESET

TPauseTimer::CreateTimerExFn SystemCreateTimerEx() noexcept {
  const HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
  if (kernel == nullptr) return nullptr;
  return reinterpret_cast<TPauseTimer::CreateTimerExFn>(
      reinterpret_cast<void*>(GetProcAddress(kernel, "CreateWaitableTimerExW")));
}

}  // namespace

TPauseTimer::TPauseTimer() : TPauseTimer(SystemCreateTimerEx()) {}

TPauseTimer::TPauseTimer(CreateTimerExFn create) noexcept {
  if (create == nullptr) return;
  // Manual reset: arming the timer clears a signal left by a pause that an
  // event ended before the timer fell due.
  timer_.reset(create(nullptr, nullptr, kHighResolutionFlag | kManualResetFlag, TIMER_ALL_ACCESS));
}

DWORD TPauseTimer::Wait(DWORD pauseMs, const HANDLE* handles, DWORD count) noexcept {
  if (count >= MAXIMUM_WAIT_OBJECTS) return WAIT_FAILED;
  if (timer_ && pauseMs != 0 && pauseMs != INFINITE) {
    LARGE_INTEGER due;
    due.QuadPart = -static_cast<LONGLONG>(pauseMs) * 10000;  // relative, in 100 ns units
    if (SetWaitableTimer(timer_.get(), &due, 0, nullptr, nullptr, FALSE)) {
      HANDLE all[MAXIMUM_WAIT_OBJECTS];
      std::copy(handles, handles + count, all);
      all[count] = timer_.get();
      // The armed timer ends the pause; a time-out of the wait's own would
      // fall due on the system's coarse tick, possibly before it.
      const DWORD result = WaitForMultipleObjects(count + 1, all, FALSE, INFINITE);
      return result == WAIT_OBJECT_0 + count ? WAIT_TIMEOUT : result;
    }
  }
  if (count == 0) {
    Sleep(pauseMs);
    return WAIT_TIMEOUT;
  }
  return WaitForMultipleObjects(count, handles, FALSE, pauseMs);
}

}  // namespace plat
